#pragma once

#include "widgets/press_button.h"

#include <QDialog>
#include <QLabel>
#include <QTimer>

// The point picker: a translucent cover over every screen with a green readout of the cursor
// position; a click anywhere reports the cursor's screen position through posSignals and hides
// the picker (ending its exec()). Esc hides it without reporting anything.
class FullScreen : public QDialog
{
    Q_OBJECT
public:
    FullScreen();

    QTimer refreshTimer;
    // The label lives on the click catcher, so it is declared after it and destroyed first.
    MyButton clickCatcher;
    QLabel positionLabel;

signals:
    void posSignals(QPoint pos);

private:
    void onPick();
    void onRefresh();
};
