#include "platform/input.h"

#include "platform/instance.h"
#include "platform/x11_input.h"

namespace platform {

namespace {
Instance<Input> &holder()
{
    static Instance<Input> instance([] { return std::make_unique<X11Input>(); });
    return instance;
}
} // namespace

bool Input::click(MouseButton button)
{
    return press(button) && release(button);
}

bool Input::keyTap(int vk)
{
    return keyDown(vk) && keyUp(vk);
}

Input &input()
{
    return holder().get();
}

std::unique_ptr<Input> setInput(std::unique_ptr<Input> replacement)
{
    return holder().replace(std::move(replacement));
}

} // namespace platform
