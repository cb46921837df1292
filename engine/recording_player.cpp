#include "engine/recording_player.h"

#include "engine/engine_log.h"
#include "engine/my_define_input.h"
#include "engine/setup_record.h"
#include "platform/input.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <optional>
#include <thread>

using platform::MouseButton;

namespace {

constexpr qint64 kNsPerMs = 1000000;
// Closer than this to its time, an event is waited for by sleeping: a timer only wakes to the
// millisecond (and may be a millisecond late), a sleep to some tens of microseconds.
constexpr qint64 kSleepAheadNs = 3 * kNsPerMs;
// A timer is set to wake this long before the event.
constexpr qint64 kWakeAheadNs = 2 * kNsPerMs;
// The longest stretch a tick keeps the thread from its event loop.
constexpr qint64 kSliceNs = 5 * kNsPerMs;
// A long delay is waited in naps, so a stopped playback notices without a quit().
constexpr qint64 kMaxNapMs = 20;
// How long a tick waits for a reader that has fallen behind before it returns to the loop.
constexpr unsigned long kReaderWaitMs = 2;
// How long a start waits for a stopped player's thread to finish.
constexpr unsigned long kFinishWaitMs = 5000;
// The cursor is eased toward the event waited for in this stretch after the previous event's
// time...
constexpr qint64 kEaseWindowNs = 10 * kNsPerMs;
// ...once a millisecond, and never closer than this to an event's time, which stays exact.
constexpr qint64 kEaseMarginNs = 2 * kNsPerMs;

struct EventAction
{
    enum Kind { Move, Press, Release, Wheel } kind;
    MouseButton button = MouseButton::Left;
};

std::optional<EventAction> actionOf(int code)
{
    switch (code) {
    case WheelEvent: return EventAction { EventAction::Wheel };
    case MoveEvent: return EventAction { EventAction::Move };
    case LeftDownEvent: return EventAction { EventAction::Press, MouseButton::Left };
    case LeftUpEvent: return EventAction { EventAction::Release, MouseButton::Left };
    case RightDownEvent: return EventAction { EventAction::Press, MouseButton::Right };
    case RightUpEvent: return EventAction { EventAction::Release, MouseButton::Right };
    case MiddleDownEvent: return EventAction { EventAction::Press, MouseButton::Middle };
    case MiddleUpEvent: return EventAction { EventAction::Release, MouseButton::Middle };
    case BackDownEvent: return EventAction { EventAction::Press, MouseButton::X1 };
    case BackUpEvent: return EventAction { EventAction::Release, MouseButton::X1 };
    case ForwardDownEvent: return EventAction { EventAction::Press, MouseButton::X2 };
    case ForwardUpEvent: return EventAction { EventAction::Release, MouseButton::X2 };
    }
    return std::nullopt;
}

unsigned bitOf(MouseButton b)
{
    return 1u << unsigned(b);
}

} // namespace

QMutex &playbackQueueMutex()
{
    static QMutex mutex;
    return mutex;
}

// One playback, in the thread that plays it: the tick timer and where the schedule stands.
class PlaybackSession : public QObject
{
public:
    PlaybackSession(quint64 generation, bool ownThread, int jitterMs, QElapsedTimer startedAt)
        : generation(generation)
        , ownThread(ownThread)
        , jitterMs(jitterMs)
        , clock(startedAt)
    {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
    }

    const quint64 generation;
    const bool ownThread;
    const int jitterMs;
    QTimer timer;
    const QElapsedTimer clock; // started by the start call: the schedule's origin
    qint64 scheduledNs = 0; // recorded time of the last event taken, from the clock's start
    bool hasHead = false;
    MouseEventRecord head;
    qint64 dueNs = 0; // the head's recorded time
    qint64 fireNs = 0; // the head's time with its jitter
    int played = 0;
    bool inTick = false;
    bool reportedUnknown = false;
    // Where the head is eased from: the last event's position, when there was one and it
    // differs from the head's.
    bool hasPrevious = false;
    QPoint previousPos;
    bool easing = false;
    QPoint lastCursor; // where the last easing step or event put the cursor
    qint64 easedNs = -1; // the last easing step of the head
};

// ---------------------------------------------------------------------------------------------

MouseData::MouseData(const QString &path, PlaybackQueue *queue, QObject *parent)
    : QThread(parent)
    , m_path(path)
    , m_queue(queue)
{
}

MouseData::~MouseData()
{
    requestStop();
    wait();
}

void MouseData::setPath(const QString &path)
{
    m_path = path;
}

void MouseData::requestStop()
{
    m_stop = true;
    QMutexLocker lock(&playbackQueueMutex());
    m_queue->changed.wakeAll();
}

