/*
 * Drives the test X server's keyboard by switching its layout with setxkbmap and typing keys
 * through XTest.
 */
#include "keyboard_layout.h"

#include <QProcess>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace testsupport {

bool setKeyboardLayout(const QString &layout)
{
    return QProcess::execute(QStringLiteral("setxkbmap"),
               { QStringLiteral("-display"), qEnvironmentVariable("DISPLAY"), layout })
        == 0;
}

unsigned keycodeOf(unsigned long keysym)
{
    // Each call opens a new connection, so the key map read is the one the server has now; no
    // display gives 0.
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return 0;
    const unsigned code = XKeysymToKeycode(d, keysym);
    XCloseDisplay(d);
    return code;
}

void pressKeysym(unsigned long modifierKeysym, unsigned long keysym)
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return;
    const KeyCode modifier = modifierKeysym ? XKeysymToKeycode(d, modifierKeysym) : 0;
    const KeyCode key = XKeysymToKeycode(d, keysym);
    // The modifier goes down first and up last, around the key. XSync makes the server receive the
    // events before the connection closes.
    if (modifier)
        XTestFakeKeyEvent(d, modifier, True, 0);
    XTestFakeKeyEvent(d, key, True, 0);
    XTestFakeKeyEvent(d, key, False, 0);
    if (modifier)
        XTestFakeKeyEvent(d, modifier, False, 0);
    XSync(d, False);
    XCloseDisplay(d);
}

} // namespace testsupport
