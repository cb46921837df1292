/*
 * Asks the X server directly which pointer buttons and keys are held down, and whether a keysym is
 * on the keyboard map.
 */
#include "x11_query.h"

#include "platform/x11_display.h"

#include <X11/Xlib.h>

namespace testsupport {

unsigned serverButtonMask()
{
    Display *dpy = platform::threadDisplay();
    if (!dpy)
        return 0;
    Window root = 0, child = 0;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
    unsigned out = 0;
    // Maps Button1Mask through Button5Mask onto bits 1, 2, 4, 8 and 16; left and right held
    // together give 5.
    if (mask & Button1Mask)
        out |= 1;
    if (mask & Button2Mask)
        out |= 2;
    if (mask & Button3Mask)
        out |= 4;
    if (mask & Button4Mask)
        out |= 8;
    if (mask & Button5Mask)
        out |= 16;
    return out;
}

bool serverKeyDown(unsigned long keysym)
{
    Display *dpy = platform::threadDisplay();
    if (!dpy)
        return false;
    char keys[32];
    XQueryKeymap(dpy, keys);
    const KeyCode code = XKeysymToKeycode(dpy, keysym);
    // XQueryKeymap fills 256 bits, one per keycode; for example, keycode 38 is bit 6 of byte 4.
    return code && (keys[code / 8] & (1 << (code % 8)));
}

bool serverMapsKeysym(unsigned long keysym)
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const bool mapped = XKeysymToKeycode(dpy, keysym) != 0;
    XCloseDisplay(dpy);
    return mapped;
}

} // namespace testsupport
