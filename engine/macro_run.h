#pragma once

#include "engine/action_records.h"
#include "engine/step_runner.h"

#include <QObject>
#include <QTimer>

// Walks one step list on the calling thread's event loop: the first step firstStepDelayMs after
// start(), each later one a step's pauseAfterMs() after its delayedSignalse(), and ends with
// workEndSignalse(n):
//   0  the next index left the list (past the last step, or a step chose to end the macro)
//   1  a stop step asked to end the whole run, or a nested macro ended with 1
//   2  a stop step asked to end this macro only
//   3  a step reported its end without its result
// After the end nothing runs any more; the owner destroys the run, which destroys the step
// objects it still holds (and through them any nested run), releasing what they hold.
// macroThreadWorks runs a top-level one on its own thread; a step of kind 13 runs a nested one
// on the same thread.
class MacroRun : public QObject
{
    Q_OBJECT
public:
    // steps: borrowed, must outlive the run.
    MacroRun(const StepList *steps, RunSettings settings, QObject *parent = nullptr);
    ~MacroRun() override;

    void start();
    bool hasEnded() const { return m_ended; }
    const StepState &state() const { return m_state; }

signals:
    void workEndSignalse(int n);

private:
    void onStepTimer();
    void runNextStep();
    void tickCounters();
    void runStep(const MacroDialogNode &node);
    void connectStep(StepRunner *step);
    void skipStep(const char *why);
    void recordResult(bool ok);
    void onStepWork(bool ok);
    void onStepDelayed();
    void onLoopIndex();
    void onStepEnd(int n);
    void endRun(int n);
    void scheduleNext(int ms);
    void forgetCurrent();
    void releaseCurrent();

    const StepList *m_steps;
    StepState m_state;
    QTimer m_stepTimer;
    StepRunner *m_current = nullptr; // owned, unless it is a registered loop object
    bool m_workDone = true;
    bool m_lastOk = false;
    bool m_ended = false;
};

// Nested macros deeper than this fail their step instead of nesting further (a macro file that
// runs itself would otherwise nest without end).
constexpr int kMaxNestingDepth = 32;
