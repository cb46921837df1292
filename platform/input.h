#pragma once

#include <QPoint>
#include <QSize>

#include <memory>

namespace platform {

// Buttons as the engine names them; the X11 backend maps them to X buttons 1-3 and 8/9.
enum class MouseButton { Left, Right, Middle, X1, X2 };

// Who holds a button or key down: the activity that pressed it (a macro run, a playback, the
// auto-clicker, ...), named by any address that is unique to it while it lives. Every press
// and release is booked for the calling thread's current owner, set with InputOwnerScope;
// a thread without one works for no owner (nullptr). At its end an activity calls
// releaseOwned(itself), which lets go of what it pressed and leaves every other activity's
// holdings down. Threads an activity starts set the owner again (it is per thread).
using InputOwner = const void *;

// The calling thread's current owner.
InputOwner currentInputOwner();

// Makes owner the calling thread's current owner for the scope's life (scopes nest).
class InputOwnerScope
{
public:
    explicit InputOwnerScope(InputOwner owner);
    ~InputOwnerScope();
    InputOwnerScope(const InputOwnerScope &) = delete;
    InputOwnerScope &operator=(const InputOwnerScope &) = delete;

private:
    InputOwner m_previous;
};

// One wheel event turns at most this many notches: a file may ask for any int (2147483647
// would be millions of notches, minutes of input that nothing could interrupt), while a real
// wheel gives a handful per event even when flicked.
constexpr int kMaxWheelNotches = 100;
// The notches of one wheel delta (120 a notch, rounded, at least 1 for a non-zero delta,
// at most kMaxWheelNotches); INT_MIN is fine.
int wheelNotches(int delta);

// Synthesized mouse and keyboard input. Keys are Windows virtual-key codes, because that is
// what macro files and settings store. Every call may come from any thread.
class Input
{
public:
    virtual ~Input() = default;

    // Absolute desktop position in pixels, on any monitor.
    virtual bool moveTo(QPoint pos) = 0;
    virtual bool press(MouseButton button) = 0;
    virtual bool release(MouseButton button) = 0;
    // delta in Windows units: 120 per notch, positive = up (vertical) or right (horizontal).
    // Turns wheelNotches(delta) notches, in short slices; a thread asked to stop
    // (QThread::requestInterruption) stops between slices, and the call returns false.
    virtual bool wheel(int delta, bool horizontal = false) = 0;
    virtual bool keyDown(int vk) = 0;
    virtual bool keyUp(int vk) = 0;
    // Readies a key before the keys held with it go down. The X11 backend binds a key that the
    // keyboard map lacks here: programs rebuild their keyboard state when the map changes, from
    // the server's state at that moment, and would lose modifiers pressed before the change.
    virtual void prepareKey(int vk) { (void)vk; }

    virtual QPoint cursorPos() = 0;
    virtual QSize screenSize() = 0;

    // Releases the buttons and keys that owner pressed and has not released yet. One that
    // another owner holds too stays down (for that owner). The X11 backend also undoes the
    // spare-keycode bindings that are no longer in use (see X11Input).
    virtual void releaseOwned(InputOwner owner) = 0;
    // Releases every button and key this process pressed, for every owner (stop of
    // everything, exit).
    virtual void releaseAll() = 0;
    // Is the button or key held down by us, for any owner?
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
