#include "platform/x11_hot_keys.h"

#include "platform/qt_keysym.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QX11Info>

#include <X11/keysym.h>
#include <xcb/xcb.h>
// The XKB header names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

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
    // Qt's X11 plugin selects XKB's keyboard and map notifications on this connection for its
    // own key map; they pass the native event filters first. On a server with XKB they replace
    // the core MappingNotify, which an XKB client no longer gets for a new layout.
    if (connected()) {
        const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(connection(), &xcb_xkb_id);
        if (xkb && xkb->present)
            m_xkbFirstEvent = xkb->first_event;
    }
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
    xcb_connection_t *c = connection();
    const xcb_setup_t *setup = xcb_get_setup(c);
    m_minKeycode = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;

    m_keysyms.clear();
    m_keysymsPerKeycode = 0;
    m_numLockMask = 0;
    xcb_get_keyboard_mapping_reply_t *map
        = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, m_minKeycode, count), nullptr);
    if (map) {
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        m_keysyms = QVector<std::uint32_t>(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
        m_keysymsPerKeycode = map->keysyms_per_keycode;
        std::free(map);
    }

    // NumLock sits on whichever modifier the server's map puts it.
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
    // A key's two levels (the key itself and with Shift: "!" is on "1") in the first group, and
    // only where the first group has none, in the second (a Cyrillic letter under "us,ru").
    // Grabs do not look at the group, so that key fires whichever layout is active.
    for (int first : { 0, 2 }) {
        const int end = qMin(first + 2, m_keysymsPerKeycode);
        for (int i = 0; i * m_keysymsPerKeycode < m_keysyms.size(); ++i) {
            for (int column = first; column < end; ++column) {
                if (m_keysyms[i * m_keysymsPerKeycode + column] == keysym) {
                    const std::uint8_t code = std::uint8_t(m_minKeycode + i);
                    if (code != 0 && !codes.contains(code))
                        codes.append(code);
                    break;
                }
            }
        }
        if (!codes.isEmpty())
            break;
    }
    return codes;
}

QVector<std::uint16_t> X11HotKeys::withLocks(const Grab &g)
{
    QVector<std::uint16_t> all;
    const std::uint16_t lock = XCB_MOD_MASK_LOCK;
    for (std::uint16_t locks : { std::uint16_t(0), lock, g.numLockMask, std::uint16_t(lock | g.numLockMask) })
        if (!all.contains(g.modifiers | locks)) // no NumLock modifier on this server
            all.append(g.modifiers | locks);
    return all;
}

bool X11HotKeys::grab(const Grab &g)
{
    xcb_connection_t *c = connection();
    const xcb_window_t root = QX11Info::appRootWindow();
    QVector<std::uint16_t> done;
    bool ok = true;
    for (std::uint16_t mods : withLocks(g)) {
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
    for (std::uint16_t mods : withLocks(g))
        xcb_ungrab_key(c, g.keycode, root, mods);
}

HotKeys::Result X11HotKeys::registerKey(int id, Qt::KeyboardModifiers modifiers, int qtKey)
{
    unregisterKey(id);
    if (!connected())
        return Result::Unavailable;
    if (keysymsForQtKey(qtKey).isEmpty()) {
        qCInfo(lcHotKeys) << "hot key" << id << "names no key: Qt key" << Qt::hex << qtKey;
        return Result::NoKey;
    }
    // Read each time: a layout changed a moment ago may not have been announced to us yet.
    loadKeyboard();
    // Kept whatever the result: another layout may have the key, or free it.
    m_registered.append({ id, modifiers, qtKey });
    const Result result = grabKey(id, modifiers, qtKey);
    xcb_flush(connection());
    return result;
}

HotKeys::Result X11HotKeys::grabKey(int id, Qt::KeyboardModifiers modifiers, int qtKey)
{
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
        const Grab g { code, mods, m_numLockMask };
        if (!grab(g)) {
            for (const Grab &held : qAsConst(grabs))
                ungrab(held);
            return Result::Refused;
        }
        grabs.append(g);
    }
    if (grabs.isEmpty()) {
        qCInfo(lcHotKeys) << "hot key" << id << "is already held by another hot key of ours";
        return duplicate ? Result::Duplicate : Result::NoKey;
    }
    m_grabs.insert(id, grabs);
    return Result::Ok;
}

void X11HotKeys::unregisterKey(int id)
{
    for (int i = m_registered.size() - 1; i >= 0; --i)
        if (m_registered[i].id == id)
            m_registered.remove(i);
    const QVector<Grab> grabs = m_grabs.take(id);
    if (grabs.isEmpty() || !connected())
        return;
    for (const Grab &g : grabs)
        ungrab(g);
    xcb_flush(connection());
}

void X11HotKeys::ungrabAll()
{
    for (const QVector<Grab> &grabs : qAsConst(m_grabs))
        for (const Grab &g : grabs)
            ungrab(g);
    m_grabs.clear();
}

void X11HotKeys::reloadKeyboard()
{
    m_reloadQueued = false;
    if (!connected())
        return;
    ungrabAll();
    loadKeyboard();
    for (const Registration &r : qAsConst(m_registered)) {
        const Result result = grabKey(r.id, r.modifiers, r.qtKey);
        if (result != Result::Ok)
            qCWarning(lcHotKeys) << "the keyboard map changed; hot key" << r.id
                                 << "is not grabbed now:" << resultName(result);
    }
    xcb_flush(connection());
    qCInfo(lcHotKeys) << "keyboard map changed:" << m_grabs.size() << "of" << m_registered.size()
                      << "hot keys grabbed again";
}

bool X11HotKeys::isKeyboardChange(const void *xcbEvent) const
{
    const auto *event = static_cast<const xcb_generic_event_t *>(xcbEvent);
    const std::uint8_t type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY)
        return reinterpret_cast<const xcb_mapping_notify_event_t *>(event)->request != XCB_MAPPING_POINTER;
    if (m_xkbFirstEvent == 0 || type != m_xkbFirstEvent)
        return false;
    // Every XKB event has the extension's one event code; the second byte tells them apart.
    const std::uint8_t xkbType = reinterpret_cast<const xcb_xkb_map_notify_event_t *>(event)->xkbType;
    return xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY;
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
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    if (isKeyboardChange(event)) {
        // A new layout comes as several notifications: read the map once they are all in.
        if (!m_registered.isEmpty() && !m_reloadQueued) {
            m_reloadQueued = true;
            QMetaObject::invokeMethod(
                this, [this] { reloadKeyboard(); }, Qt::QueuedConnection);
        }
        return false;
    }
    if (m_grabs.isEmpty())
        return false;
    const std::uint8_t type = event->response_type & ~0x80;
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
