#pragma once

// The dialog of each step kind, for the editor: new, edited and copied steps all open their
// dialog through createActionDialog, so the editor never names a kind.

#include "dialogs/action_dialog.h"

#include <memory>

// The kind's dialog, with no parent (a window of its own), for a macro whose steps `steps`
// shows; nullptr for a kind outside 0..21 or one without a dialog.
std::unique_ptr<ActionDialog> createActionDialog(int kind, const StepListView &steps);
