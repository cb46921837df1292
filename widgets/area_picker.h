#pragma once

#include "widgets/mouse_widget.h"

#include <QLabel>
#include <QPixmap>

// The area picker: a light veil over every screen on which the user drags a rectangle; a black
// rectangle and a readout follow the drag and the release reports the rectangle through
// rectSignalse, in the picker's own coordinates (screen coordinates when the desktop starts at
// the origin). A click without a drag reports nothing. Esc hides the picker.
// The veil lies over the desktop as grabbed when the picker is shown: the same look with or
// without a compositing manager.
class screenshot : public MyWidget
{
    Q_OBJECT
public:
    explicit screenshot(QWidget *parent = nullptr);

    // The selection between two corners, whichever way it was dragged.
    static QRect selectionRect(QPoint a, QPoint b);

    QPoint startPoint { -1, -1 }; // the press position; (-1, -1) while no drag is in progress
    QLabel selectionLabel;
    QLabel readoutLabel;
    QPixmap desktopPicture; // grabbed each time the picker is shown

signals:
    void rectSignalse(QRect rect);

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void onMove(QPoint pos);
    void onRelease(QPoint pos);
};