void MouseData::clearStop()
{
    m_stop = false;
}

void MouseData::run()
{
    bool ok = true;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcEngine) << "Cannot open file for reading:" << file.errorString();
        ok = false;
    } else {
        RecordingLineReader lines(&file);
        QString line;
        int skipped = 0;
        while (!m_stop && lines.next(&line)) {
            bool parsed = false;
            const MouseEventRecord event = MyDefine::parseRecordLine(line, &parsed);
            if (!parsed) {
                ++skipped;
                continue;
            }
            QMutexLocker lock(&playbackQueueMutex());
            while (m_queue->events.size() >= PlaybackQueue::kCapacity && !m_stop)
                m_queue->changed.wait(&playbackQueueMutex());
            if (m_stop)
                break;
            m_queue->events.append(event);
            m_queue->changed.wakeAll();
        }
        ok = !lines.failed();
        skipped += lines.skippedLongLines();
        if (skipped)
            qCDebug(lcEngine) << "recording" << m_path << ": skipped" << skipped << "damaged lines";
    }
    {
        QMutexLocker lock(&playbackQueueMutex());
        m_queue->readerDone = true;
        m_queue->readerOk = ok;
        m_queue->changed.wakeAll();
    }
    emit threadEnd();
}

// ---------------------------------------------------------------------------------------------

MouseWork1::MouseWork1(const SetUpRecord *settings, const QString &path, QObject *parent)
    : QThread(parent)
    , m_settings(settings)
    , m_path(QDir::toNativeSeparators(path))
    , m_reader(std::make_unique<MouseData>(QString(), &m_queue))
{
}

MouseWork1::~MouseWork1()
{
    stop();
    if (isRunning()) {
        quit();
        wait();
    }
    retireCallerSession();
    m_reader->requestStop();
    m_reader->wait();
}

void MouseWork1::setFile(const QString &path)
{
    QMutexLocker lock(&m_pathMutex);
    m_path = QDir::toNativeSeparators(path);
}

int MouseWork1::jitterFromSettings() const
{
    if (!m_settings || !m_settings->randomPlaybackDelayOn)
        return 0;
    // The amplitude is a magnitude: a negative value gives the same range.
    const qint64 a = std::llabs(qint64(m_settings->randomIntervalMaxMs));
    return int(std::min<qint64>(a, std::numeric_limits<int>::max()));
}

bool MouseWork1::prepareStart()
{
    if (m_playing)
        return false;
    if (isRunning()) {
        quit();
        if (!wait(kFinishWaitMs)) {
            qCWarning(lcEngine) << "player thread did not finish; playback not started";
            return false;
        }
    }
    // Numbered here, in the caller's thread, so that a stop() that follows at once ends this
    // playback even before its thread has begun.
    m_startGeneration = ++m_generation;
    m_jitterMs = jitterFromSettings();
    m_startedAt.start(); // read by the playing thread after QThread::start
    m_playing = true;
    return true;
}

bool MouseWork1::start(QThread::Priority priority)
{
    if (m_playing)
        return true; // the playback under way goes on
    if (!prepareStart())
        return false;
    QThread::start(priority);
    return true;
}

void MouseWork1::startPlayback()
{
    if (QThread::currentThread() != thread()) {
        qCWarning(lcEngine) << "startPlayback called outside the player's thread; not started";
        return;
    }
    if (!prepareStart())
        return;
    retireCallerSession();
    m_callerSession = beginSession(false);
    qCDebug(lcEngine) << "quit";
}

void MouseWork1::run()
{
    std::unique_ptr<PlaybackSession> session = beginSession(true);
    exec();
    // Told to quit while still playing: that is a stop.
    if (stillCurrent(*session) && m_playing)
        stop();
    m_reader->requestStop();
    m_reader->wait();
    session.reset();
    qCDebug(lcEngine) << "quit";
}

std::unique_ptr<PlaybackSession> MouseWork1::beginSession(bool ownThread)
{
    // The reader of an earlier playback must be gone before this one reuses the queue.
    m_reader->requestStop();
    m_reader->wait();
    {
        QMutexLocker lock(&playbackQueueMutex());
        m_queue.events.clear();
        m_queue.readerDone = false;
        m_queue.readerOk = true;
    }
    auto session = std::make_unique<PlaybackSession>(
        m_startGeneration.load(), ownThread, m_jitterMs.load(), m_startedAt);
    PlaybackSession *s = session.get();
    QObject::connect(&s->timer, &QTimer::timeout, [this, s] { playTick(*s); });
    s->timer.start(0);
    if (!stillCurrent(*s))
        return session; // stopped before it began: the first tick ends it

    // Opens this thread's display connection now rather than on the first event.
    s->lastCursor = platform::input().cursorPos();
    {
        QMutexLocker lock(&m_pathMutex);
        m_reader->setPath(m_path);
    }
    m_reader->clearStop();
    m_reader->start(QThread::InheritPriority);
    return session;
}

