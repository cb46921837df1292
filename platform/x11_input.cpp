#include "platform/x11_input.h"

#include "platform/vk_keysym.h"
#include "platform/x11_display.h"

#include <QLoggingCategory>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcInput, "plenvo.platform.input", QtInfoMsg)

namespace platform {

namespace {

// The server's keyboard map (all of it, or one keycode), read afresh: a round trip, never the
// connection's cached copy.
class ServerKeyMap
{
public:
    explicit ServerKeyMap(Display *dpy)
    {
        XDisplayKeycodes(dpy, &m_minCode, &m_maxCode);
        read(dpy, m_minCode, m_maxCode);
    }
    ServerKeyMap(Display *dpy, unsigned keycode) { read(dpy, int(keycode), int(keycode)); }
    ~ServerKeyMap()
    {
        if (m_syms)
            XFree(m_syms);
    }
    ServerKeyMap(const ServerKeyMap &) = delete;
    ServerKeyMap &operator=(const ServerKeyMap &) = delete;

    bool isValid() const { return m_syms != nullptr; }

    KeySym at(int code, int column) const
    {
        if (!m_syms || code < m_minCode || code > m_maxCode || column >= m_perCode)
            return NoSymbol;
        return m_syms[(code - m_minCode) * m_perCode + column];
    }

    // The keycode that carries sym at the lowest column (as XKeysymToKeycode searches), leaving
    // out our own bindings; 0 if none does.
    unsigned keycodeOf(KeySym sym, const QSet<unsigned> &skip) const
    {
        for (int column = 0; column < m_perCode; ++column)
            for (int code = m_minCode; code <= m_maxCode; ++code)
                if (at(code, column) == sym && !skip.contains(unsigned(code)))
                    return unsigned(code);
        return 0;
    }

    // Is the keycode still bound by us to sym (a layout change rewrites every keycode)?
    bool holdsBinding(unsigned keycode, KeySym sym) const { return at(int(keycode), 0) == sym; }

    // The highest keycode with nothing on it that is not one of ours; 0 if there is none.
    unsigned spareKeycode(const QSet<unsigned> &ours) const
    {
        for (int code = m_maxCode; code >= m_minCode; --code) {
            bool empty = !ours.contains(unsigned(code));
            for (int column = 0; column < m_perCode && empty; ++column)
                empty = at(code, column) == NoSymbol;
            if (empty)
                return unsigned(code);
        }
        return 0;
    }

private:
    void read(Display *dpy, int first, int last)
    {
        m_minCode = first;
        m_maxCode = last;
        if (dpy && first > 0 && last >= first)
            m_syms = XGetKeyboardMapping(dpy, KeyCode(first), last - first + 1, &m_perCode);
    }

    int m_minCode = 0;
    int m_maxCode = 0;
    int m_perCode = 0;
    KeySym *m_syms = nullptr;
};

QPoint pointerPosition(Display *dpy)
{
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return QPoint(rx, ry);
}

} // namespace

X11Input::~X11Input()
{
    QList<Holdings> all;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        all = m_held.values();
        m_held.clear();
    }
    releaseAndUnbind(all, true);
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

void X11Input::dropEmptyHoldings()
{
    for (auto it = m_held.begin(); it != m_held.end();)
        it = it->buttons.isEmpty() && it->keys.isEmpty() ? m_held.erase(it) : std::next(it);
}

bool X11Input::moveTo(QPoint pos)
{
    Display *dpy = threadDisplay();
    if (!dpy)
        return false;
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), pos.x(), pos.y(), CurrentTime);
    // The read-back is also the round trip that has the motion reach the server.
    const QPoint reached = pointerPosition(dpy);
    if (reached == pos)
        return true;
    // Off the desktop the pointer stops at its edge, as a mouse does.
    const QSize root = currentRootSize(dpy);
    if (root.isEmpty())
        return true;
    const QPoint onDesktop(
        std::clamp(pos.x(), 0, root.width() - 1), std::clamp(pos.y(), 0, root.height() - 1));
    if (reached == onDesktop)
        return true;
    // Monitors that are X screens of their own joined by Xinerama: the server keeps a fake motion
    // on the monitor the pointer is on. A warp crosses over; the motion sent again from there
    // is a device's, as every listener to input sees one.
    XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, onDesktop.x(), onDesktop.y());
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), onDesktop.x(), onDesktop.y(), CurrentTime);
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
        if (down) {
            m_held[currentInputOwner()].buttons.insert(int(b));
        } else {
            // The server has one state per button: released for one owner is released for all.
            for (Holdings &h : m_held)
                h.buttons.remove(int(b));
            dropEmptyHoldings();
        }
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
    // X buttons 4/5 turn up/down, 6/7 left/right.
    const unsigned xb = horizontal ? (delta > 0 ? 7 : 6) : (delta > 0 ? 4 : 5);
    constexpr int kSlice = 10;
    for (int left = wheelNotches(delta); left > 0; left -= kSlice) {
        if (QThread::currentThread()->isInterruptionRequested())
            return false;
        for (int i = 0; i < std::min(left, kSlice); ++i) {
            XTestFakeButtonEvent(dpy, xb, True, CurrentTime);
            XTestFakeButtonEvent(dpy, xb, False, CurrentTime);
        }
        XSync(dpy, False);
    }
    return true;
}

