#pragma once

#include "engine/recording_reader.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

// When scheduled tasks run. A task's start is stored as seconds since 2024-01-01 00:00:00 local
// time; a "每天" task runs at that time of day on every following day.
namespace schedule {

enum TaskRepeat : int { RepeatOnce = 1, RepeatDaily = 2 };

QDateTime baseTime();
QDateTime startOf(const RecordingFileEntry &task);
qint64 triggerSecsOf(const QDateTime &start);

// The first run of a daily task that starts at start and comes after `after`: start itself or
// the same time of day n days later. Counted in calendar days from start, so a daylight-saving
// change moves no run off its time of day.
QDateTime nextDailyRun(const QDateTime &start, const QDateTime &after);

// A timer never waits longer than one round before it reads the time of day again: a suspend
// or a change of the clock is noticed within a round, and waits far longer than a Qt timer can
// hold (about 24.8 days) are a series of rounds.
constexpr int kRoundMs = 10000;
// Tests shorten the rounds; 0 restores kRoundMs.
void setRoundMs(int ms);
int roundMs();

} // namespace schedule

// The timer of one task row: due() when the task's run comes, for a once task a single time,
// for a daily task once a day. It follows the time of day (engine::clock().now()), not the
// length of its waits, so a run never comes early, is never lost to a suspend or a clock set
// forward (it comes once, late), and never comes twice when the clock is set back. A clock set
// back by more than a round (one that was ahead and is corrected) makes a daily task count its
// next run again, so the correction costs no run.
class TaskTimer : public QObject
{
    Q_OBJECT
public:
    // A once task runs at start; a daily one at its next run after now.
    TaskTimer(const QDateTime &start, bool daily, QObject *parent = nullptr);

    QDateTime nextRun() const { return m_next; }
    bool isArmed() const { return m_timer.isActive(); }

signals:
    void due();

private:
    void arm();
    void check();

    QDateTime m_start;
    QDateTime m_next;
    QDateTime m_seen; // the time of day at the last look
    QDateTime m_lastRun; // the time of day of the last run, for a daily task
    bool m_daily;
    QTimer m_timer;
};
