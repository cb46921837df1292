/*
 * A full-desktop area picker: on show it grabs all screens and paints them under a white veil;
 * MyWidget's clicked, cuurent and release signals drive the drag. A press stores startPoint, each
 * move sizes the dark selection label and places the readout, and a release away from the press
 * emits the rectangle through rectSignalse.
 */
#include "widgets/area_picker.h"

#include "engine/screen_capture.h"
#include "widgets/picker_veil.h"
#include "widgets/window_geometry.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

screenshot::screenshot(QWidget *parent)
    : MyWidget(1, parent)
    , selectionLabel(this)
    , readoutLabel(this)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Adds Tool and WindowStaysOnTopHint to the frameless flags rather than replacing them.
    setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);

    const QRect desk = desktop::unitedRect(desktop::screenRects());
    setFixedSize(desk.size());
    move(desk.topLeft());

    setStyleSheet(
        QStringLiteral("QWidget{ border: 0px solid #8f8f91;border-radius: 0px;background-color: #ffffff;"
                       "padding-left:30px;font: 14px \"黑体\";color: #000000;}"));
    // The selection darkens the veiled desktop (which the picker paints itself) with black.
    selectionLabel.setStyleSheet(QStringLiteral("QWidget{ background-color: rgba(0, 0, 0, 30%);}"));
    selectionLabel.setGeometry(0, 0, 0, 0);
    readoutLabel.setGeometry(0, 0, 0, 0);

    connect(this, &MyWidget::clicked, this, [this](QPoint pos) { startPoint = pos; });
    connect(this, &MyWidget::cuurent, this, &screenshot::onMove);
    connect(this, &MyWidget::release, this, &screenshot::onRelease);
}

void screenshot::showEvent(QShowEvent *e)
{
    // Before the window is mapped, so the picture holds the desktop without the picker.
    desktopPicture = MyDefine::grabAllScreens();
    MyWidget::showEvent(e);
}

void screenshot::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    paintVeiledDesktop(p, e->rect(), desktopPicture, Qt::white);
}

// E.g. a (100,50), b (40,80): left 40, top 50, right 100, bottom 80, giving QRect(40, 50, 60, 30).
QRect screenshot::selectionRect(QPoint a, QPoint b)
{
    const int left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
    const int top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
    return QRect(left, top, right - left, bottom - top);
}

void screenshot::onMove(QPoint pos)
{
    // Without a drag, only the position readout follows the pointer, 20 px below it.
    readoutLabel.setGeometry(pos.x(), pos.y() + 20, 150, 20);
    readoutLabel.setText(QStringLiteral("p:(%1,%2)").arg(pos.x()).arg(pos.y()));
    if (startPoint == QPoint(-1, -1))
        return;
    const QRect r = selectionRect(startPoint, pos);
    selectionLabel.setGeometry(r);
    // During a drag, the two-line readout sits under the rectangle, its right edge on the
    // rectangle's right edge.
    readoutLabel.setGeometry(r.x() + r.width() - 150, r.y() + r.height(), 150, 50);
    readoutLabel.setText(
        QStringLiteral("p:(%1,%2)\nsize:(%3,%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
}

void screenshot::onRelease(QPoint pos)
{
    // A release where the press was is a click: the drag is cleared and nothing is reported.
    if (pos == startPoint) {
        startPoint = QPoint(-1, -1);
        return;
    }
    // A release without a press of ours (the press went elsewhere) selects nothing.
    if (startPoint == QPoint(-1, -1))
        return;
    emit rectSignalse(selectionRect(startPoint, pos));
}
