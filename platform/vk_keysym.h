#pragma once

namespace platform {

// Windows virtual-key code -> X keysym of the same physical key; 0 when the key has none.
unsigned long keysymForVirtualKey(int vk);

} // namespace platform
