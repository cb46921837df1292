#include "platform/x11_input.h"

#include "platform/vk_keysym.h"
#include "platform/x11_display.h"

#include <QLoggingCategory>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcInput, "plenvo.platform.input", QtInfoMsg)

namespace platform {

namespace {

// A short-lived connection for releasing at stop or exit, when the calling thread's own
// connection may already be gone.
struct OwnDisplay
{
    Display *dpy = XOpenDisplay(nullptr);
    ~OwnDisplay()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
};

} // namespace

X11Input::~X11Input()
{
    releaseAll();
}

unsigned X11Input::xButton(MouseButton button)
{
    switch (button) {
    case MouseButton::Left: return 1;
    case MouseButton::Middle: return 2;
    case MouseButton::Right: return 3;
    case MouseButton::X1: return 8;
    case MouseButton::X2: return 9;
    }
    return 1;
}

bool X11Input::moveTo(QPoint pos)
{
    Display *dpy = threadDisplay();
    if (!dpy)
        return false;
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), pos.x(), pos.y(), CurrentTime);
    XSync(dpy, False);
    return true;
}

bool X11Input::button(MouseButton b, bool down)
{
    Display *dpy = threadDisplay();
    if (!dpy)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (down)
            m_buttons.insert(int(b));
        else
            m_buttons.remove(int(b));
    }
    XTestFakeButtonEvent(dpy, xButton(b), down ? True : False, CurrentTime);
    XSync(dpy, False);
    return true;
}

bool X11Input::press(MouseButton b)
{
    return button(b, true);
}

bool X11Input::release(MouseButton b)
{
    return button(b, false);
}

bool X11Input::wheel(int delta, bool horizontal)
{
    Display *dpy = threadDisplay();
    if (!dpy)
        return false;
    if (delta == 0)
        return true;
    int notches = int(std::lround(std::abs(delta) / 120.0));
    if (notches == 0)
        notches = 1;
    // X buttons 4/5 turn up/down, 6/7 left/right.
    const unsigned xb = horizontal ? (delta > 0 ? 7 : 6) : (delta > 0 ? 4 : 5);
    for (int i = 0; i < notches; ++i) {
        XTestFakeButtonEvent(dpy, xb, True, CurrentTime);
        XTestFakeButtonEvent(dpy, xb, False, CurrentTime);
    }
    XSync(dpy, False);
    return true;
}

unsigned X11Input::keycodeFor(Display *dpy, int vk)
{
    const KeySym sym = keysymForVirtualKey(vk);
    if (sym == 0)
        return 0;
    if (KeyCode code = XKeysymToKeycode(dpy, sym))
        return code;

    // The keyboard map has no key for it (F13-F24 under Xvfb, media keys): bind the keysym to
    // a keycode that has nothing on it, once, and keep it for later presses.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_remapped.contains(sym))
        return m_remapped.value(sym);
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(dpy, &minCode, &maxCode);
    KeySym *map = XGetKeyboardMapping(dpy, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    if (!map)
        return 0;
    unsigned spare = 0;
    for (int code = maxCode; code >= minCode && !spare; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
        if (empty && !m_remapped.values().contains(unsigned(code)))
            spare = unsigned(code);
    }
    XFree(map);
    if (!spare) {
        qCWarning(lcInput) << "no spare keycode for virtual key" << vk;
        return 0;
    }
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(dpy, int(spare), 2, syms, 1);
    XSync(dpy, False);
    m_remapped.insert(sym, spare);
    return spare;
}

bool X11Input::keyDown(int vk)
{
    Display *dpy = threadDisplay();
    if (!dpy)
        return false;
    const unsigned code = keycodeFor(dpy, vk);
    if (!code) {
        qCWarning(lcInput) << "no key for virtual key" << vk;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_keys.insert(vk, code);
    }
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XSync(dpy, False);
    return true;
}

bool X11Input::keyUp(int vk)
{
    Display *dpy = threadDisplay();
    if (!dpy)
        return false;
    unsigned code = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        code = m_keys.take(vk);
    }
    if (!code)
        code = keycodeFor(dpy, vk);
    if (!code)
        return false;
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
    return true;
}

QPoint X11Input::cursorPos()
{
    Display *dpy = threadDisplay();
    if (!dpy)
        return QPoint();
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return QPoint(rx, ry);
}

QSize X11Input::screenSize()
{
    Display *dpy = threadDisplay();
    if (!dpy)
        return QSize();
    return QSize(DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy)));
}

void X11Input::releaseAll()
{
    QSet<int> buttons;
    QHash<int, unsigned> keys;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        buttons.swap(m_buttons);
        keys.swap(m_keys);
    }
    if (buttons.isEmpty() && keys.isEmpty())
        return;
    OwnDisplay own;
    if (!own.dpy)
        return;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        XTestFakeKeyEvent(own.dpy, it.value(), False, CurrentTime);
    for (int b : qAsConst(buttons))
        XTestFakeButtonEvent(own.dpy, xButton(MouseButton(b)), False, CurrentTime);
    XSync(own.dpy, False);
}

bool X11Input::isHeld(MouseButton button) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buttons.contains(int(button));
}

bool X11Input::isKeyHeld(int vk) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keys.contains(vk);
}

} // namespace platform
