#pragma once

#include "platform/mouse_hook.h"

#include <QList>
#include <QRect>

#include <memory>
#include <optional>

typedef struct _XDisplay Display;

namespace platform {

// The desktop's mouse input through the X server's RECORD extension: a context that records
// the core device events of every client, read on a connection of its own through a socket
// notifier of the GUI thread. Events carry their own root position and server time, and the
// input generated through XTest is seen like a real device's.
class X11MouseHook : public MouseHook
{
public:
    X11MouseHook();
    ~X11MouseHook() override;

    bool install() override;
    bool remove() override;
    bool isInstalled() const override;
    // The server's time, from the timestamp of a property change on a window of our own.
    quint32 currentTime() override;

    // What the hook reports for one core event (type ButtonPress, ButtonRelease or
    // MotionNotify, detail the X button): nothing for the buttons it ignores (6 and 7, the
    // horizontal wheel; 8 and up, the side buttons) and for wheel releases.
    static std::optional<MouseHookEvent> fromCoreEvent(int type, int detail, QPoint root, quint32 time);

    // The desktop position of a pointer event that RECORD reports at `recorded`. Where
    // Xinerama joins X screens (`screens`, in screen order), the server hands RECORD positions
    // that are already the desktop's and still adds the offset of the pointer's screen from
    // the first; a position on none of the screens so moved is kept as it came.
    static QPoint desktopPosition(QPoint recorded, const QList<QRect> &screens);

private:
    class Session;
    std::unique_ptr<Session> m_session;

    Display *m_clockDisplay = nullptr;
    unsigned long m_clockWindow = 0;
};

} // namespace platform
