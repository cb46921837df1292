#pragma once

#include "engine/action_records.h"

#include <QImage>
#include <QPoint>
#include <QString>

namespace testsupport {

// A left-button step at a screen point, moving there first: action 0 click, 2 press only
// (held until released or the run ends).
MacroDialogNode clickStep(QPoint at, quint8 action = 0);
// A text step that looks once, 10 ms after its start, for the text anywhere on the screen
// (similarity 100) and left-clicks the middle of it when found.
MacroDialogNode textClickStep(const QString &text);
// The same for a picture (similarity 90), clicking the middle of the place found.
MacroDialogNode pictureClickStep(const QImage &picture);
// Writes a macro file named after its file; false when it could not be written.
bool writeMacroFile(const QString &path, const StepList &steps);

} // namespace testsupport
