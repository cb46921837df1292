/*
 * Runs a save callback in a forked child under RLIMIT_FSIZE and carries its outcome back through a
 * pipe as one status byte, '1' or '0', followed by the UTF-8 error text. The parent reads until
 * end of file, reaps the child, and takes the report only when the child exited with status 0 and
 * wrote at least one byte. SizeLimitedProcess applies the same limit to a program QProcess starts,
 * in its hook before exec.
 */
#include "support/size_limit.h"

#include "platform/qt_environment.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

LimitedSave saveUnderFileSizeLimit(qint64 limitBytes, const std::function<bool(QString *error)> &save)
{
    LimitedSave result;
    int fds[2];
    if (::pipe(fds) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    // In the child, exit code 3 (limit refused) and exit code 4 (pipe write failed) both make the
    // parent return finished == false.
    if (pid == 0) {
        ::close(fds[0]);
        platform::ignoreFileSizeSignal(); // as every program of the suite does at its start
        const struct rlimit limit = { rlim_t(limitBytes), rlim_t(limitBytes) };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        QString error;
        const bool saved = save(&error);
        const QByteArray report = (saved ? QByteArray("1") : QByteArray("0")) + error.toUtf8();
        ssize_t done = 0;
        while (done < report.size()) {
            const ssize_t n = ::write(fds[1], report.constData() + done, size_t(report.size() - done));
            if (n <= 0)
                ::_exit(4);
            done += n;
        }
        ::_exit(0); // no exit handlers of the parent's objects in the child
    }
    ::close(fds[1]);
    QByteArray report;
    char buffer[4096];
    // End of file comes only once the child's write end closes, which its _exit does; a read cut
    // short by EINTR is retried.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            report.append(buffer, int(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.isEmpty())
        return result;
    result.finished = true;
    result.saved = report.at(0) == '1';
    result.error = QString::fromUtf8(report.mid(1));
    return result;
}

void SizeLimitedProcess::setupChildProcess()
{
    // Runs in the child between fork and exec: system calls only.
    if (m_limit < 0)
        return;
    ::signal(SIGXFSZ, SIG_DFL);
    const struct rlimit limit = { rlim_t(m_limit), rlim_t(m_limit) };
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        ::_exit(126);
}

} // namespace testsupport
