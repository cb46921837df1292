#pragma once

#include <QPoint>
#include <QSize>

#include <memory>

namespace platform {

// Buttons as the engine names them; the X11 backend maps them to X buttons 1-3 and 8/9.
enum class MouseButton { Left, Right, Middle, X1, X2 };

// Synthesized mouse and keyboard input. Keys are Windows virtual-key codes, because that is
// what macro files and settings store. Every call may come from any thread.
class Input
{
public:
    virtual ~Input() = default;

    // Absolute screen position in pixels.
    virtual bool moveTo(QPoint pos) = 0;
    virtual bool press(MouseButton button) = 0;
    virtual bool release(MouseButton button) = 0;
    // delta in Windows units: 120 per notch, positive = up (vertical) or right (horizontal).
    // A delta that is not a multiple of 120 turns round(delta / 120) notches.
    virtual bool wheel(int delta, bool horizontal = false) = 0;
    virtual bool keyDown(int vk) = 0;
    virtual bool keyUp(int vk) = 0;

    virtual QPoint cursorPos() = 0;
    virtual QSize screenSize() = 0;

    // Releases every button and key this process pressed and has not released yet.
    virtual void releaseAll() = 0;
    // Is the button or key held down by us?
    virtual bool isHeld(MouseButton button) const = 0;
    virtual bool isKeyHeld(int vk) const = 0;

    // Convenience built on the calls above.
    bool click(MouseButton button);
    bool keyTap(int vk);
};

// The process-wide instance: the X11 backend unless a test installed another one.
Input &input();
// Installs a replacement (tests); nullptr returns to the default backend. Returns the old one.
std::unique_ptr<Input> setInput(std::unique_ptr<Input> replacement);

} // namespace platform
