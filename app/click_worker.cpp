/*
 * Runs a click run on its own thread. run() sleeps in waitUntil until each tick of a ClickSchedule
 * kept in microseconds since m_origin, and requestStop wakes it through m_wake. Each tick checks
 * the stop rule, copies the settings under m_mutex, moves the pointer with optional jitter,
 * clicks, counts the action, and schedules the next tick with a random offset. m_stop and
 * m_settings are shared with the GUI thread, which changes them only through requestStop and
 * setSettings under the same mutex.
 */
#include "app/click_worker.h"

#include "engine/my_define_input.h"

#include <climits>

namespace {

// The sum is formed in 64 bits and clamped, so a base of INT_MAX plus 5 stays INT_MAX.
int jittered(int base, int range)
{
    const qint64 v = qint64(base) + MyDefine::randomInt(-range, range);
    return int(qBound<qint64>(INT_MIN, v, INT_MAX));
}

} // namespace

ClickWorker::ClickWorker(const ClickRun &run, const ClickSettings &settings, QObject *parent)
    : QThread(parent)
    , m_run(run)
    , m_settings(settings)
{
}

ClickWorker::~ClickWorker()
{
    requestStop();
    wait();
}

void ClickWorker::setSettings(const ClickSettings &settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = settings;
}

void ClickWorker::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

qint64 ClickWorker::nowUs() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_origin).count();
}

// The predicate covers spurious wakeups. The result is false once a stop is requested, and true
// when the deadline passes without one.
bool ClickWorker::waitUntil(qint64 us)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_until(lock, m_origin + std::chrono::microseconds(us), [this] { return m_stop; });
    return !m_stop;
}

void ClickWorker::run()
{
    // What this run presses is booked for it, so its end lets go of its own button only.
    platform::InputOwnerScope owner(this);
    // Its destructor frees this run's held input on every way out of the loop.
    struct LetGo
    {
        const void *owner;
        ~LetGo() { platform::input().releaseOwned(owner); }
    } letGo { this };
    m_origin = Clock::now();
    constexpr qint64 kUs = 1000;
    ClickSchedule schedule(m_run.intervalMs * kUs);
    // Example: a limit of 3 gives 4. Ticks leave 3, 2 and 1 and click, and the fourth leaves 0 and
    // ends the run.
    qint64 remaining = m_run.clickLimit + 1;
    QPoint point = m_run.point;
    while (waitUntil(schedule.due())) {
        if (m_run.followCursor)
            point = platform::input().cursorPos();
        if ((m_run.stopMode == 1 && --remaining < 1)
            || (m_run.stopMode == 2 && nowUs() >= m_run.runMs * kUs)) {
            emit limitReached();
            break;
        }
        ClickSettings s;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            s = m_settings;
        }
        const QPoint target
            = s.jitterOn ? QPoint(jittered(point.x(), s.jitterXpx), jittered(point.y(), s.jitterYpx)) : point;
        platform::input().moveTo(target);
        if (!clickAction(schedule.due(), s))
            break;
        m_actions.fetch_add(1);
        const qint64 offset
            = s.randomIntervalOn ? MyDefine::randomInt(-s.randomIntervalMaxMs, s.randomIntervalMaxMs) : 0;
        // The next tick is due one offset interval after this tick was due, counted in
        // microseconds.
        schedule.next(offsetInterval(m_run.intervalMs, offset) * kUs, nowUs());
    }
}

bool ClickWorker::clickAction(qint64 dueUs, const ClickSettings &s)
{
    const qint64 pressUs = s.pressMs * 1000;
    for (int i = 0; i < m_run.clicksPerAction; ++i) {
        const qint64 downAt = nowUs();
        platform::input().press(m_run.button);
        // A hold ends on the schedule (its slot + pressMs), so the time the server takes to
        // take the press is not added to every click; a late press is still held half as long.
        const qint64 upAt = qMax(dueUs + (i + 1) * pressUs, downAt + pressUs / 2);
        const bool go = waitUntil(upAt);
        platform::input().release(m_run.button);
        if (!go)
            return false;
    }
    return true;
}
