#pragma once

#include "platform/hot_keys.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QVector>

#include <cstdint>

namespace platform {

// Passive key grabs on the root window through Qt's own xcb connection, so the presses come
// in through Qt's event loop on the GUI thread. Each combination is grabbed four times (with
// and without CapsLock and NumLock), because X matches modifiers exactly.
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
    };

    bool connected() const;
    void loadKeyboard();
    QVector<std::uint8_t> keycodesFor(unsigned long keysym) const;
    // The modifiers with each combination of CapsLock and NumLock added.
    QVector<std::uint16_t> withLocks(std::uint16_t modifiers) const;
    bool grab(const Grab &g);
    void ungrab(const Grab &g);
    int idFor(std::uint8_t keycode, std::uint16_t state) const;

    QHash<int, QVector<Grab>> m_grabs; // id -> what it holds
    std::uint16_t m_numLockMask = 0;
    bool m_keyboardLoaded = false;
    std::uint8_t m_minKeycode = 0;
    int m_keysymsPerKeycode = 0;
    QVector<std::uint32_t> m_keysyms; // the server's keyboard mapping
};

} // namespace platform
