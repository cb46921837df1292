#include "engine/my_stop.h"

#include "engine/clock.h"
#include "engine/engine_log.h"

#include <algorithm>
#include <climits>

namespace {

constexpr quint8 kMilliseconds = 0;
constexpr quint8 kSeconds = 1;
constexpr quint8 kMinutes = 2;
constexpr quint8 kHours = 3;
constexpr quint8 kDays = 4;
constexpr quint8 kMonths = 5;
constexpr quint8 kPause = 6;

// Calendar waits look at the local time at least this often, so a machine that slept or a
// wall clock that was set ends them close to their date rather than a sleep's length late.
constexpr qint64 kCalendarRoundMs = 60'000;
// A QTimer takes an int.
constexpr qint64 kMonotonicRoundMs = INT_MAX;

std::optional<qint64> unitMs(quint8 unit)
{
    switch (unit) {
    case kMilliseconds: return 1;
    case kSeconds: return 1000;
    case kMinutes: return 60'000;
    case kHours: return 3'600'000;
    default: return std::nullopt;
    }
}

} // namespace

QDateTime delayDeadline(quint8 unit, qint32 value, const QDateTime &from)
{
    if (const auto ms = unitMs(unit))
        return from.addMSecs(*ms * value);
    switch (unit) {
    case kDays: return from.addDays(value);
    case kMonths: return from.addMonths(value);
    case kPause: return from.addMonths(1);
    default: return from;
    }
}

QDateTime delayDeadline(quint8 unit, qint32 value)
{
    return delayDeadline(unit, value, engine::clock().now());
}

qint64 msecsUntil(const QDateTime &deadline)
{
    return engine::clock().now().msecsTo(deadline);
}

std::optional<qint64> delayLength(quint8 unit, qint32 value)
{
    if (unit == kPause)
        return std::nullopt;
    if (const auto ms = unitMs(unit))
        return *ms * value;
    return msecsUntil(delayDeadline(unit, value));
}

MyStop::MyStop(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a wait must never end before its time.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MyStop::onTimeout);
    connect(&engine::clock(), &engine::Clock::jumped, this, &MyStop::arm);
}

MyStop::MyStop(quint8 unit, qint32 value, QObject *parent)
    : MyStop(unit == kPause                      ? Mode::Never
            : (unit == kDays || unit == kMonths) ? Mode::Calendar
                                                 : Mode::Monotonic,
        parent)
{
    switch (m_mode) {
    case Mode::Never: return;
    case Mode::Calendar:
        m_calendarDeadline = delayDeadline(unit, value);
        arm();
        return;
    case Mode::Monotonic:
        // An unknown unit has no length: it ends after the shortest wait.
        startMonotonic(unitMs(unit).value_or(0) * value);
        return;
    }
}

MyStop *MyStop::after(qint64 ms, QObject *parent)
{
    auto *stop = new MyStop(Mode::Monotonic, parent);
    stop->startMonotonic(ms);
    return stop;
}

void MyStop::startMonotonic(qint64 ms)
{
    m_monotonicDeadline = engine::clock().monotonicMs() + std::max<qint64>(ms, 0);
    arm();
}

qint64 MyStop::remainingMs() const
{
    if (m_mode == Mode::Calendar)
        return msecsUntil(m_calendarDeadline);
    return m_monotonicDeadline - engine::clock().monotonicMs();
}

void MyStop::arm()
{
    if (m_done || m_mode == Mode::Never)
        return;
    const qint64 round = m_mode == Mode::Calendar ? kCalendarRoundMs : kMonotonicRoundMs;
    m_timer.start(int(std::clamp<qint64>(remainingMs(), 1, round)));
}

void MyStop::onTimeout()
{
    if (m_done || m_mode == Mode::Never)
        return;
    if (remainingMs() > 0) {
        arm();
        return;
    }
    m_done = true;
    emit delayedSignalse();
}
