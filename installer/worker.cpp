#include "installer/worker.h"

#include "installer/install_constants.h"
#include "installer/install_reporter.h"
#include "platform/proc_processes.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <QDebug>

#include <unistd.h>

Worker::Worker(QObject *parent)
    : QObject(parent)
{
}

// The fixed pauses set the pace of the progress display.
void Worker::pause(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

bool Worker::fail(const QString &message)
{
    m_failure = message;
    qWarning().noquote() << "installation failed:" << message;
    emit failed(message);
    return false;
}

QList<qint64> Worker::runningCopies(const QString &program)
{
    QList<qint64> pids;
    const QString wanted = QFileInfo(program).absoluteFilePath();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const qint64 self = ::getpid();
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == self || !platform::ProcProcesses::ownedByUs(pid))
            continue;
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        // A program whose file was replaced since it started still counts as that program.
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        if (!exe.isEmpty() && exe == wanted)
            pids.append(pid);
    }
    return pids;
}

void Worker::endRunningCopies()
{
    // Only our own processes running the installed program; asked to end, then ended by force
    // after a grace period.
    platform::ProcProcesses processes(3000);
    for (qint64 pid : runningCopies(m_target.mainProgram()))
        processes.terminate(pid);
}

bool Worker::extractPayload()
{
    for (const installer::PayloadEntry &entry : qAsConst(m_payload)) {
        QString error;
        if (!m_target.extractResource(entry, &error))
            return fail(error);
        emit send_value(entry.progress);
        pause(50);
    }
    emit send_value(60);
    return true;
}

void Worker::doWork()
{
    m_failure.clear();
    InstallReporter &reporter = InstallReporter::instance();
    reporter.reportStartInstall();
    m_target.set(m_installDir, installer::kDisplayName);
    endRunningCopies();

    bool ok = extractPayload();
    QString error;
    if (ok) {
        emit send_value(65);
        pause(2000);
        ok = m_target.createStartMenuShortcut(&error) || fail(error);
    }
    if (ok) {
        emit send_value(70);
        pause(2000);
        ok = m_target.writeRegistry(&error) || fail(error);
    }
    if (ok) {
        emit send_value(75);
        pause(2000);
        ok = m_target.createDesktopShortcut(&error) || fail(error);
    }
    if (ok) {
        const QString data = InstallTarget::userDataFolder();
        if (!data.isEmpty() && !QDir().mkpath(data))
            ok = fail(QStringLiteral("无法创建文件夹 ") + data);
    }
    if (ok) {
        emit send_value(99);
        pause(1000);
        emit send_value(100);
        reporter.reportInstallComplete();
    }
    emit workFinished();
}
