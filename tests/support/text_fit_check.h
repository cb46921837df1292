#pragma once

#include <QString>

class QWidget;

namespace testsupport {

// Empty when the widget shows its whole text in the font in use, or shows it elided with "…"
// (an ElidingLabel narrower than its text); else what is cut and by how much. Labels, buttons,
// check and radio boxes compare their size hint with their size; spin boxes the widest value
// of their range with the room of their edit field; combos with a read-only line edit whether a
// long name shows its start.
QString textFitProblem(const QWidget *w);

// The same for every visible labelled widget below `root` (root included); one line each.
QString textFitProblems(const QWidget *root);

// With PLENVO_SCREENSHOT_DIR set, saves the window's rectangle of the root window (what the X
// server shows) there as NAME.png.
void keepScreenShot(const QWidget *window, const QString &name);

} // namespace testsupport