bool MouseWork1::stillCurrent(const PlaybackSession &s) const
{
    // A playback step plays on its macro run's thread: once the run is asked to stop, not one
    // more event goes out, though the step is only destroyed when the thread ends.
    return s.generation == m_generation.load() && !QThread::currentThread()->isInterruptionRequested();
}

void MouseWork1::stop()
{
    ++m_generation;
    m_playing = false;
    m_reader->requestStop();
    {
        QMutexLocker lock(&playbackQueueMutex());
        m_queue.events.clear();
        m_queue.changed.wakeAll();
    }
    QMutexLocker lock(&m_inputMutex);
    releaseHeldLocked();
}

void stopPlaybackThread(MouseWork1 *player)
{
    player->stop();
    player->quit();
}

int MouseWork1::queuedEvents() const
{
    QMutexLocker lock(&playbackQueueMutex());
    return m_queue.events.size();
}

void MouseWork1::releaseHeldLocked()
{
    for (MouseButton b :
        { MouseButton::Left, MouseButton::Right, MouseButton::Middle, MouseButton::X1, MouseButton::X2 })
        if (m_held & bitOf(b))
            platform::input().release(b);
    m_held = 0;
}

void MouseWork1::retireCallerSession()
{
    if (!m_callerSession)
        return;
    m_callerSession->timer.stop();
    QObject::disconnect(&m_callerSession->timer, nullptr, nullptr, nullptr);
    // Retired from inside its own tick (a restart from a threadEnd handler): delete it later.
    if (m_callerSession->inTick)
        m_callerSession.release()->deleteLater();
    else
        m_callerSession.reset();
}

void MouseWork1::playTick(PlaybackSession &s)
{
    if (!stillCurrent(s)) {
        endStopped(s);
        return;
    }
    s.inTick = true;
    QElapsedTimer slice;
    slice.start();
    do {
        if (!s.hasHead && !takeHead(s))
            break;
        const qint64 now = s.clock.nsecsElapsed();
        // The next thing to do: an easing step, or the event itself.
        const qint64 wakeNs = nextEaseStep(s, now);
        const qint64 waitNs = wakeNs - now;
        if (waitNs > kSleepAheadNs) {
            s.timer.start(int(std::min((waitNs - kWakeAheadNs) / kNsPerMs, kMaxNapMs)));
            break;
        }
        if (waitNs > 0)
            std::this_thread::sleep_for(std::chrono::nanoseconds(waitNs));
        if (wakeNs < s.fireNs) {
            if (!ease(s, wakeNs)) {
                endStopped(s);
                break;
            }
            if (slice.nsecsElapsed() >= kSliceNs) {
                s.timer.start(0);
                break;
            }
            continue;
        }
        if (!send(s, s.head)) {
            endStopped(s);
            break;
        }
        s.hasHead = false;
        s.hasPrevious = true;
        s.previousPos = s.head.pos();
        s.scheduledNs = s.dueNs;
        ++s.played;
        if (slice.nsecsElapsed() >= kSliceNs) {
            s.timer.start(0); // let the event loop run between events
            break;
        }
    } while (true);
    s.inTick = false;
}

bool MouseWork1::takeHead(PlaybackSession &s)
{
    QMutexLocker lock(&playbackQueueMutex());
    if (m_queue.events.isEmpty() && !m_queue.readerDone && stillCurrent(s))
        m_queue.changed.wait(&playbackQueueMutex(), kReaderWaitMs);
    if (!stillCurrent(s)) {
        lock.unlock();
        endStopped(s);
        return false;
    }
    if (m_queue.events.isEmpty()) {
        // The playback ends only when the reader has ended: a reader that has fallen behind is
        // waited for, never taken for the end of the file.
        const bool done = m_queue.readerDone;
        const bool readOk = m_queue.readerOk;
        lock.unlock();
        if (done)
            finish(s, readOk && s.played > 0);
        else
            s.timer.start(0);
        return false;
    }
    s.head = m_queue.events.takeFirst();
    m_queue.changed.wakeAll();
    lock.unlock();

    // Each event is due at the sum of the recorded delays before it, so lateness never adds up;
    // its jitter moves it alone and not the events after it.
    s.dueNs = s.scheduledNs + std::max(0, s.head.delay) * kNsPerMs;
    const int jitter = s.jitterMs ? MyDefine::randomInt(-s.jitterMs, s.jitterMs) : 0;
    s.fireNs = s.dueNs + qint64(jitter) * kNsPerMs;
    s.hasHead = true;
    // Only from the last event's place to the head's: a press and a release at one place have
    // nothing between them, so a click stays a click.
    s.easing = s.hasPrevious && s.previousPos != s.head.pos();
    s.easedNs = -1;
    return true;
}

