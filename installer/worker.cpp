#include "installer/worker.h"

#include "installer/install_constants.h"
#include "installer/install_reporter.h"
#include "installer/library_check.h"
#include "platform/lock_file.h"
#include "platform/proc_processes.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <QDebug>

#include <unistd.h>

namespace {

// Another installation takes some seconds; one that has not ended after this long is stuck.
constexpr int kOtherInstallWaitMs = 5 * 60 * 1000;

} // namespace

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
    return false;
}

void Worker::finish()
{
    if (!m_failure.isEmpty())
        emit failed(m_failure);
    emit workFinished();
}

QList<qint64> Worker::runningCopies(const QString &program)
{
    QList<qint64> pids;
    // /proc/<pid>/exe is the resolved path, so compare with the resolved program path: an
    // install folder reached through a symbolic link still finds its running copies.
    // (A file gone since its copy started: its folder resolved, then its name.)
    const QFileInfo info(program);
    QString wanted = info.canonicalFilePath();
    if (wanted.isEmpty()) {
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        wanted = (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
    }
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

bool Worker::checkLibraries()
{
    // Every carried program, as installed: a program that cannot start is no installation.
    QStringList missing;
    for (const installer::PayloadEntry &entry : qAsConst(m_payload)) {
        if (!(entry.mode & 0111))
            continue;
        for (const QString &soname :
            installer::missingLibraries(m_target.directory() + entry.folder + entry.fileName)) {
            if (!missing.contains(soname))
                missing << soname;
        }
    }
    return missing.isEmpty() || fail(installer::missingLibrariesMessage(missing));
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

bool Worker::takeInstallLock(platform::LockFile &lock)
{
    platform::LockFile::Result result = lock.lock(0);
    if (result == platform::LockFile::Result::Busy) {
        qInfo().noquote() << "waiting for another installation to end";
        emit waitingForOtherInstall(true);
        result = lock.lock(kOtherInstallWaitMs, m_waitCalledOff);
        // Asked whatever the wait brought: the other installation may let go between the call-off
        // and the wait's next look at it, and a user who closed the window wants nothing
        // installed, nor his running copy ended.
        if (m_waitCalledOff && m_waitCalledOff()) {
            lock.unlock();
            qInfo().noquote() << "stopped waiting for another installation: nothing installed";
            return false;
        }
        emit waitingForOtherInstall(false);
    }
    switch (result) {
    case platform::LockFile::Result::Locked: return true;
    case platform::LockFile::Result::Busy:
        return fail(QStringLiteral("另一个安装程序正在运行，请等它结束后再安装。"));
    case platform::LockFile::Result::Unavailable:
        // A file system without locks: installations no longer take turns there, which is no
        // reason to install nothing.
        if (platform::LockFile::firstTimeWithout(lock.path()))
            qWarning().noquote() << "cannot lock" << lock.path() + QLatin1Char(':') << lock.error()
                                 << "- installing without it";
        return true;
    case platform::LockFile::Result::Failed: break;
    }
    return fail(QStringLiteral("无法创建文件 ") + lock.path() + QStringLiteral(": ") + lock.error());
}

void Worker::doWork()
{
    m_failure.clear();
    InstallReporter &reporter = InstallReporter::instance();
    reporter.reportStartInstall();
    // Two installations at once would undo each other: one that fails rolls back the launchers
    // and registry entries the other wrote meanwhile, and both would say they succeeded.
    platform::LockFile lock(InstallTarget::installLockPath());
    if (!takeInstallLock(lock)) {
        finish();
        return;
    }
    m_target.set(m_installDir, installer::kDisplayName);
    m_target.sweepLeftovers(m_payload);
    endRunningCopies();

    bool ok = extractPayload() && checkLibraries();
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
        m_target.commit();
        emit send_value(99);
        pause(1000);
        emit send_value(100);
        reporter.reportInstallComplete();
    } else {
        // Nothing half installed: the previous installation, if any, comes back whole.
        m_target.rollback();
    }
    finish();
}
