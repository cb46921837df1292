#include "recorder/global_mouse_event.h"

#include "platform/mouse_hook.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace {

Qt::MouseButton qtButton(platform::MouseButton b)
{
    switch (b) {
    case platform::MouseButton::Left: return Qt::LeftButton;
    case platform::MouseButton::Right: return Qt::RightButton;
    case platform::MouseButton::Middle: return Qt::MiddleButton;
    case platform::MouseButton::X1: return Qt::BackButton;
    case platform::MouseButton::X2: return Qt::ForwardButton;
    }
    return Qt::NoButton;
}

void relay(const platform::MouseHookEvent &e)
{
    GlobalMouseEvent *relay = GlobalMouseEvent::instance();
    const QPointF pos(e.pos);
    if (e.type == platform::MouseHookEvent::Wheel) {
        auto *event = new QWheelEvent(pos, pos, QPoint(), QPoint(0, e.wheelDelta), Qt::MiddleButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        event->setTimestamp(e.time);
        emit relay->wheelEvent(event);
        return;
    }
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    if (e.type != platform::MouseHookEvent::Move) {
        type = e.type == platform::MouseHookEvent::Press ? QEvent::MouseButtonPress
                                                         : QEvent::MouseButtonRelease;
        button = qtButton(e.button);
    }
    // A release names the released button in buttons() too.
    auto *event = new QMouseEvent(type, pos, pos, pos, button, button, Qt::NoModifier);
    event->setTimestamp(e.time);
    emit relay->mouseEvent(event);
}

} // namespace

GlobalMouseEvent *GlobalMouseEvent::instance()
{
    static GlobalMouseEvent relay;
    return &relay;
}

bool GlobalMouseEvent::installHook()
{
    platform::MouseHook &hook = platform::mouseHook();
    if (hook.isInstalled())
        return true;
    hook.setSink(relay);
    return hook.install();
}

bool GlobalMouseEvent::removeHook()
{
    return platform::mouseHook().remove();
}
