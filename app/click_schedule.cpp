#include "app/click_schedule.h"

#include "engine/setup_record.h"

#include <climits>

void ClickSchedule::next(qint64 interval, qint64 now)
{
    m_due += interval;
    if (m_due >= now)
        return;
    if (interval <= 0) {
        m_due = now; // no pause between ticks: the next one is due at once
        return;
    }
    const qint64 behind = now - m_due;
    if (behind >= interval)
        m_due += behind / interval * interval;
}

qint64 offsetInterval(qint64 intervalMs, qint64 offsetMs)
{
    return qMax<qint64>(0, intervalMs + offsetMs);
}

qint64 customIntervalMs(int hours, int minutes, int seconds, int milliseconds)
{
    return ((qint64(hours) * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
}

qint64 runLimitMs(qint64 value, int unit)
{
    static const qint64 unitMs[] = { 3600000, 60000, 1000, 1 };
    const qint64 ms = value * unitMs[qBound(0, unit, 3)];
    return ms / 1000 * 1000;
}

ClickSettings ClickSettings::from(const SetUpRecord &record)
{
    ClickSettings s;
    s.pressMs = qMax(0, record.pressMs);
    s.randomIntervalOn = record.randomIntervalOn != 0;
    // A stored range is a count of milliseconds either way; a negative one means the same.
    s.randomIntervalMaxMs
        = record.randomIntervalMaxMs == INT_MIN ? INT_MAX : qAbs(record.randomIntervalMaxMs);
    s.jitterOn = record.jitterOn != 0;
    s.jitterXpx = record.jitterXpx == INT_MIN ? INT_MAX : qAbs(record.jitterXpx);
    s.jitterYpx = record.jitterYpx == INT_MIN ? INT_MAX : qAbs(record.jitterYpx);
    return s;
}
