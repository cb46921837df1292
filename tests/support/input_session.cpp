/*
 * Builds mouse input steps and plays each through the platform input with inject. Builders fill
 * only the fields their kind uses. feedCapture routes the global mouse hook's events into a
 * RecordingCapture.
 */
#include "support/input_session.h"

#include "recorder/global_mouse_event.h"
#include "recorder/recording_capture.h"

#include <QMouseEvent>
#include <QObject>
#include <QWheelEvent>

namespace testsupport {

using platform::MouseButton;

InputStep moveTo(int x, int y)
{
    return { InputStep::Move, { x, y } };
}

InputStep down(MouseButton b)
{
    return { InputStep::Press, {}, b };
}

InputStep up(MouseButton b)
{
    return { InputStep::Release, {}, b };
}

// Left is passed only to reach delta in aggregate order (kind, pos, button, delta); inject ignores
// the button for wheel steps.
InputStep notch(int delta)
{
    return { InputStep::Wheel, {}, MouseButton::Left, delta };
}

InputStep sideways(int delta)
{
    return { InputStep::HWheel, {}, MouseButton::Left, delta };
}

void inject(const InputStep &s)
{
    platform::Input &in = platform::input();
    switch (s.kind) {
    case InputStep::Move: in.moveTo(s.pos); break;
    case InputStep::Press: in.press(s.button); break;
    case InputStep::Release: in.release(s.button); break;
    case InputStep::Wheel: in.wheel(s.delta); break;
    case InputStep::HWheel: in.wheel(s.delta, true); break;
    }
}

void feedCapture(RecordingCapture *capture, QObject *context)
{
    // context is the receiver, so both connections end when it is destroyed; capture must stay
    // alive until then.
    QObject::connect(GlobalMouseEvent::instance(), &GlobalMouseEvent::mouseEvent, context,
        [capture](QMouseEvent *e) { capture->onHookMouse(e); });
    QObject::connect(GlobalMouseEvent::instance(), &GlobalMouseEvent::wheelEvent, context,
        [capture](QWheelEvent *e) { capture->onHookWheel(e); });
}

} // namespace testsupport
