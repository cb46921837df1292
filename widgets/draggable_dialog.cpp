/*
 * Forwards mouse press, move and release to a WindowDrag member. From construction on, every show
 * of the dialog goes through the centred placement of dialog_placement.
 */
#include "widgets/draggable_dialog.h"

#include "widgets/button_defaults.h"
#include "widgets/dialog_placement.h"

#include <QShowEvent>

DraggableDialog::DraggableDialog(QWidget *parent)
    : QDialog(parent)
{
    desktop::placeOnShow(this);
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
    // Auto-default is cleared before the base show handling runs.
    QDialog::showEvent(e);
}
