#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

// Top-level windows as the X server sees them, for tests that drive a program from outside:
// found by title, observed through their map state and geometry, clicked and typed into
// through XTest like a user would.
namespace testsupport {

struct X11Window
{
    unsigned long id = 0;
    QString title;
    qint64 pid = 0; // _NET_WM_PID, 0 when the window does not say
    QRect geometry; // in root coordinates
    bool viewable = false; // mapped (and its parents too)
    bool modal = false; // _NET_WM_STATE_MODAL: a modal dialog of its program
};

// Every child of the root window, in stacking order (bottom first). Under a window manager
// each frame stands for the program's window inside it: that window is listed.
QList<X11Window> topLevelWindows();

// The windows titled exactly title; with pid > 0 only those of that process.
QList<X11Window> findWindows(const QString &title, qint64 pid = 0);

// The first viewable window titled title (of pid when > 0), waiting up to timeoutMs while the
// calling thread's events keep being processed. When none came, the modal boxes that may stand
// in its way are named in a warning.
std::optional<X11Window> waitForWindow(const QString &title, qint64 pid, int timeoutMs);

// The viewable modal windows (of pid when > 0), as title, size and place: "" when none.
QString modalBoxes(qint64 pid);
// Warns, naming them, when modal boxes are up (a wait for `awaited` has run out).
void reportModalBoxes(const QString &awaited, qint64 pid);

// The window's state now; nothing once it is gone.
std::optional<X11Window> windowInfo(unsigned long id);

// Waits until the window is viewable (or not); false when it did not happen in time.
bool waitForViewable(unsigned long id, bool viewable, int timeoutMs);

// Asks the window to close as a window manager's close does (WM_DELETE_WINDOW).
void askToClose(unsigned long window);

// XTest: moves the pointer to a point of the window (window coordinates) and clicks it.
void clickInWindow(const X11Window &window, QPoint pos);
// XTest: presses and releases a key given as a Windows virtual-key code, with modifiers held
// (also virtual-key codes) around it.
void tapKey(int vk, const QList<int> &modifiers = {});

// The window's WM_STATE as its window manager set it (1 normal, 3 iconic, 0 withdrawn); -1
// when it has none (no window manager, or never managed).
int wmState(unsigned long window);
// The window's place in topLevelWindows() (higher is above); -1 when it is not there.
int stackingIndex(unsigned long window);
// The top-level window that holds the keyboard focus (as topLevelWindows() names it); 0 for
// none.
unsigned long focusedTopLevel();
// The root window's _NET_ACTIVE_WINDOW (0 when no window manager says).
unsigned long netActiveWindow();
bool windowManagerRuns();
// Asks the window manager to bring the window to the front as a task bar does when its
// button is clicked (_NET_ACTIVE_WINDOW from a pager).
void activateAsTaskBar(unsigned long window);

// The window's bounding shape as the X server holds it (the whole window when none is set),
// in window coordinates; empty when the window is unknown.
QList<QRect> boundingShape(unsigned long window);

// What the screen shows: the root window's picture.
QImage grabScreen();
QImage grabWindow(const X11Window &window);

// Makes the test process the desktop's tray host (owner of _NET_SYSTEM_TRAY_S<n>), so
// programs find a system tray; the tray goes away with the object.
class TrayHost
{
public:
    TrayHost();
    ~TrayHost();
    bool isValid() const { return m_window != 0; }

private:
    unsigned long m_window = 0;
};

} // namespace testsupport