unsigned X11Input::keycodeFor(Display *dpy, int vk)
{
    const KeySym sym = keysymForVirtualKey(vk);
    if (sym == 0)
        return 0;
    // The server's map as it is now. This connection's own copy is refreshed only when it reads
    // the map's change events, so after a layout change it may still name the old keys.
    const ServerKeyMap map(dpy);
    if (!map.isValid())
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto bound = m_remapped.find(sym);
    if (bound != m_remapped.end() && !map.holdsBinding(bound->keycode, sym)) {
        // A layout change replaced the map: the keycode is no longer ours to press or undo.
        m_remapped.erase(bound);
    }
    QSet<unsigned> ours;
    for (const Binding &b : qAsConst(m_remapped))
        ours.insert(b.keycode);
    // The layout's own key comes first (it may have gained one since we bound ours).
    if (const unsigned code = map.keycodeOf(sym, ours))
        return code;
    const auto kept = m_remapped.find(sym);
    if (kept != m_remapped.end()) {
        kept->lastUse = Clock::now();
        return kept->keycode;
    }

    // The keyboard map has no key for it (F13-F24 under Xvfb, media keys, Latin letters under a
    // Cyrillic layout): bind the keysym to a keycode that has nothing on it, and keep it for
    // later presses.
    const unsigned spare = map.spareKeycode(ours);
    if (!spare) {
        qCWarning(lcInput) << "no spare keycode for virtual key" << vk;
        return 0;
    }
    // Both cases, so that Shift gives the capital as on a keyboard that has the key.
    KeySym lower = sym, upper = sym;
    XConvertCase(sym, &lower, &upper);
    KeySym syms[2] = { sym, upper };
    XChangeKeyboardMapping(dpy, int(spare), 2, syms, 1);
    // Every client is sent the map's change before any key event that follows it, and decodes
    // with the server's map as it is when it reads that change: the press must come only once
    // the server holds the binding, and the binding must outlive the press (kBindingSettleMs).
    if (!ServerKeyMap(dpy, spare).holdsBinding(spare, sym)) {
        qCWarning(lcInput) << "the X server did not take the binding of virtual key" << vk << "to keycode"
                           << spare;
        return 0;
    }
    m_remapped.insert(sym, Binding { spare, Clock::now() });
    return spare;
}

void X11Input::prepareKey(int vk)
{
    if (Display *dpy = threadDisplay())
        keycodeFor(dpy, vk);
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
        m_held[currentInputOwner()].keys.insert(vk, code);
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
        for (Holdings &h : m_held) {
            const unsigned held = h.keys.take(vk);
            code = held ? held : code;
        }
        dropEmptyHoldings();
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
    return pointerPosition(dpy);
}

QSize X11Input::screenSize()
{
    Display *dpy = threadDisplay();
    if (!dpy)
        return QSize();
    return currentRootSize(dpy);
}

void X11Input::releaseOwned(InputOwner owner)
{
    QList<Holdings> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        released.append(m_held.take(owner));
    }
    releaseAndUnbind(released, false);
}

void X11Input::releaseAll()
{
    QList<Holdings> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        released = m_held.values();
        m_held.clear();
    }
    releaseAndUnbind(released, false);
}

void X11Input::releaseAndUnbind(const QList<Holdings> &released, bool everyBinding)
{
    QSet<unsigned> keycodes;
    QSet<int> buttons;
    QList<QPair<unsigned, KeySym>> unbind; // keycode, the keysym we bound to it
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QSet<unsigned> stillHeldKeys;
        QSet<int> stillHeldButtons;
        for (const Holdings &h : qAsConst(m_held)) {
            stillHeldButtons += h.buttons;
            for (unsigned code : h.keys)
                stillHeldKeys.insert(code);
        }
        for (const Holdings &h : released) {
            for (unsigned code : h.keys)
                if (!stillHeldKeys.contains(code))
                    keycodes.insert(code);
            for (int b : h.buttons)
                if (!stillHeldButtons.contains(b))
                    buttons.insert(b);
        }
        const Clock::time_point settled = Clock::now() - std::chrono::milliseconds(kBindingSettleMs);
        for (auto it = m_remapped.begin(); it != m_remapped.end();) {
            if (!stillHeldKeys.contains(it->keycode) && (everyBinding || it->lastUse <= settled)) {
                unbind.append({ it->keycode, it.key() });
                it = m_remapped.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (keycodes.isEmpty() && buttons.isEmpty() && unbind.isEmpty())
        return;
    const PooledDisplay own;
    if (!own.dpy)
        return;
    for (unsigned code : qAsConst(keycodes))
        XTestFakeKeyEvent(own.dpy, code, False, CurrentTime);
    for (int b : qAsConst(buttons))
        XTestFakeButtonEvent(own.dpy, xButton(MouseButton(b)), False, CurrentTime);
    // Gives each spare keycode back its empty map (it had nothing on it when we took it), unless
    // a layout change has since given it a key of the layout's.
    KeySym none = NoSymbol;
    for (const auto &binding : qAsConst(unbind))
        if (ServerKeyMap(own.dpy, binding.first).holdsBinding(binding.first, binding.second))
            XChangeKeyboardMapping(own.dpy, int(binding.first), 1, &none, 1);
    XSync(own.dpy, False);
}

bool X11Input::isHeld(MouseButton button) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_held.cbegin(), m_held.cend(),
        [button](const Holdings &h) { return h.buttons.contains(int(button)); });
}

bool X11Input::isKeyHeld(int vk) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(
        m_held.cbegin(), m_held.cend(), [vk](const Holdings &h) { return h.keys.contains(vk); });
}

} // namespace platform