qint64 MouseWork1::nextEaseStep(PlaybackSession &s, qint64 now)
{
    if (!s.easing)
        return s.fireNs;
    // Steps fall on whole milliseconds after the previous event's time.
    const qint64 mark = s.scheduledNs;
    qint64 step = now <= mark ? mark : mark + ((now - mark) / kNsPerMs + 1) * kNsPerMs;
    if (step <= s.easedNs)
        step = s.easedNs + kNsPerMs;
    if (step > mark + kEaseWindowNs && step < s.dueNs)
        step = s.dueNs;
    return step <= s.fireNs - kEaseMarginNs ? step : s.fireNs;
}

bool MouseWork1::ease(PlaybackSession &s, qint64 stepNs)
{
    s.easedNs = stepNs;
    if (!s.easing)
        return stillCurrent(s);
    const auto ms = [](qint64 ns) {
        return int(std::clamp<qint64>(
            ns / kNsPerMs, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    const int total = ms(s.fireNs - s.scheduledNs); // the delay with its jitter
    const int elapsed = ms(stepNs - s.scheduledNs);
    // Steps stop short of the event's time, so the cursor stays on the way from the last event
    // to the head and never reaches the head's place before the head itself.
    const QPoint target = MyDefine::stepTowards(s.previousPos, s.head.pos(), total, elapsed);
    QMutexLocker lock(&m_inputMutex);
    if (!stillCurrent(s))
        return false;
    // Only a new point is sent. The position is not read back after each step (a second round
    // trip to the X server a millisecond would cost the events' timing): a cursor the user has
    // moved is put back at the next new point or event.
    if (target != s.lastCursor)
        platform::input().moveTo(target);
    s.lastCursor = target;
    return true;
}

bool MouseWork1::send(PlaybackSession &s, const MouseEventRecord &event)
{
    QMutexLocker lock(&m_inputMutex);
    if (!stillCurrent(s))
        return false;
    platform::Input &in = platform::input();
    const QPoint pos = event.pos();
    s.lastCursor = pos;
    const std::optional<EventAction> action = actionOf(event.code);
    if (action && action->kind == EventAction::Move) {
        in.moveTo(pos);
        return true;
    }
    // Buttons and the wheel act where the event was recorded, also when the user has moved
    // the cursor since the last event.
    if (in.cursorPos() != pos)
        in.moveTo(pos);
    if (!action) {
        if (!s.reportedUnknown)
            qCDebug(lcEngine) << "recording event code" << event.code << "is no known event; only moving";
        s.reportedUnknown = true;
        return true;
    }
    switch (action->kind) {
    case EventAction::Press:
        in.press(action->button);
        m_held |= bitOf(action->button);
        break;
    case EventAction::Release:
        in.release(action->button);
        m_held &= ~bitOf(action->button);
        break;
    case EventAction::Wheel: in.wheel(event.wheelDelta); break;
    case EventAction::Move: break;
    }
    return true;
}

void MouseWork1::finish(PlaybackSession &s, bool ok)
{
    s.timer.stop();
    {
        QMutexLocker lock(&m_inputMutex);
        if (!stillCurrent(s))
            return; // stopped meanwhile: no threadEnd
        m_playing = false;
        // A recording that ends with a button down must not leave it held.
        releaseHeldLocked();
    }
    if (ok)
        qCDebug(lcEngine) << "无事件线程退出";
    emit threadEnd(ok);
}

void MouseWork1::endStopped(PlaybackSession &s)
{
    s.timer.stop();
    m_reader->requestStop();
    if (s.ownThread)
        quit();
}

namespace MyDefine {

QPoint stepTowards(QPoint from, QPoint to, int total, int elapsed)
{
    if (elapsed > total || elapsed < 0 || total <= 0)
        return from;
    const double r = double(elapsed) / double(total);
    // 64-bit differences: positions come from files and may lie far apart.
    const auto axis
        = [r](int a, int b) { return int(qint64(a) + qint64(double(qint64(b) - qint64(a)) * r)); };
    return QPoint(axis(from.x(), to.x()), axis(from.y(), to.y()));
}

} // namespace MyDefine
