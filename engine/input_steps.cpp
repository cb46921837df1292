/*
 * Turns input step records into platform input events. Each runner's start either sends its events
 * at once or arms a timer whose ticks send them, and completion goes through finishAfterDelay with
 * whether every event was sent. Results are folded with `ok = call && ok`, so every later call is
 * still made after one fails. Moves and wheel turns are paced by a QTimer and check stopRequested
 * on each tick, while performClick and the text input block and poll the stop between events.
 */
#include "engine/input_steps.h"

#include "engine/engine_log.h"
#include "engine/my_define_input.h"
#include "engine/saved_point.h"
#include "platform/clipboard.h"
#include "platform/input.h"

#include <QList>

#include <algorithm>
#include <climits>
#include <cmath>

using platform::MouseButton;

namespace {

constexpr int VK_CONTROL = 0x11;
constexpr int VK_V = 0x56;

// Translates each Qt key in list order, so modifiers go down and come up in the same order as
// stored in the record.
QList<int> virtualKeys(const QList<int> &qtKeys)
{
    QList<int> out;
    out.reserve(qtKeys.size());
    for (int key : qtKeys)
        out.append(MyDefine::qtKeyToVirtualKey(key, false));
    return out;
}

// A random offset of at most |limit| either way (a damaged record may hold any int).
int jitterOffset(qint32 limit)
{
    // The absolute value is taken in 64 bits because |INT_MIN| does not fit an int; capping it at
    // INT_MAX makes a limit of INT_MIN give offsets in [-INT_MAX, INT_MAX].
    const int bound = int(std::min<qint64>(std::llabs(qint64(limit)), INT_MAX));
    return MyDefine::randomInt(-bound, bound);
}

int clampToInt(qint64 v)
{
    // Narrows a 64-bit coordinate or wheel delta, saturating at the int range instead of wrapping.
    return int(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

} // namespace

qint64 storedDurationMs(StoredTime duration)
{
    return std::max<qint64>(0, duration);
}

int moveTickMs(qint64 durationMs, QPoint delta, qint32 tickMs, bool autoTick)
{
    if (!autoTick)
        return std::max(0, int(tickMs));
    // Example: a 1000 ms move by (30, -20) covers 50 pixels, so it ticks every 20 ms; a 10 ms move
    // over the same way gives 0, which is raised to 1.
    const qint64 way = std::llabs(qint64(delta.x())) + std::llabs(qint64(delta.y()));
    if (way == 0)
        return 0; // nothing to cover: the move ends on its first tick
    return int(std::clamp<qint64>(std::max<qint64>(0, durationMs) / way, 1, INT_MAX));
}

QPoint movePosition(QPoint start, QPoint delta, qint64 durationMs, qint64 remainingMs)
{
    // A zero-length move, or one whose time is up, stands on its end point.
    if (durationMs <= 0 || remainingMs <= 0)
        return start + delta;
    // done is the share of the duration already spent: with durationMs 1000 and remainingMs 250 it
    // is 0.75, and a delta of (100, -40) gives start + (75, -30). The sums are taken in 64 bits
    // and clamped, because start + delta may leave the int range.
    const double done = double(durationMs - std::min(remainingMs, durationMs)) / double(durationMs);
    return QPoint(clampToInt(qint64(start.x()) + qint64(std::trunc(done * delta.x()))),
        clampToInt(qint64(start.y()) + qint64(std::trunc(done * delta.y()))));
}

bool performClick(const MouseClickData &record)
{
    MouseButton button;
    // Button and action are both checked before anything is sent, so an unknown code sends no
    // event at all.
    switch (record.button) {
    case 0: button = MouseButton::Left; break;
    case 1: button = MouseButton::Right; break;
    case 2: button = MouseButton::Middle; break;
    default: qCWarning(lcEngine) << "click: unknown button" << record.button; return false;
    }
    if (record.action > 3) {
        qCWarning(lcEngine) << "click: unknown action" << record.action;
        return false;
    }

    // After a stop nothing more is sent (what the run holds is let go of at its end).
    if (stopRequested())
        return false;
    auto &in = platform::input();
    bool ok = true;
    if (record.moveFirst)
        ok = in.moveTo(record.position) && ok;
    const QList<int> modifiers = virtualKeys(record.modifiers);
    // Action 0 is a held single click, 1 a double click (two held rounds), 2 only a press and 3
    // only a release; neither 2 nor 3 holds, and a release sends only the modifier ups.
    const bool goesDown = record.action != 3;
    const bool goesUp = record.action != 2;
    const bool holds = record.action <= 1;
    const int rounds = record.action == 1 ? 2 : 1;
    for (int round = 0; round < rounds; ++round) {
        bool stopped = false;
        if (goesDown) {
            // This check keeps the second round of a double click from pressing anything after a
            // stop.
            if (stopRequested())
                break;
            for (int vk : modifiers)
                ok = in.keyDown(vk) && ok;
            ok = in.press(button) && ok;
            if (holds)
                stopped = !sleepUnlessStopped(std::max(0, int(record.holdMs)));
        }
        // Released even when stopped during the hold: nothing may stay held by accident.
        if (goesUp) {
            ok = in.release(button) && ok;
            for (int vk : modifiers)
                ok = in.keyUp(vk) && ok;
        }
        if (stopped)
            break;
        // The gap sleeps only between the two rounds of a double click; a stop during it skips the
        // second round.
        if (round + 1 < rounds && !sleepUnlessStopped(std::max(0, int(record.doubleGapMs))))
            break;
    }
    return ok;
}

run_mouseMove::run_mouseMove(const MouseMoveData &record)
    : m_record(record)
{
    // A precise timer keeps ticks close to the asked interval, which matters for auto-tick
    // intervals of a few milliseconds.
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &run_mouseMove::moveStep);
}

void run_mouseMove::start()
{
    const MouseMoveData &r = m_record;
    m_start = platform::input().cursorPos();
    m_target = r.relative ? m_start + r.target : r.target;
    // A saved point replaces the target even when the record is relative.
    if (r.useSavedPoint)
        m_target = savedPoint();
    m_delta = m_target - m_start;
    m_durationMs = storedDurationMs(r.duration);
    m_tickMs = moveTickMs(m_durationMs, m_delta, r.tickMs, r.autoTick != 0);
    // An auto-tick move of no distance gets interval 0 and duration 0, so its first tick lands on
    // the target and finishes the step.
    if (r.autoTick && m_delta.isNull())
        m_durationMs = 0;
    // The clock starts before the ticker, so the first tick already measures from the move's
    // start.
    m_clock.start();
    m_ticker.start(m_tickMs);
}

void run_mouseMove::moveStep()
{
    // A tick already due when the run was stopped may still come: it moves nothing.
    if (stopRequested()) {
        m_ticker.stop();
        return;
    }
    auto &in = platform::input();
    // remaining can already be 0 or negative on the first tick when the duration is short; the
    // move then goes straight to the target.
    const qint64 remaining = m_durationMs - m_clock.elapsed();
    if (remaining > 0) {
        QPoint p = movePosition(m_start, m_delta, m_durationMs, remaining);
        if (m_record.jitter)
            p += QPoint(jitterOffset(m_record.jitterX), jitterOffset(m_record.jitterY));
        m_ok = in.moveTo(p) && m_ok;
        return;
    }
    m_ticker.stop();
    // m_ok holds every move's result, so one failed intermediate move marks the whole step failed.
    m_ok = in.moveTo(m_target) && m_ok;
    finishAfterDelay(m_ok, m_record.delayUnit, m_record.delayValue);
}

run_mouseClick::run_mouseClick(const MouseClickData &record)
    : m_record(record)
{
}

void run_mouseClick::start()
{
    finishAfterDelay(performClick(m_record), m_record.delayUnit, m_record.delayValue);
}

run_mouseRoller::run_mouseRoller(const MouseRollerData &record)
    : m_record(record)
{
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &run_mouseRoller::onTick);
}

