#pragma once

#include "platform/input.h"

#include <QList>
#include <QPoint>

class QObject;
class RecordingCapture;

namespace testsupport {

// One piece of mouse input a test synthesizes through the platform's input (XTest).
struct InputStep
{
    enum Kind { Move, Press, Release, Wheel, HWheel } kind;
    QPoint pos;
    platform::MouseButton button = platform::MouseButton::Left;
    int delta = 0;
};

InputStep moveTo(int x, int y);
InputStep down(platform::MouseButton b = platform::MouseButton::Left);
InputStep up(platform::MouseButton b = platform::MouseButton::Left);
InputStep notch(int delta);
InputStep sideways(int delta);

void inject(const InputStep &step);

// Hands what GlobalMouseEvent relays to the capture, as the recording page does, for as long
// as context lives.
void feedCapture(RecordingCapture *capture, QObject *context);

} // namespace testsupport
