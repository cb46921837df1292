#pragma once

#include "platform/hot_keys.h"

#include <QMap>
#include <QPair>

namespace platform {

// Keeps the registrations it was asked for, with the same first-come rule as the X11 backend,
// and fires a hot key when a test presses it.
class FakeHotKeys : public HotKeys
{
    Q_OBJECT
public:
    using Combination = QPair<int, int>; // Qt modifiers, Qt key

    Result registerKey(int id, Qt::KeyboardModifiers modifiers, int qtKey) override;
    void unregisterKey(int id) override;

    QMap<int, Combination> registered() const { return m_registered; }
    // Presses the combination: activated(id) of whoever holds it. False when nobody does.
    bool press(Qt::KeyboardModifiers modifiers, int qtKey);
    // Registrations of this combination are refused, as if another program held it.
    void holdElsewhere(Qt::KeyboardModifiers modifiers, int qtKey);

private:
    QMap<int, Combination> m_registered;
    QList<Combination> m_heldElsewhere;
};

} // namespace platform
