#pragma once

#include <QtGlobal>

struct SetUpRecord;

// When the auto-clicker's ticks fall due, on a monotonic clock in any unit (64 bits). Tick k is
// due one interval after tick k-1 was due, not after it was served, so slow clicks never push
// the rate down and the run does not drift. A tick served late fires at once; ticks that fell
// a whole interval or more behind are dropped, never fired in a bunch.
class ClickSchedule
{
public:
    explicit ClickSchedule(qint64 firstDue)
        : m_due(firstDue)
    {
    }

    qint64 due() const { return m_due; }
    // The tick at due() was served and it is now `now`: the next one is due `interval` later.
    void next(qint64 interval, qint64 now);

private:
    qint64 m_due;
};

// The interval after a random offset; a sum below 0 counts as 0 (the run keeps clicking).
qint64 offsetInterval(qint64 intervalMs, qint64 offsetMs);
// The custom interval of hours, minutes, seconds and milliseconds.
qint64 customIntervalMs(int hours, int minutes, int seconds, int milliseconds);
// Run time of the time limit: value times the unit (0 hours, 1 minutes, 2 seconds,
// 3 milliseconds), cut to whole seconds, in milliseconds.
qint64 runLimitMs(qint64 value, int unit);

// What a click tick reads of the settings. The GUI thread owns the record; the worker gets
// copies whenever it changes.
struct ClickSettings
{
    qint64 pressMs = 0;
    bool randomIntervalOn = false;
    int randomIntervalMaxMs = 0;
    bool jitterOn = false;
    int jitterXpx = 0;
    int jitterYpx = 0;

    static ClickSettings from(const SetUpRecord &record);
};
