#pragma once

#include "installer/install_target.h"
#include "installer/payload.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace platform {
class LockFile;
}

// The whole installation in one pass: start report, ending the installed main program if it
// runs, the payload, launchers and registry entries, the per-user data folder, the completion
// report. The first step that fails ends the run: failed() names what went wrong, the progress
// never reaches 100 and what the run wrote is undone.
class Worker : public QObject
{
    Q_OBJECT
public:
    explicit Worker(QObject *parent = nullptr);

    void setInstallDir(const QString &dir) { m_installDir = dir; }
    QString installDir() const { return m_installDir; }
    void setPayload(const installer::Payload &payload) { m_payload = payload; }
    // Asked, from the worker's thread, while it waits for another installation: true ends the
    // run there, installing nothing. Once it installs, the run goes on to its end.
    void setWaitCalledOff(std::function<bool()> calledOff) { m_waitCalledOff = std::move(calledOff); }
    // Empty after a successful run, else what failed.
    QString failure() const { return m_failure; }

    // Processes of the calling user whose program is the file at program.
    static QList<qint64> runningCopies(const QString &program);

public slots:
    void doWork();

signals:
    void send_value(int value);
    // Once what failed is undone: the failure page never shows a half installation.
    void failed(const QString &message);
    // True while it waits for another installation of the same user to end, then false.
    void waitingForOtherInstall(bool waiting);
    void workFinished();

private:
    // Waits for another installation of the same user to end; false (failed, or called off)
    // when it does not.
    bool takeInstallLock(platform::LockFile &lock);
    bool extractPayload();
    bool checkLibraries();
    void endRunningCopies();
    void pause(int ms);
    // Notes what failed; says it with the run's end.
    bool fail(const QString &message);
    void finish();

    QString m_installDir;
    installer::Payload m_payload;
    InstallTarget m_target;
    QString m_failure;
    std::function<bool()> m_waitCalledOff;
};
