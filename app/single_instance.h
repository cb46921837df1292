#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// Lets one copy of the program run per user. The first start holds a lock file and listens on
// a local socket beside it; a later start finds the lock held, asks the first copy over the
// socket to come to the front and ends. Both live in the user's runtime folder and go with the
// process: a crashed or killed copy never blocks the next start (its lock names a dead
// process, its socket is removed by the next first copy).
class SingleInstanceGuard : public QObject
{
    Q_OBJECT
public:
    // The request a later start sends (the message number Windows copies were sent).
    static constexpr int kActivateRequest = 1025;

    explicit SingleInstanceGuard(QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // True when another copy runs (it has been asked to come to the front): the caller ends.
    // False when this process is the first copy; it then listens for later starts.
    bool checkOtherInstance();

    // Folder of the lock file and the socket: the per-user runtime folder.
    static QString runtimeFolder();

signals:
    // A later start asked this copy to come to the front.
    void activationRequested();

private:
    bool notifyFirstInstance();
    void listen();
    void onNewConnection();

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
    QString m_socketPath;
};
