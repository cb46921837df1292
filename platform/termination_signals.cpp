/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal received through a self-pipe: the handler
 * writes each signal's number as one byte, a socket notifier wakes on the read end and readPipe()
 * emits once per byte. The pipe is file-level state, so a second object finds it open and installs
 * nothing.
 */
#include "platform/termination_signals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcSignals, "plenvo.platform.signals", QtInfoMsg)

constexpr int kSignals[] = { SIGTERM, SIGINT, SIGHUP };
int g_pipe[2] = { -1, -1 };

// Only async-signal-safe calls here: write(2), with errno kept for the code it interrupted.
// A full pipe drops the byte, and the ones already in it say the same.
void onTerminationSignal(int signalNumber)
{
    // write(2) may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void closePipe()
{
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (g_pipe[0] >= 0) {
        qCWarning(lcSignals) << "the termination signals are already handled";
        return;
    }
    // Non-blocking, so neither the handler nor readPipe() can stall; close-on-exec keeps both ends
    // out of child programs.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcSignals) << "no pipe for the termination signals:" << std::strerror(errno);
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) {
        if (::sigaction(s, &action, nullptr) != 0)
            qCWarning(lcSignals) << "signal" << s << "keeps its default handling:" << std::strerror(errno);
    }
    m_installed = true;
}

TerminationSignals::~TerminationSignals()
{
    if (!m_installed)
        return;
    // The default handling goes back before the pipe closes, so a late signal never writes to a
    // closed or reused descriptor.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
    m_notifier.reset();
    closePipe();
}

void TerminationSignals::readPipe()
{
    unsigned char bytes[16];
    ssize_t n;
    // Reads until the non-blocking pipe is empty, so signals that arrived together yield one emit
    // each.
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            qCInfo(lcSignals) << "signal" << int(bytes[i]) << "received";
            emit received(int(bytes[i]));
        }
    }
}

} // namespace platform
