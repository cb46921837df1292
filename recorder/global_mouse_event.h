#pragma once

#include <QObject>

class QMouseEvent;
class QWheelEvent;

// Relays the desktop's mouse input from the platform hook as Qt events. While the hook is
// installed every move, left, right and middle press and release and every vertical wheel
// notch anywhere on the desktop becomes a heap event: the receiver owns it and deletes it.
// Positions are desktop coordinates; each event's timestamp() is when it happened, in ms on
// the hook's clock (platform::MouseHook::currentTime). Nothing is taken from other programs.
class GlobalMouseEvent : public QObject
{
    Q_OBJECT
public:
    static GlobalMouseEvent *instance();

    // True when the hook is (already) installed.
    static bool installHook();
    // Hands on what happened before the call, then removes the hook; true when none is left.
    static bool removeHook();

signals:
    void mouseEvent(QMouseEvent *event);
    void wheelEvent(QWheelEvent *event);

private:
    GlobalMouseEvent() = default;
};
