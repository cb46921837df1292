/*
 * Logs each URL handed to launch() under a mutex instead of opening it, and returns the result the
 * test set. setResult can change that result while other threads launch.
 */
#include "platform/fake_shell.h"

namespace platform {

FakeShell::FakeShell(bool result)
    : m_result(result)
{
}

bool FakeShell::launch(const QUrl &url)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_opened.append(url);
    return m_result;
}

void FakeShell::setResult(bool result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = result;
}

QList<QUrl> FakeShell::opened() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_opened;
}

} // namespace platform
