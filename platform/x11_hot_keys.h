#pragma once

#include "platform/hot_keys.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QVector>

#include <cstdint>

namespace platform {

// Passive key grabs on the root window through Qt's own xcb connection, so the presses come
// in through Qt's event loop on the GUI thread. Each combination is grabbed four times (with
// and without CapsLock and NumLock), because X matches modifiers exactly. When the keyboard map
// changes (another layout, xmodmap), every registered combination is grabbed again at the
// keycodes that now type its key; one that could not be grabbed before is tried again then.
class X11HotKeys : public HotKeys, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    X11HotKeys();
    ~X11HotKeys() override;

    Result registerKey(int id, Qt::KeyboardModifiers modifiers, int qtKey) override;
    void unregisterKey(int id) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

private:
    struct Grab
    {
        std::uint8_t keycode;
        std::uint16_t modifiers; // without CapsLock and NumLock
        std::uint16_t numLockMask; // NumLock's modifier when it was grabbed
    };

    struct Registration
    {
        int id;
        Qt::KeyboardModifiers modifiers;
        int qtKey;
    };

    bool connected() const;
    void loadKeyboard();
    bool isKeyboardChange(const void *xcbEvent) const;
    void reloadKeyboard();
    Result grabKey(int id, Qt::KeyboardModifiers modifiers, int qtKey);
    void ungrabAll();
    QVector<std::uint8_t> keycodesFor(unsigned long keysym) const;
    // The grab's modifiers with each combination of CapsLock and NumLock added.
    static QVector<std::uint16_t> withLocks(const Grab &g);
    bool grab(const Grab &g);
    void ungrab(const Grab &g);
    int idFor(std::uint8_t keycode, std::uint16_t state) const;

    QHash<int, QVector<Grab>> m_grabs; // id -> what it holds
    QVector<Registration> m_registered; // in registration order: the first keeps a shared key
    std::uint8_t m_xkbFirstEvent = 0; // 0: no XKB on this server
    bool m_reloadQueued = false;
    std::uint16_t m_numLockMask = 0;
    std::uint8_t m_minKeycode = 0;
    int m_keysymsPerKeycode = 0;
    QVector<std::uint32_t> m_keysyms; // the server's keyboard mapping
};

} // namespace platform
