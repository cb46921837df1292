#include "widgets/countdown_timer.h"

#include <algorithm>

CountdownTimer::CountdownTimer(QObject *parent)
    : QTimer(parent)
{
    setTimerType(Qt::PreciseTimer);
    setSingleShot(true);
    // Connected first, so the next tick is armed before the receivers run: one that stops or
    // restarts the timer has the last word.
    connect(this, &QTimer::timeout, this, &CountdownTimer::armNext);
}

void CountdownTimer::start(int intervalMs)
{
    m_intervalMs = std::max(0, intervalMs);
    m_ticks = 0;
    m_origin.start();
    QTimer::start(m_intervalMs);
}

void CountdownTimer::start()
{
    start(m_intervalMs);
}

void CountdownTimer::armNext()
{
    ++m_ticks;
    const qint64 due = (m_ticks + 1) * qint64(m_intervalMs);
    QTimer::start(int(std::clamp<qint64>(due - m_origin.elapsed(), 0, m_intervalMs)));
}
