#pragma once

#include <QString>

namespace testsupport {

// Sets the keyboard layout of the test's X server ("de", "us,ru"); false when setxkbmap fails.
bool setKeyboardLayout(const QString &layout);
// The keycode that types keysym under the layout in force, read through a fresh connection
// (whose key map is the server's of now); 0 when none does.
unsigned keycodeOf(unsigned long keysym);
// Presses and releases the key that types keysym under the layout in force through XTest, with
// the key that types modifierKeysym held (0: none).
void pressKeysym(unsigned long modifierKeysym, unsigned long keysym);

} // namespace testsupport
