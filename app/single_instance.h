#pragma once

#include "platform/lock_file.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

// Lets one copy of the program run per user and data folder. The first start holds a lock on a
// file in the data folder, whatever its runtime folder, and listens on a local socket whose path
// it notes in that file (in its runtime folder, or else in a folder of its own that nobody can
// name beforehand); a later start on the same data finds the lock held, asks the first copy
// over the socket to come to the front and ends. The lock goes with the process however it
// ends, so a crashed or killed copy never blocks the next start.
//
// Where the data folder's lock cannot be had (a file system without locks, a lock file of
// another user, a full or read-only data folder), a lock in the runtime folder stands in for it:
// copies of one session still take turns, though copies of other sessions are then not seen.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT
public:
    // The request a later start sends (the message number Windows copies were sent).
    static constexpr int kActivateRequest = 1025;

    enum class Outcome {
        First, // this process runs; it listens for later starts
        Notified, // another copy runs on the same data and was asked to come to the front
        Unreachable, // another copy runs on the same data but could not be reached
    };

    explicit SingleInstanceGuard(QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    Outcome checkOtherInstance();

signals:
    // A later start asked this copy to come to the front.
    void activationRequested();

private:
    SingleInstanceGuard(const QString &dataFolder, const QString &runtimeFolder, QObject *parent);
    Outcome reachFirstInstance(platform::LockFile &lock);
    void listen(platform::LockFile &lock);
    void onNewConnection();

    QString m_dataFolder;
    platform::LockFile m_dataLock;
    platform::LockFile m_runtimeLock; // only when the data folder's cannot be had
    QString m_runtimeSocket; // empty where the runtime folder cannot hold it
    QLocalServer m_server;
    QString m_socketPath;
    QString m_privateFolder; // made for the socket where the runtime folder cannot hold it
};
