#pragma once

#include "engine/action_records.h"

#include <QPoint>
#include <QString>

namespace testsupport {

// A left-button step at a screen point, moving there first: action 0 click, 2 press only
// (held until released or the run ends).
MacroDialogNode clickStep(QPoint at, quint8 action = 0);
// Writes a macro file named after its file; false when it could not be written.
bool writeMacroFile(const QString &path, const StepList &steps);

} // namespace testsupport
