#pragma once

#include <QPushButton>

// A push button that reports every mouse press at once through Myclide(); it never shows a
// pressed state and never emits clicked(). The point picker covers the desktop with one.
class MyButton : public QPushButton
{
    Q_OBJECT
public:
    MyButton();

signals:
    void Myclide();

protected:
    void mousePressEvent(QMouseEvent *e) override;
};