int run_mouseRoller::tickMs(qint64 durationMs, qint32 steps)
{
    if (steps <= 0)
        return 0;
    // Example: 1000 ms for 4 steps gives 250 ms, so events go out at 250, 500, 750 and 1000 ms and
    // the tick at 1250 finishes; a negative duration counts as 0.
    return int(std::min<qint64>(std::max<qint64>(0, durationMs) / steps, INT_MAX));
}

void run_mouseRoller::start()
{
    // Negative steps count as none: the interval is then 0 and the first tick finishes the step.
    m_left = std::max(0, int(m_record.steps));
    m_ticker.start(tickMs(storedDurationMs(m_record.duration), m_record.steps));
}

void run_mouseRoller::onTick()
{
    if (stopRequested()) {
        m_ticker.stop();
        return;
    }
    if (m_left <= 0) {
        m_ticker.stop();
        finishAfterDelay(m_ok, m_record.delayUnit, m_record.delayValue);
        return;
    }
    --m_left;
    // Wheel up (positive) for direction 0; the horizontal wheel's positive side is right,
    // and direction 0 means left there.
    qint64 delta = m_record.deltaPerStep;
    if (m_record.direction == 1)
        delta = -delta;
    if (m_record.horizontal)
        delta = -delta;
    m_ok = platform::input().wheel(clampToInt(delta), m_record.horizontal != 0) && m_ok;
}

