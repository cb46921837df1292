#include "platform/proc_processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcProcesses, "plenvo.platform.processes", QtInfoMsg)

namespace platform {

namespace {

QString procPath(qint64 pid, const char *leaf)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(leaf));
}

// Waits until the process behind fd has ended (it may still be an unreaped zombie).
bool waitGone(int fd, int ms)
{
    pollfd p { fd, POLLIN, 0 };
    int r;
    do {
        r = poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

// Through syscall(): glibc 2.36's <sys/pidfd.h> cannot be used from C++ (no C linkage).
int pidfdOpen(pid_t pid)
{
    return int(syscall(SYS_pidfd_open, pid, 0));
}

bool pidfdSignal(int fd, int sig)
{
    return syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0) == 0;
}

class Fd
{
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

ProcProcesses::ProcProcesses(int graceMs)
    : m_graceMs(graceMs)
{
}

bool ProcProcesses::ownedByUs(qint64 pid)
{
    QFile status(procPath(pid, "status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const uid_t me = getuid();
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        // real, effective, saved, filesystem
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        return ids.size() >= 2 && ids[0].toULong() == me && ids[1].toULong() == me;
    }
    return false;
}

QString ProcProcesses::programName(qint64 pid)
{
    QString target = QFile::symLinkTarget(procPath(pid, "exe"));
    if (target.isEmpty())
        return QString();
    // A program whose file was replaced while it runs (an update) keeps its name.
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return QFileInfo(target).fileName();
}

QList<ProcessEntry> ProcProcesses::list()
{
    QList<qint64> pids;
    const QStringList dirs = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &dir : dirs) {
        bool ok = false;
        const qint64 pid = dir.toLongLong(&ok);
        if (ok && pid > 0)
            pids.append(pid);
    }
    if (pids.isEmpty())
        qCWarning(lcProcesses) << "no process could be read from /proc";
    std::sort(pids.begin(), pids.end());

    QList<ProcessEntry> out;
    for (qint64 pid : pids) {
        if (!ownedByUs(pid))
            continue;
        // Kernel threads and processes that ended meanwhile have no program file.
        const QString name = programName(pid);
        if (!name.isEmpty())
            out.append({ pid, name });
    }
    return out;
}

bool ProcProcesses::start(const QString &program, const QStringList &arguments, qint64 *pid)
{
    if (program.isEmpty())
        return false;
    qint64 started = 0;
    const bool ok = QProcess::startDetached(program, arguments, QString(), &started);
    if (!ok)
        qCInfo(lcProcesses) << "could not start" << program;
    if (pid)
        *pid = ok ? started : 0;
    return ok;
}

bool ProcProcesses::terminate(qint64 pid)
{
    if (pid <= 0)
        return false;
    const Fd fd(pidfdOpen(pid_t(pid)));
    if (fd.get() < 0) {
        qCInfo(lcProcesses) << "no process" << pid << strerror(errno);
        return false;
    }
    // While the process behind the pidfd has not ended, its id cannot have been reused, so
    // /proc still describes the process we hold.
    const bool ours = ownedByUs(pid);
    const bool gone = waitGone(fd.get(), 0);
    if (!ours) {
        if (!gone)
            qCWarning(lcProcesses) << "refusing to end process" << pid << "of another user";
        return false;
    }
    if (gone)
        return true;
    if (!pidfdSignal(fd.get(), SIGTERM)) {
        qCInfo(lcProcesses) << "cannot signal process" << pid << strerror(errno);
        return false;
    }
    if (waitGone(fd.get(), m_graceMs))
        return true;
    qCInfo(lcProcesses) << "process" << pid << "ignored SIGTERM; killing it";
    if (!pidfdSignal(fd.get(), SIGKILL))
        return false;
    return waitGone(fd.get(), m_graceMs);
}

} // namespace platform
