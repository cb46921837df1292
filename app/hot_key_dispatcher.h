#pragma once

#include <QtGlobal>

// The ids under which the global hot keys are registered; each configurable id reads, in
// hexadecimal, as the name of its default key.
enum HotKeyId : int {
    HotKeyForceStop = 0xFF00, // Ctrl+Shift+Delete, fixed
    HotKeyClicker = 0xF9, // slot 0: auto-click start/stop
    HotKeyRecord = 0xF10, // slot 1: recording start/stop
    HotKeyPlayback = 0xF11, // slot 2: playback start/stop, ends a scheduled run
    HotKeyCreateMacro = 0xF5, // slot 3
    HotKeyRunMacro = 0xF6, // slot 4
};

// The ids of the five configurable slots, in slot order.
constexpr int kSlotHotKeyIds[5]
    = { HotKeyClicker, HotKeyRecord, HotKeyPlayback, HotKeyCreateMacro, HotKeyRunMacro };

// What the hot keys act on: the main window and its pages.
class HotKeyTargets
{
public:
    virtual ~HotKeyTargets() = default;

    virtual bool hotKeysEnabled() const = 0; // the disclaimer was agreed to
    virtual int currentOperation() const = 0; // the busy lock
    virtual bool macroRunning() const = 0;
    virtual void hideMineMenu() = 0;
    // Stops the macro run, clicking, recording and playback, sets the ball idle and the lock
    // to 0 and brings the windows back; a scheduled run plays on.
    virtual void forceStop() = 0;
    // Holding the force-stop keys: lets go of every button and key, then ends with 1.
    virtual void exitProgram() = 0;
    virtual void createMacro() = 0;
    virtual void runMacro() = 0;
    virtual void toggleClicking() = 0;
    virtual void toggleRecording() = 0;
    virtual void togglePlayback() = 0;
    virtual void finishScheduledRun() = 0;
};

// Decides what a hot key does: ignored before the disclaimer, debounced (200 ms between
// accepted keys), counted while the force stop is held (more than 100 repeats each within
// 100 ms of the last end the program), then routed by the busy lock and the macro run.
// Times are milliseconds on a monotonic clock.
class HotKeyDispatcher
{
public:
    static constexpr qint64 kDebounceMs = 200;
    static constexpr qint64 kRepeatGapMs = 100;
    static constexpr int kRepeatsToExit = 100;

    HotKeyDispatcher(HotKeyTargets *targets, qint64 nowMs);

    // Both clocks start again at now (the main window's connections were made).
    void reset(qint64 nowMs);
    void onKey(int key, qint64 nowMs);

private:
    HotKeyTargets *m_targets;
    qint64 m_lastAccepted;
    qint64 m_lastForceStop;
    int m_repeats = 0;
};
