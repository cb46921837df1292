#pragma once

class QWidget;

namespace plenvo {

// Without a compositing manager an X server shows the transparent pixels of a translucent
// window black: the rounded corners and shadow margins of every dialog, the ball's round face,
// the whole screen behind the countdown. While none runs, each translucent top-level window is
// cut to the pixels it paints (alpha of at least one half) after every change of its look; the
// soft shadows, which need blending, are left out. With a compositor nothing is cut.
// Only the programs' own frameless top-level windows are cut: never menus, drop-down lists,
// tooltips or the tray's icon, which the toolkit may make translucent too.
// Call once after the QApplication exists.
void installWindowShapes();

// Whether w is one of the windows cut while no compositor runs.
bool isCutWhenAlone(const QWidget *w);

} // namespace plenvo
