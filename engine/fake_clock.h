#pragma once

#include "engine/clock.h"

#include <mutex>

namespace engine {

// A clock that stands still until told to move, for tests of long waits and of waits that
// cross midnight. Safe to read from the runner's thread while a test advances it.
class FakeClock : public Clock
{
    Q_OBJECT
public:
    explicit FakeClock(const QDateTime &start);

    QDateTime now() const override;
    qint64 monotonicMs() const override;

    // Moves both readings on by ms and tells the waits.
    void advance(qint64 ms);

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
    qint64 m_monotonic = 1'000'000;
};

} // namespace engine
