/*
 * Maps each step kind to a function that builds its dialog. kDialogs holds one creator per kind,
 * and each creator is an instance of make, which picks at compile time whichever constructor the
 * dialog class offers. createActionDialog scans the table and calls the first creator whose kind
 * matches.
 */
#include "dialogs/dialog_factory.h"

#include "dialogs/flow_dialogs.h"
#include "dialogs/keyboard_dialogs.h"
#include "dialogs/mouse_dialogs.h"
#include "dialogs/recognition_dialogs.h"
#include "dialogs/system_dialogs.h"
#include "dialogs/wait_dialogs.h"

#include <type_traits>

namespace {

using DialogCreator = std::unique_ptr<ActionDialog> (*)(const StepListView &steps);

// Kinds whose forms bound step numbers take the view of the steps, or their number.
template <class Dialog> std::unique_ptr<ActionDialog> make(const StepListView &steps)
{
    // Checked in order: a dialog taking the step view gets it, one taking an int gets
    // steps.stepCount(), and any other gets only a parent. Each one gets a nullptr parent, so it
    // is a top-level window. macroDialog_cycle takes the view; macroDialog_IfjumpIndex takes the
    // count.
    if constexpr (std::is_constructible_v<Dialog, const StepListView &, QWidget *>)
        return std::make_unique<Dialog>(steps, nullptr);
    else if constexpr (std::is_constructible_v<Dialog, int, QWidget *>)
        return std::make_unique<Dialog>(steps.stepCount(), nullptr);
    else
        return std::make_unique<Dialog>(nullptr);
}

// Pairs a kind with its creator; plain data, so the table is a constant array.
struct DialogEntry
{
    ActionKind kind;
    DialogCreator create;
};

// One line per kind.
const DialogEntry kDialogs[] = {
    { ActionKind::mouseMove, &make<macroDialog_mouseMove> },
    { ActionKind::mouseClick, &make<macroDialog_mouseClick> },
    { ActionKind::mouseRoller, &make<macroDialog_mouseRoller> },
    { ActionKind::keysetclide, &make<macroDialog_keysetclide> },
    { ActionKind::keysetInput, &make<macroDialog_keysetInput> },
    { ActionKind::keysetKey, &make<macroDialog_keysetKey> },
    { ActionKind::findPicture, &make<macroDialog_findPicture> },
    { ActionKind::findColor, &make<macroDialog_findColor> },
    { ActionKind::language, &make<macroDialog_language> },
    { ActionKind::matchColor, &make<macroDialog_matchColor> },
    { ActionKind::stop, &make<macroDialog_stop> },
    { ActionKind::randomStop, &make<macroDialog_randomStop> },
    { ActionKind::mousePlayback, &make<macroDialog_mousePlayback> },
    { ActionKind::insertMacro, &make<macroDialog_insertMacro> },
    { ActionKind::cycle, &make<macroDialog_cycle> },
    { ActionKind::jumpIndex, &make<macroDialog_jumpIndex> },
    { ActionKind::IfjumpIndex, &make<macroDialog_IfjumpIndex> },
    { ActionKind::stopMacro, &make<macroDialog_stopMacro> },
    { ActionKind::exe, &make<macroDialog_exe> },
    { ActionKind::web, &make<macroDialog_web> },
    { ActionKind::file, &make<macroDialog_file> },
    { ActionKind::computer, &make<macroDialog_computer> },
};

} // namespace

std::unique_ptr<ActionDialog> createActionDialog(int kind, const StepListView &steps)
{
    // A linear search over 22 entries, in which the first entry with a given kind wins. The int is
    // compared with each enum value, so any kind without an entry falls through to nullptr.
    for (const DialogEntry &e : kDialogs)
        if (int(e.kind) == kind)
            return e.create(steps);
    return nullptr;
}
