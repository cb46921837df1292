#pragma once

namespace plenvo {

// The style sheets name the Windows font "黑体" (also known as "SimHei"), which no font here
// answers to; without a substitution Qt falls back to a Latin font and borrows the Chinese
// glyphs from elsewhere, with the wrong metrics. Maps both names to the CJK fonts of this system.
// Call once after the QApplication exists and before the first window is built.
void installFontSubstitutions();

// The images under ":/..." are compiled into the static widgets library, whose resource
// initialiser the linker would drop; registers them. Safe to call more than once.
void registerResources();

} // namespace plenvo
