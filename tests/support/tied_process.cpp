#include "tied_process.h"

#include <QCoreApplication>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace testsupport {

TiedProcess::TiedProcess()
    : m_parent(QCoreApplication::applicationPid())
{
}

void TiedProcess::setupChildProcess()
{
    // Runs in the child between fork and exec: only calls that are safe there.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        ::_exit(126);
    // The test may have ended before the line above: then nobody would send the signal.
    if (::getppid() != pid_t(m_parent))
        ::_exit(126);
}

} // namespace testsupport
