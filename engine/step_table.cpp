// The step kinds the runner knows: one line per kind (how to add one: step_factory.h).
#include "engine/step_factory.h"

#include "engine/flow_steps.h"
#include "engine/nested_macro_step.h"
#include "engine/playback_step.h"

namespace {

const StepKindEntry kStepKinds[] = {
    { ActionKind::stop, &makeStep<run_stop, StopData> },
    { ActionKind::randomStop, &makeStep<run_randomStop, RandomStopData> },
    { ActionKind::mousePlayback, &makeStep<run_mousePlayback, MousePlaybackData> },
    { ActionKind::insertMacro, &makeStep<run_insertMacro, InsertMacroData> },
    { ActionKind::cycle, &makeStep<run_cycle, CycleData> },
    { ActionKind::jumpIndex, &makeStep<run_jumpIndex, JumpIndexData> },
    { ActionKind::IfjumpIndex, &makeStep<run_IfjumpIndex, IfjumpIndexData> },
    { ActionKind::stopMacro, &makeStep<run_stopMacro, StopMacroData> },
};

} // namespace

StepTable stepTable()
{
    return { kStepKinds, std::size(kStepKinds) };
}
