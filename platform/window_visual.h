#pragma once

#include <QString>

// Whether the toolkit can paint windows on the display at all. Qt's X11 plugin takes the visual
// it derives from the screen's default one (or the one named by -visual): on an 8-bit display,
// even one that also offers deeper TrueColor visuals, its raster paint device has no engine and
// every painted window fails or crashes.
namespace platform {

// Why windows cannot be painted here, as a person reads it ("cannot draw windows on this
// display: its visual is 8-bit PseudoColor, and they need a TrueColor visual of 15 bits or
// more"), or empty when they can, or the platform is not X11. Needs the QGuiApplication; makes
// an opaque and a translucent window the way widgets do, never shows them.
QString undrawableDisplay();

// On a display whose windows cannot be painted, prints "<program>: <why>" as one line to
// standard error and returns true: the caller ends before it shows or writes anything.
bool refuseUndrawableDisplay(const char *program);

} // namespace platform
