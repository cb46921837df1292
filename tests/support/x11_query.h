#pragma once

// What the X server itself says is held down, independent of what our layer believes.
namespace testsupport {

// Bits of buttons 1-5 that are down (1 left, 2 middle, 4 right, 8/16 wheel).
unsigned serverButtonMask();
bool serverKeyDown(unsigned long keysym);
// Does the server's keyboard map put keysym on any keycode? Asked on a fresh connection, whose
// copy of the map cannot be stale.
bool serverMapsKeysym(unsigned long keysym);

} // namespace testsupport
