#pragma once

// Step runners that act through synthesized input: move the cursor (kind 0), click (1), turn
// the wheel (2), press a key with modifiers (3), type a text through the clipboard (4) and
// send a Ctrl shortcut (5). Keys and buttons go through platform::input(); key codes in the
// records are Qt keys, translated by MyDefine::qtKeyToVirtualKey (left-hand modifiers).

#include "engine/action_records.h"
#include "engine/step_runner.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QTimer>

// A stored duration in milliseconds; unset (-1) and other negative values count as 0.
qint64 storedDurationMs(StoredTime duration);

// The tick interval of a move over durationMs by delta: tickMs, or with autoTick the
// duration spread over the pixels of the way (|dx| + |dy|), at least 1 ms. A negative tickMs
// counts as 0 (tick as often as the loop allows).
int moveTickMs(qint64 durationMs, QPoint delta, qint32 tickMs, bool autoTick);
// Where a move from start by delta over durationMs stands with remainingMs still to go.
QPoint movePosition(QPoint start, QPoint delta, qint64 durationMs, qint64 remainingMs);

// Performs a click record at once, blocking for its hold and double-click gap: modifiers
// down, button down, hold, button up, modifiers up (twice for a double click). The
// recognition steps' follow-up clicks use it too. A stop request cuts the hold short but
// still releases what went down; after a stop nothing more goes down (nor is moved), and a call
// made after it sends nothing. Returns whether every event was sent.
bool performClick(const MouseClickData &record);

// Kind 0: moves the cursor to its target over the record's duration, recomputing the position
// from the clock on every tick (a late tick never slows the move) and ending exactly on the
// target, without jitter.
class run_mouseMove : public StepRunner
{
    Q_OBJECT
public:
    explicit run_mouseMove(const MouseMoveData &record);
    void start() override;

    QPoint target() const { return m_target; }
    int tickMs() const { return m_tickMs; }

private:
    void moveStep();

    const MouseMoveData &m_record;
    QPoint m_target;
    QPoint m_start;
    QPoint m_delta;
    qint64 m_durationMs = 0;
    int m_tickMs = 0;
    QElapsedTimer m_clock;
    QTimer m_ticker;
    bool m_ok = true;
};

// Kind 1: performClick, then the after-step delay.
class run_mouseClick : public StepRunner
{
    Q_OBJECT
public:
    explicit run_mouseClick(const MouseClickData &record);
    void start() override;

private:
    const MouseClickData &m_record;
};

// Kind 2: sends `steps` wheel events of deltaPerStep spread evenly over the duration, one per
// tick starting one interval after the start; ends one interval after the last. Vertical
// turns up (direction 0) or down; horizontal turns the horizontal wheel left (0) or right.
class run_mouseRoller : public StepRunner
{
    Q_OBJECT
public:
    explicit run_mouseRoller(const MouseRollerData &record);
    void start() override;

    // The interval between two wheel events; 0 when there are none to send.
    static int tickMs(qint64 durationMs, qint32 steps);

private:
    void onTick();

    const MouseRollerData &m_record;
    int m_left = 0;
    QTimer m_ticker;
    bool m_ok = true;
};

// Kind 3: modifiers down, key down, key up, modifiers up (a press stops after the downs, a
// release does only the ups).
class run_keysetclide : public StepRunner
{
    Q_OBJECT
public:
    explicit run_keysetclide(const KeysetClideData &record);
    void start() override;

private:
    const KeysetClideData &m_record;
};

// Kind 4: types the text `repeat` times by pasting it (Ctrl+V) and puts the user's clipboard
// text back once the focused target has fetched the pasted text (at most pasteFetchCapMs
// later, at once at a stop; the user's text comes back on every path).
class run_keysetInput : public StepRunner
{
    Q_OBJECT
public:
    static constexpr int pasteFetchCapMs = 500;

    explicit run_keysetInput(const KeysetInputData &record);
    void start() override;

private:
    const KeysetInputData &m_record;
};

// Kind 5: Ctrl+C, V, X, A, F, Z or Y.
class run_keysetKey : public StepRunner
{
    Q_OBJECT
public:
    explicit run_keysetKey(const KeysetKeyData &record);
    void start() override;

    // The virtual key of a shortcut code; 0 for an unknown code.
    static int shortcutKey(quint8 shortcut);

private:
    const KeysetKeyData &m_record;
};
