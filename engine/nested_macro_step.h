#pragma once

#include "engine/action_records.h"
#include "engine/step_runner.h"

#include <memory>

class MacroRun;

// Runs another macro file (kind 13) inside this run, on the same thread: its first step after
// the run's first-step delay, its end code deciding this step's result. Ended with 0 (past its
// last step) or 1 (a stop of the whole run, passed on upwards) it succeeded; ended otherwise
// it failed and this macro goes on. A file that cannot be read, or nesting deeper than
// kMaxNestingDepth, fails the step at once.
class run_insertMacro : public StepRunner
{
    Q_OBJECT
public:
    run_insertMacro(const InsertMacroData &record, StepState &state);
    // Stops the nested run and frees its steps.
    ~run_insertMacro() override;

    void start() override;

private:
    void onNestedEnd(int n);

    const InsertMacroData &m_record;
    StepState &m_state;
    std::unique_ptr<StepList> m_steps; // declared before the run that borrows it
    std::unique_ptr<MacroRun> m_run;
};
