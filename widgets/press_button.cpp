/*
 * Emits Myclide on each press, then ignores the event so it travels on.
 */
#include "widgets/press_button.h"

#include <QMouseEvent>

MyButton::MyButton()
{
    setAutoDefault(false);
}

void MyButton::mousePressEvent(QMouseEvent *e)
{
    emit Myclide();
    e->ignore();
}