run_keysetclide::run_keysetclide(const KeysetClideData &record)
    : m_record(record)
{
}

void run_keysetclide::start()
{
    auto &in = platform::input();
    const QList<int> modifiers = virtualKeys(m_record.modifiers);
    const int key = MyDefine::qtKeyToVirtualKey(m_record.key, false);
    const quint8 action = m_record.action;
    // Actions above 2 send nothing but still end the step, as failed, after its delay.
    bool ok = action <= 2;
    if (action == 0 || action == 1) {
        // prepareKey is called for the main key only, before any modifier goes down; a
        // release-only action skips it.
        in.prepareKey(key);
        for (int vk : modifiers)
            ok = in.keyDown(vk) && ok;
        ok = in.keyDown(key) && ok;
    }
    if (action == 0 || action == 2) {
        ok = in.keyUp(key) && ok;
        for (int vk : modifiers)
            ok = in.keyUp(vk) && ok;
    }
    finishAfterDelay(ok, m_record.delayUnit, m_record.delayValue);
}

run_keysetInput::run_keysetInput(const KeysetInputData &record)
    : m_record(record)
{
}

void run_keysetInput::start()
{
    auto &in = platform::input();
    auto &clipboard = platform::clipboard();
    bool ok = true;
    // A repeat of 0 or less pastes nothing and the step ends as succeeded.
    for (qint32 i = 0; i < m_record.repeat && !stopRequested(); ++i) {
        // The user's text is read before the paste text is offered, because the offer replaces it
        // on the clipboard.
        const QString previous = MyDefine::clipboardText();
        if (stopRequested())
            break; // the read may have been given up: nothing is changed yet
        const quint64 serial = clipboard.offerForPaste(m_record.text);
        if (!serial)
            break; // given up at a stop: the clipboard still holds the user's text
        // prepareKey readies V before Ctrl goes down; the order of downs and ups makes a single
        // Ctrl+V chord.
        in.prepareKey(VK_V);
        ok = in.keyDown(VK_CONTROL) && ok;
        ok = in.keyDown(VK_V) && ok;
        ok = in.keyUp(VK_V) && ok;
        ok = in.keyUp(VK_CONTROL) && ok;
        // Restoring before the target fetched the text would paste the old text instead.
        if (!clipboard.waitFetched(serial, pasteFetchCapMs) && !stopRequested())
            qCDebug(lcEngine) << "text input: nobody fetched the pasted text within" << pasteFetchCapMs
                              << "ms";
        // The user's text goes back on every path; at a stop without waiting for the GUI
        // thread, which may be waiting for this run to end.
        if (!MyDefine::setClipboardText(previous))
            clipboard.setTextLater(previous);
    }
    finishAfterDelay(ok, m_record.delayUnit, m_record.delayValue);
}

run_keysetKey::run_keysetKey(const KeysetKeyData &record)
    : m_record(record)
{
}

int run_keysetKey::shortcutKey(quint8 shortcut)
{
    static const int keys[] = { 'C', 'V', 'X', 'A', 'F', 'Z', 'Y' };
    // Codes index the table in order; any code past its end yields 0, which still sends Ctrl down
    // and up but ends the step as failed.
    return shortcut < std::size(keys) ? keys[shortcut] : 0;
}

void run_keysetKey::start()
{
    auto &in = platform::input();
    const int key = shortcutKey(m_record.shortcut);
    bool ok = key != 0;
    if (key)
        in.prepareKey(key);
    ok = in.keyDown(VK_CONTROL) && ok;
    if (key) {
        ok = in.keyDown(key) && ok;
        ok = in.keyUp(key) && ok;
    }
    ok = in.keyUp(VK_CONTROL) && ok;
    finishAfterDelay(ok, m_record.delayUnit, m_record.delayValue);
}
