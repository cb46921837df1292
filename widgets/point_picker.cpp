#include "widgets/point_picker.h"

#include "engine/screen_capture.h"
#include "widgets/picker_veil.h"
#include "widgets/window_geometry.h"

#include <QCursor>
#include <QPaintEvent>
#include <QPainter>

FullScreen::FullScreen()
    : QDialog(nullptr)
{
    setMouseTracking(true);
    // Frameless and on top; deliberately no Tool flag (the cover is an ordinary window).
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setGeometry(desktop::unitedRect(desktop::screenRects()));

    clickCatcher.setParent(this);
    clickCatcher.setGeometry(0, 0, width(), height());
    // The picker paints the veiled desktop; the catcher only takes the clicks.
    clickCatcher.setStyleSheet(QStringLiteral("QPushButton{background: transparent;border: 0px;}"));
    clickCatcher.show();

    positionLabel.setParent(&clickCatcher);
    positionLabel.setGeometry(1000, 0, 100, 40);
    positionLabel.setStyleSheet(QStringLiteral("QLabel {background-color: #00aa00;border: 0px;}"));
    positionLabel.show();

    refreshTimer.setObjectName(QStringLiteral("refreshTimer"));
    connect(&clickCatcher, &MyButton::Myclide, this, &FullScreen::onPick);
    connect(&refreshTimer, &QTimer::timeout, this, &FullScreen::onRefresh);
    refreshTimer.start(100);
}

void FullScreen::showEvent(QShowEvent *e)
{
    // Before the window is mapped, so the picture holds the desktop without the picker.
    desktopPicture = MyDefine::grabAllScreens();
    QDialog::showEvent(e);
}

void FullScreen::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    paintVeiledDesktop(p, e->rect(), desktopPicture, palette().color(QPalette::Window));
}

void FullScreen::onRefresh()
{
    const QPoint p = QCursor::pos();
    if (p == QPoint(0, 0))
        return;
    positionLabel.setText(QStringLiteral("(X:%1,Y:%2)").arg(p.x()).arg(p.y()));
}

void FullScreen::onPick()
{
    hide();
    refreshTimer.stop();
    emit posSignals(QCursor::pos());
}
