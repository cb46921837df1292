#pragma once

class QWidget;

// The point and area pickers show the desktop as grabbed when they open and lay their cover over
// it at this opacity. Qt blends the cover itself: window opacity would need a compositing
// manager, without which the cover hides the desktop.
constexpr double kPickerVeilOpacity = 0.3;

// Draws cover (and its children) at kPickerVeilOpacity over what its parent paints.
void veilPickerCover(QWidget *cover);
