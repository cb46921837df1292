#include "widgets/draggable_dialog.h"

#include "widgets/button_defaults.h"
#include "widgets/window_geometry.h"

#include <QShowEvent>

DraggableDialog::DraggableDialog(QWidget *parent)
    : QDialog(parent)
{
}

void DraggableDialog::mousePressEvent(QMouseEvent *e)
{
    m_drag.press(this, e);
}

void DraggableDialog::mouseReleaseEvent(QMouseEvent *)
{
    m_drag.release(this);
}

void DraggableDialog::mouseMoveEvent(QMouseEvent *e)
{
    m_drag.move(this, e);
}

void DraggableDialog::showEvent(QShowEvent *e)
{
    // Owners add buttons after construction, so this runs at every show.
    clearAutoDefault(this);
    // Wherever the owner or Qt put it, the dialog opens wholly on its parent's screen; shows
    // that come from the window system (restoring) leave the user's place alone.
    if (!e->spontaneous())
        desktop::keepOnScreenOf(this, parentWidget());
    QDialog::showEvent(e);
}
