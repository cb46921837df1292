/*
 * A test clock whose wall time and monotonic reading move together, only through advance, under
 * one mutex.
 */
#include "engine/fake_clock.h"

namespace engine {

FakeClock::FakeClock(const QDateTime &start)
    : m_now(start)
{
}

QDateTime FakeClock::now() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
}

qint64 FakeClock::monotonicMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_monotonic;
}

void FakeClock::advance(qint64 ms)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_now = m_now.addMSecs(ms);
        m_monotonic += ms;
    }
    // Emitted after the lock is released, so slots that read the clock do not block.
    emit jumped();
}

} // namespace engine
