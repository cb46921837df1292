#include "widgets/colour_picker.h"

#include "engine/screen_capture.h"
#include "platform/input.h"
#include "widgets/window_geometry.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>

pixel1::pixel1(QWidget *parent)
    : QDialog(parent)
    , screenLabel(this)
    , readoutLabel(this)
    , magnifierLabel(this)
    , crossHairLabel(&magnifierLabel)
{
    setFocusPolicy(Qt::StrongFocus);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);

    picture = MyDefine::grabAllScreens();
    setFixedSize(picture.size());
    move(desktop::unitedRect(desktop::screenRects()).topLeft());

    screenLabel.setGeometry(0, 0, picture.width(), picture.height());
    screenLabel.setPixmap(picture);
    screenLabel.setMouseTracking(true);

    readoutLabel.setGeometry(0, 0, 0, 0);
    readoutLabel.setAlignment(Qt::AlignCenter);
    readoutLabel.setStyleSheet(
        QStringLiteral("QWidget{ border: 2px solid #ffffff;border-radius: 2px;"
                       "background-color: #ffffff;padding-left:0px;font: 14px \"黑体\";"
                       "color: #000000;}"));

    magnifierLabel.setGeometry(0, 0, 0, 0);
    magnifierLabel.setStyleSheet(
        QStringLiteral("QWidget{ border: 2px solid #0000ff;border-radius: 2px;"
                       "background-color: #ffffff;padding-left:0px;font: 14px \"黑体\";"
                       "color: #000000;}"));
    crossHairLabel.setGeometry(74, 72, 24, 24);
    crossHairLabel.setStyleSheet(QStringLiteral("QWidget{ border: 0px solid #0000ff;border-radius: 10px;"
                                                "background-color:transparent;padding-left:0px;"
                                                "font: 14px \"黑体\";color: #000000;}"));
    crossHairLabel.setPixmap(QPixmap(QStringLiteral(":/macro/photo/macro/定位.png")).scaled(24, 24));
    // No click is injected to focus the picker: it asks for the focus itself when shown.
}

QPixmap pixel1::magnified(const QPixmap &pic, QPoint pos)
{
    const QRect lens(pos.x() - kLensPixels / 2, pos.y() - kLensPixels / 2, kLensPixels, kLensPixels);
    return pic.copy(lens).scaled(
        kLensPixels * kZoom, kLensPixels * kZoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QString pixel1::readoutText(QPoint pos, const QColor &c)
{
    return QStringLiteral("p:(%1,%2)\nRGB:(%3,%4,%5)\n键盘方向键控制精准坐标")
        .arg(pos.x())
        .arg(pos.y())
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue());
}

void pixel1::mouseMoveEvent(QMouseEvent *e)
{
    setFocus();
    const QPoint pos = e->pos();
    const QColor c = MyDefine::pixelColorAt(picture, pos.x(), pos.y());
    readoutLabel.setGeometry(pos.x(), pos.y() + 20, 160, 50);
    readoutLabel.setText(readoutText(pos, c));
    magnifierLabel.setGeometry(pos.x(), pos.y() + 68, 160, 160);
    magnifierLabel.setPixmap(magnified(picture, pos));
    e->ignore();
}

void pixel1::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit pointSignalse(MyDefine::pixelColorAt(picture, e->pos().x(), e->pos().y()));
    e->ignore();
}

void pixel1::keyPressEvent(QKeyEvent *e)
{
    QPoint step;
    switch (e->key()) {
    case Qt::Key_Left: step = QPoint(-1, 0); break;
    case Qt::Key_Up: step = QPoint(0, -1); break;
    case Qt::Key_Right: step = QPoint(1, 0); break;
    case Qt::Key_Down: step = QPoint(0, 1); break;
    default:
        // Esc hides the picker (and reports nothing); other keys do nothing.
        QDialog::keyPressEvent(e);
        return;
    }
    platform::input().moveTo(QCursor::pos() + step);
}

void pixel1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    activateWindow();
    setFocus();
}
