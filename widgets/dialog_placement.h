#pragma once

class QWidget;

// How dialogs and the main window come to the front, the same on a bare X server and under any
// window manager: a dialog opens centred over the window it belongs to, the window manager is
// told it belongs there (so it stays above it), and it is raised and given the keyboard focus
// once it is shown.
namespace desktop {

// From its next show on, `dialog` opens over `over`'s window. Without this a dialog belongs to
// its parent's window, and a dialog without a parent to the window that is active when it opens.
void openOver(QWidget *dialog, QWidget *over);

// Every later show of `dialog` places it as above; DraggableDialog does this for itself.
void placeOnShow(QWidget *dialog);

// Raises the window and asks for the keyboard focus.
void bringForward(QWidget *window);

// Brings a top-level window back as it was before it was minimised or hidden: shown normal (not
// iconic, also where the window system kept an iconic start for it), raised and active.
void restoreWindow(QWidget *window);

} // namespace desktop
