/*
 * Turns each global hot key press into at most one action on the targets. onKey drops every key
 * until hot keys are enabled, counts quick force-stop repeats toward ending the program, applies
 * one shared debounce to all keys, then routes by the busy lock and by whether a macro runs. Its
 * only state is the two timestamps and the repeat count.
 */
#include "app/hot_key_dispatcher.h"

#include "engine/shell_state.h"

HotKeyDispatcher::HotKeyDispatcher(HotKeyTargets *targets, qint64 nowMs)
    : m_targets(targets)
    , m_lastAccepted(nowMs)
    , m_lastForceStop(nowMs)
{
}

void HotKeyDispatcher::reset(qint64 nowMs)
{
    m_lastAccepted = nowMs;
    m_lastForceStop = nowMs;
    m_repeats = 0;
}

void HotKeyDispatcher::onKey(int key, qint64 nowMs)
{
    if (!m_targets->hotKeysEnabled())
        return;

    if (key == HotKeyForceStop) {
        // Counted before the debounce, so repeats of a held key still count although most of them
        // are debounced. For example, presses 50 ms apart each raise m_repeats by one, and a gap
        // of 100 ms or more sets it back to 0; the program ends at the 101st quick repeat in a
        // row.
        const bool quick = nowMs - m_lastForceStop < kRepeatGapMs;
        m_lastForceStop = nowMs;
        m_repeats = quick ? m_repeats + 1 : 0;
        if (m_repeats > kRepeatsToExit) {
            m_targets->exitProgram();
            return;
        }
    }

    // A key dropped here has still moved the force-stop time above.
    if (nowMs - m_lastAccepted < kDebounceMs)
        return;
    m_lastAccepted = nowMs;
    m_targets->hideMineMenu();

    if (key == HotKeyForceStop) {
        m_targets->forceStop();
        return;
    }
    // Creating or running a macro only works while idle; otherwise those keys reach the switch
    // below and match no case.
    const int operation = m_targets->currentOperation();
    if (operation == OperationIdle) {
        if (key == HotKeyCreateMacro) {
            m_targets->createMacro();
            return;
        }
        if (key == HotKeyRunMacro) {
            m_targets->runMacro();
            return;
        }
    }
    // While a macro runs, the clicker, record and playback keys do nothing; force stop was already
    // handled above.
    if (m_targets->macroRunning())
        return;
    switch (key) {
    case HotKeyClicker: m_targets->toggleClicking(); break;
    case HotKeyRecord: m_targets->toggleRecording(); break;
    case HotKeyPlayback:
        // During a scheduled run the playback key ends that run instead of toggling playback.
        if (operation == OperationScheduled)
            m_targets->finishScheduledRun();
        else
            m_targets->togglePlayback();
        break;
    default: break;
    }
}
