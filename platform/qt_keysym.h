#pragma once

#include <QVector>

namespace platform {

// X keysyms of a Qt key code as a hot key: the named keys of the key-capture edit (Esc, Tab,
// Backspace, Return and Enter, Delete, F1 to F12) and every character key, punctuation
// included ("." is period). Return and Enter both answer to either Enter key. A character gives
// its small letter first, then its capital, each as the legacy keysym where X has one and as
// the Unicode keysym. Empty for 0 and for any other special key, which the capture edit cannot
// name.
QVector<unsigned long> keysymsForQtKey(int qtKey);

} // namespace platform
