#pragma once

#include <QPoint>
#include <QtGlobal>

#include <optional>

namespace platform {

// Makes a hidden top-level window (its native id) map as a normal window the next time it is
// shown. A window minimised once keeps "start iconic" in its WM_HINTS even after the window
// manager brought it back, and a window manager would map it iconic again. GUI thread only;
// nothing happens off X11.
void startWindowNormal(quintptr window);

// Makes the program's next activation request count as the user's latest action. Requests carry
// the time of the last input the toolkit saw; one asked for without fresh input of its own (a
// later start of the program, the end of an activity) would lose to whatever window took the
// focus since. Nothing happens off X11.
void takeUserTime();

// Where the X server has a window's top-left corner, in root coordinates; none off X11 or when
// it cannot say. The toolkit's own idea can lag behind: it never learns of a move a window
// manager did not report.
std::optional<QPoint> windowOrigin(quintptr window);

} // namespace platform
