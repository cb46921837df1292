#pragma once

#include "widgets/press_button.h"

#include <QDialog>
#include <QLabel>
#include <QTimer>

// The point picker: a translucent cover over every screen with a green readout of the cursor
// position; a click anywhere reports the cursor's screen position through posSignals and hides
// the picker (ending its exec()). Esc hides it without reporting anything.
// The desktop as grabbed when the picker opens is its background, under a light veil: the same
// look with or without a compositing manager.
class FullScreen : public QDialog
{
    Q_OBJECT
public:
    FullScreen();

    QTimer refreshTimer;
    // The label lives on the click catcher, so it is declared after it and destroyed first.
    MyButton clickCatcher;
    QLabel positionLabel;
    QPixmap desktopPicture; // grabbed each time the picker is shown

signals:
    void posSignals(QPoint pos);

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void onPick();
    void onRefresh();
};
