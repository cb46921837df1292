#include "platform/x11_hot_keys.h"

#include "platform/qt_keysym.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QX11Info>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcHotKeys, "plenvo.platform.hotkeys", QtInfoMsg)

namespace platform {

namespace {

xcb_connection_t *connection()
{
    return QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr;
}

std::uint16_t xModifiers(Qt::KeyboardModifiers modifiers)
{
    std::uint16_t m = 0;
    if (modifiers & Qt::ShiftModifier)
        m |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        m |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        m |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        m |= XCB_MOD_MASK_4;
    return m;
}

} // namespace

X11HotKeys::X11HotKeys()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeys::~X11HotKeys()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (connected()) {
        for (const QVector<Grab> &grabs : qAsConst(m_grabs))
            for (const Grab &g : grabs)
                ungrab(g);
        xcb_flush(connection());
    }
}

bool X11HotKeys::connected() const
{
    return connection() != nullptr;
}

void X11HotKeys::loadKeyboard()
{
    m_keyboardLoaded = true;
    xcb_connection_t *c = connection();
    const xcb_setup_t *setup = xcb_get_setup(c);
    m_minKeycode = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;

    m_keysyms.clear();
    m_keysymsPerKeycode = 0;
    xcb_get_keyboard_mapping_reply_t *map
        = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, m_minKeycode, count), nullptr);
    if (map) {
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        m_keysyms = QVector<std::uint32_t>(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
        m_keysymsPerKeycode = map->keysyms_per_keycode;
        std::free(map);
    }

    // NumLock sits on whichever modifier the server's map puts it.
    m_numLockMask = 0;
    const QVector<std::uint8_t> numLock = keycodesFor(XK_Num_Lock);
    xcb_get_modifier_mapping_reply_t *mods
        = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (mods) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mods);
        for (int mod = 0; mod < 8; ++mod)
            for (int i = 0; i < mods->keycodes_per_modifier; ++i)
                if (numLock.contains(codes[mod * mods->keycodes_per_modifier + i]))
                    m_numLockMask |= std::uint16_t(1u << mod);
        std::free(mods);
    }
}

QVector<std::uint8_t> X11HotKeys::keycodesFor(unsigned long keysym) const
{
    QVector<std::uint8_t> codes;
    if (m_keysymsPerKeycode <= 0 || keysym == 0)
        return codes;
    // The first group's two levels: the key itself and the key with Shift ("!" is on "1").
    const int levels = qMin(m_keysymsPerKeycode, 2);
    for (int i = 0; i * m_keysymsPerKeycode < m_keysyms.size(); ++i) {
        for (int level = 0; level < levels; ++level) {
            if (m_keysyms[i * m_keysymsPerKeycode + level] == keysym) {
                const std::uint8_t code = std::uint8_t(m_minKeycode + i);
                if (code != 0 && !codes.contains(code))
                    codes.append(code);
                break;
            }
        }
    }
    return codes;
}

QVector<std::uint16_t> X11HotKeys::withLocks(std::uint16_t modifiers) const
{
    QVector<std::uint16_t> all;
    const std::uint16_t lock = XCB_MOD_MASK_LOCK;
    for (std::uint16_t locks : { std::uint16_t(0), lock, m_numLockMask, std::uint16_t(lock | m_numLockMask) })
        if (!all.contains(modifiers | locks)) // no NumLock modifier on this server
            all.append(modifiers | locks);
    return all;
}

bool X11HotKeys::grab(const Grab &g)
{
    xcb_connection_t *c = connection();
    const xcb_window_t root = QX11Info::appRootWindow();
    QVector<std::uint16_t> done;
    bool ok = true;
    for (std::uint16_t mods : withLocks(g.modifiers)) {
        // A checked request: the error comes back here instead of to a handler that would
        // end the program (another client holding the combination gives BadAccess).
        xcb_generic_error_t *error = xcb_request_check(
            c, xcb_grab_key_checked(c, 0, root, mods, g.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
            qCWarning(lcHotKeys) << "key grab refused: keycode" << g.keycode << "modifiers" << mods
                                 << "X error" << error->error_code;
            std::free(error);
            ok = false;
            break;
        }
        done.append(mods);
    }
    if (!ok) {
        for (std::uint16_t mods : qAsConst(done))
            xcb_ungrab_key(c, g.keycode, root, mods);
        xcb_flush(c);
    }
    return ok;
}

void X11HotKeys::ungrab(const Grab &g)
{
    xcb_connection_t *c = connection();
    const xcb_window_t root = QX11Info::appRootWindow();
    for (std::uint16_t mods : withLocks(g.modifiers))
        xcb_ungrab_key(c, g.keycode, root, mods);
}

HotKeys::Result X11HotKeys::registerKey(int id, Qt::KeyboardModifiers modifiers, int qtKey)
{
    unregisterKey(id);
    if (!connected())
        return Result::Unavailable;
    if (!m_keyboardLoaded)
        loadKeyboard();

    const std::uint16_t mods = xModifiers(modifiers);
    QVector<std::uint8_t> codes;
    for (unsigned long keysym : keysymsForQtKey(qtKey))
        for (std::uint8_t code : keycodesFor(keysym))
            if (!codes.contains(code))
                codes.append(code);
    if (codes.isEmpty()) {
        qCInfo(lcHotKeys) << "hot key" << id << "has no key to grab: Qt key" << Qt::hex << qtKey;
        return Result::NoKey;
    }

    QVector<Grab> grabs;
    bool duplicate = false;
    for (std::uint8_t code : qAsConst(codes)) {
        if (idFor(code, mods) >= 0) {
            duplicate = true; // an earlier registration keeps it
            continue;
        }
        const Grab g { code, mods };
        if (!grab(g)) {
            for (const Grab &held : qAsConst(grabs))
                ungrab(held);
            xcb_flush(connection());
            return Result::Refused;
        }
        grabs.append(g);
    }
    if (grabs.isEmpty()) {
        qCInfo(lcHotKeys) << "hot key" << id << "is already held by another hot key of ours";
        return duplicate ? Result::Duplicate : Result::NoKey;
    }
    m_grabs.insert(id, grabs);
    xcb_flush(connection());
    return Result::Ok;
}

void X11HotKeys::unregisterKey(int id)
{
    const QVector<Grab> grabs = m_grabs.take(id);
    if (grabs.isEmpty() || !connected())
        return;
    for (const Grab &g : grabs)
        ungrab(g);
    xcb_flush(connection());
}

int X11HotKeys::idFor(std::uint8_t keycode, std::uint16_t state) const
{
    for (auto it = m_grabs.constBegin(); it != m_grabs.constEnd(); ++it)
        for (const Grab &g : it.value())
            if (g.keycode == keycode && g.modifiers == state)
                return it.key();
    return -1;
}

bool X11HotKeys::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t" || m_grabs.isEmpty())
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    const std::uint8_t type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY) {
        m_keyboardLoaded = false; // later registrations read the new map
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    if (key->event != QX11Info::appRootWindow())
        return false;
    // Only the core modifiers count; CapsLock, NumLock and the keyboard group do not.
    const std::uint16_t state = key->state & 0xff & ~(XCB_MOD_MASK_LOCK | m_numLockMask);
    const int id = idFor(key->detail, state);
    if (id < 0)
        return false;
    if (type == XCB_KEY_PRESS) {
        // Queued, so a handler that opens a modal dialog does not run inside Qt's event
        // dispatch of this key.
        QMetaObject::invokeMethod(
            this, [this, id] { emit activated(id); }, Qt::QueuedConnection);
    }
    return true;
}

} // namespace platform
