#pragma once

// Step runners that shape the course of a run: wait (kind 10), random wait (11), loop (14),
// jump (15), conditional jump (16) and stop the macro (17). Running another macro file (13)
// is in nested_macro_step.h, playing a recording (12) in playback_step.h.

#include "engine/action_records.h"
#include "engine/step_runner.h"

class MyStop;

// Waits for its delay pair; the wait is the step's work. A pause (unit 6) waits until the run
// is stopped.
class run_stop : public StepRunner
{
    Q_OBJECT
public:
    explicit run_stop(const StopData &record);
    void start() override;

private:
    const StopData &m_record;
};

// Waits one duration drawn uniformly between the lengths of its two bounds (either bound may
// be the larger one).
class run_randomStop : public StepRunner
{
    Q_OBJECT
public:
    explicit run_randomStop(const RandomStopData &record);
    void start() override;

    // The drawn wait in milliseconds, once started.
    qint64 drawnMs() const { return m_drawnMs; }

private:
    const RandomStopData &m_record;
    qint64 m_drawnMs = 0;
};

// Repeats the steps from loopStart up to its own step: passes times in all (the first run
// before the loop step included), or without end when forever is set.
class run_cycle : public LoopStepRunner
{
    Q_OBJECT
public:
    run_cycle(const CycleData &record, StepState &state);
    // countPass
    void tick() override;
    void decide() override;

private:
    const CycleData &m_record;
    qint64 m_passCount = 0;
};

// Jumps to target at most maxJumps times (-1 without limit), optionally coming back to its own
// step after returnSteps steps.
class run_jumpIndex : public LoopStepRunner
{
    Q_OBJECT
public:
    run_jumpIndex(const JumpIndexData &record, StepState &state);
    // countStep
    void tick() override;
    void decide() override;

protected:
    void firstVisitDone() override;

private:
    const JumpIndexData &m_record;
    qint64 m_jumpCount = 0;
    qint64 m_stepsSinceJump = 1;
};

// Goes on at okStep or failStep by the last result of judgeStep (a step that has not run, or
// lies outside the macro, counts as failed).
class run_IfjumpIndex : public StepRunner
{
    Q_OBJECT
public:
    run_IfjumpIndex(const IfjumpIndexData &record, StepState &state);
    void start() override;

private:
    const IfjumpIndexData &m_record;
    StepState &m_state;
};

// Ends this macro (scope non-zero, end code 2) or the whole run (scope 0, end code 1).
class run_stopMacro : public StepRunner
{
    Q_OBJECT
public:
    run_stopMacro(const StopMacroData &record, StepState &state);
    void start() override;

private:
    const StopMacroData &m_record;
    StepState &m_state;
};
