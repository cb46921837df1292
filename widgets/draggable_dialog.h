#pragma once

#include "widgets/window_drag.h"

#include <QDialog>

// A frameless dialog that follows the drag rule of WindowDrag (its top 60 px pick it up, its
// top edge stays on the screen) and has no default button that Return would press. It opens
// centred over the window it belongs to, above it and active (dialog_placement.h).
class DraggableDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DraggableDialog(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    WindowDrag m_drag;
};
