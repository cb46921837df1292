#include "app/task_schedule.h"

#include "engine/clock.h"

#include <algorithm>

namespace schedule {

namespace {
int g_roundMs = kRoundMs;
} // namespace

QDateTime baseTime()
{
    return QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::LocalTime);
}

QDateTime startOf(const RecordingFileEntry &task)
{
    return baseTime().addSecs(task.triggerSecs);
}

qint64 triggerSecsOf(const QDateTime &start)
{
    return baseTime().secsTo(start);
}

QDateTime nextDailyRun(const QDateTime &start, const QDateTime &after)
{
    if (start > after)
        return start;
    // One day short of the date of `after`, then on by days: a run later in the day than
    // `after`'s time may fall on that date.
    qint64 days = std::max<qint64>(0, start.date().daysTo(after.date()) - 1);
    QDateTime run = start.addDays(days);
    while (run <= after)
        run = start.addDays(++days);
    return run;
}

void setRoundMs(int ms)
{
    g_roundMs = ms > 0 ? ms : kRoundMs;
}

int roundMs()
{
    return g_roundMs;
}

} // namespace schedule

TaskTimer::TaskTimer(const QDateTime &start, bool daily, QObject *parent)
    : QObject(parent)
    , m_start(start)
    , m_daily(daily)
{
    m_seen = engine::clock().now();
    m_next = daily ? schedule::nextDailyRun(start, m_seen) : start;
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TaskTimer::check);
    arm();
}

void TaskTimer::arm()
{
    const qint64 ms = engine::clock().now().msecsTo(m_next);
    m_timer.start(int(std::clamp<qint64>(ms, 0, schedule::roundMs())));
}

void TaskTimer::check()
{
    const QDateTime now = engine::clock().now();
    const bool setBack = now < m_seen.addMSecs(-schedule::roundMs());
    m_seen = now;
    if (m_daily && setBack) {
        // A clock that was ahead and has been put right: the next run was counted from the
        // wrong day. Counted again from now, it only ever comes earlier, and the day's run
        // that already happened (at most a day before now's next) is not repeated.
        QDateTime next = schedule::nextDailyRun(m_start, now);
        if (m_lastRun.isValid() && next <= m_lastRun && m_lastRun < schedule::nextDailyRun(m_start, next))
            next = schedule::nextDailyRun(m_start, next);
        m_next = std::min(m_next, next);
    }
    if (now < m_next) {
        arm();
        return;
    }
    if (m_daily) {
        // Runs missed while the computer slept or the clock jumped come as this one run.
        m_lastRun = now;
        m_next = schedule::nextDailyRun(m_start, now);
        arm();
    }
    emit due();
}
