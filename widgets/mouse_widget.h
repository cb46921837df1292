#pragma once

#include <QDialog>
#include <QPoint>

// Turns a widget's enter and leave events into signals (and consumes them).
class HoverEventFilter_widget : public QObject
{
    Q_OBJECT
public:
    explicit HoverEventFilter_widget(QObject *parent = nullptr);

signals:
    void mouseEntered();
    void mouseLeft();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Base of custom-drawn rows, headers, tiles and floating windows: reports raw mouse input as
// signals, passes presses, moves and releases on to the parent, and lets its style sheet paint
// its background. Built with a parent it is a plain child widget (a row inside a list, say):
// Esc and Return then travel on to the window instead of hiding the row.
class MyWidget : public QDialog
{
    Q_OBJECT
public:
    // trackMouse 1: move events arrive without a pressed button.
    MyWidget(int trackMouse, QWidget *parent = nullptr);
    ~MyWidget() override;

    int trackFlag = 0;
    QPoint previousPos; // last move while a movement is in progress; (0, 0) for none

signals:
    void cuurent(QPoint pos);
    void clicked(QPoint pos = QPoint());
    void doubleClicked();
    void mouseEntered();
    void mouseLeave();
    void aboutSlide(int n);
    void upAndDownSlide(int n);
    void release(QPoint pos = QPoint());

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    HoverEventFilter_widget *m_hoverFilter = nullptr;
};
