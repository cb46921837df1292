// The step kinds the runner knows: one line per kind (how to add one: step_factory.h).
#include "engine/step_factory.h"

#include "engine/flow_steps.h"
#include "engine/input_steps.h"
#include "engine/nested_macro_step.h"
#include "engine/playback_step.h"
#include "engine/recognition_steps.h"
#include "engine/system_steps.h"

namespace {

// Each line pairs a kind with the makeStep instance that builds that kind's runner from its record
// type. The lines follow the kind numbers the headers give: exe, web, file and computer sit at
// positions 18 to 21, which are kinds 18 to 21 in system_steps.h.
const StepKindEntry kStepKinds[] = {
    { ActionKind::mouseMove, &makeStep<run_mouseMove, MouseMoveData> },
    { ActionKind::mouseClick, &makeStep<run_mouseClick, MouseClickData> },
    { ActionKind::mouseRoller, &makeStep<run_mouseRoller, MouseRollerData> },
    { ActionKind::keysetclide, &makeStep<run_keysetclide, KeysetClideData> },
    { ActionKind::keysetInput, &makeStep<run_keysetInput, KeysetInputData> },
    { ActionKind::keysetKey, &makeStep<run_keysetKey, KeysetKeyData> },
    { ActionKind::findPicture, &makeStep<run_findPicture, FindPictureData> },
    { ActionKind::findColor, &makeStep<run_findColor, FindColorData> },
    { ActionKind::language, &makeStep<run_language, LanguageData> },
    { ActionKind::matchColor, &makeStep<run_matchColor, MatchColorData> },
    { ActionKind::stop, &makeStep<run_stop, StopData> },
    { ActionKind::randomStop, &makeStep<run_randomStop, RandomStopData> },
    { ActionKind::mousePlayback, &makeStep<run_mousePlayback, MousePlaybackData> },
    { ActionKind::insertMacro, &makeStep<run_insertMacro, InsertMacroData> },
    { ActionKind::cycle, &makeStep<run_cycle, CycleData> },
    { ActionKind::jumpIndex, &makeStep<run_jumpIndex, JumpIndexData> },
    { ActionKind::IfjumpIndex, &makeStep<run_IfjumpIndex, IfjumpIndexData> },
    { ActionKind::stopMacro, &makeStep<run_stopMacro, StopMacroData> },
    { ActionKind::exe, &makeStep<run_exe, ExeData> },
    { ActionKind::web, &makeStep<run_web, WebData> },
    { ActionKind::file, &makeStep<run_file, FileData> },
    { ActionKind::computer, &makeStep<run_computer, ComputerData> },
};

} // namespace

// Hands out the whole table. The array has static storage, so what is returned stays valid for the
// life of the program.
StepTable stepTable()
{
    // std::size counts the entries at compile time, so adding or removing a line in kStepKinds
    // changes the count with no other edit.
    return { kStepKinds, std::size(kStepKinds) };
}
