/*
 * Runs another macro file as one step: it copies the parent's run settings one level deeper, reads
 * the file and drives a nested MacroRun on the same thread. The nested run's end code becomes this
 * step's result and decides which signal moves the parent on.
 */
#include "engine/nested_macro_step.h"

#include "engine/engine_log.h"
#include "engine/macro_file.h"
#include "engine/macro_run.h"

run_insertMacro::run_insertMacro(const InsertMacroData &record, StepState &state)
    : m_record(record)
    , m_state(state)
{
}

run_insertMacro::~run_insertMacro() = default;

void run_insertMacro::start()
{
    RunSettings settings = m_state.run;
    // The copy carries the parent's onStep callback and first-step delay into the nested run. For
    // example, a parent at depth 32 gives 33, which is more than kMaxNestingDepth, so the step
    // fails without reading the file.
    settings.depth += 1;
    if (settings.depth > kMaxNestingDepth) {
        qCWarning(lcEngine) << "macro" << m_record.path << "is nested more than" << kMaxNestingDepth
                            << "deep; the step fails";
        finishSoon(false);
        return;
    }
    MacroReadResult file = readMacroSteps(m_record.path);
    if (file.status != MacroFileStatus::ok) {
        qCWarning(lcEngine) << "cannot run macro" << m_record.path << "inside another:"
                            << (file.status == MacroFileStatus::cannotOpen ? QStringLiteral("cannot open it")
                                                                           : file.error);
        finishSoon(false);
        return;
    }
    // The steps go to the heap before the run is built, because MacroRun keeps only a pointer to
    // them.
    m_steps = std::make_unique<StepList>(std::move(file.steps));
    m_run = std::make_unique<MacroRun>(m_steps.get(), std::move(settings));
    connect(
        m_run.get(), &MacroRun::workEndSignalse, this, &run_insertMacro::onNestedEnd, Qt::DirectConnection);
    m_run->start();
}

void run_insertMacro::onNestedEnd(int n)
{
    // The nested run is still on the stack here: it is freed with this object, later.
    reportWork(n == 0 || n == 1);
    // An end of 1 is passed on as this step's own end, so the parent run ends too. Ends 0, 2 and 3
    // continue the parent through delayedSignalse; 2 and 3 report failure.
    if (n == 1)
        emit workEndSignalse(1);
    else
        emit delayedSignalse();
}
