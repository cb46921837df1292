/*
 * A colour picker over the whole desktop: the constructor grabs every screen once and shows that
 * frozen picture, so colours are read from the grab, not the live screen. Each pointer move places
 * a readout and an enlarged lens together on the screen nearest the pointer; arrow keys move the
 * real pointer one pixel; a left press emits the colour under it through pointSignalse. Focus is
 * taken on show and on each move so arrow keys reach keyPressEvent.
 */
#include "widgets/colour_picker.h"

#include "engine/screen_capture.h"
#include "platform/input.h"
#include "widgets/window_geometry.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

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
    // The label covers the whole dialog, so it must track too; the moves it leaves unhandled pass
    // up to the dialog.
    screenLabel.setMouseTracking(true);

    readoutLabel.setGeometry(0, 0, 0, 0);
    readoutLabel.setAlignment(Qt::AlignCenter);
    readoutLabel.setStyleSheet(
        QStringLiteral("QWidget{ border: 2px solid #ffffff;border-radius: 2px;"
                       "background-color: #ffffff;padding-left:0px;font: 14px \"黑体\";"
                       "color: #000000;}"));
    // Readout and magnifier follow the pointer: they must never take its moves.
    readoutLabel.setAttribute(Qt::WA_TransparentForMouseEvents);
    magnifierLabel.setAttribute(Qt::WA_TransparentForMouseEvents);
    crossHairLabel.setAttribute(Qt::WA_TransparentForMouseEvents);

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
    // Near an edge the lens is padded, never a clipped piece stretched: the cursor's pixel stays
    // in the middle.
    QImage padded(lens.size(), QImage::Format_RGB32);
    padded.fill(Qt::black);
    const QRect inside = lens.intersected(pic.rect());
    if (!inside.isEmpty()) {
        QPainter p(&padded);
        // Were kLensPixels 11, at pos (3,3) the lens is (-2,-2,11,11); inside is (0,0,9,9), drawn
        // at (2,2), so two black rows and columns pad it and pixel (3,3) lands in the middle.
        p.drawPixmap(inside.topLeft() - lens.topLeft(), pic, inside);
    }
    // FastTransformation keeps each source pixel a sharp kZoom-sized block.
    return QPixmap::fromImage(padded.scaled(
        kLensPixels * kZoom, kLensPixels * kZoom, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

QPoint pixel1::popupPlace(QPoint pos, QSize block, const QRect &area)
{
    QPoint at(pos.x(), pos.y() + kPopupGap);
    // right() is left + width - 1, hence the + 1: a block ending exactly at the edge still fits.
    // Otherwise the block flips to the pointer's left, or above it with the same gap.
    if (at.x() + block.width() > area.right() + 1)
        at.setX(pos.x() - block.width());
    if (at.y() + block.height() > area.bottom() + 1)
        at.setY(pos.y() - kPopupGap - block.height());
    return desktop::clampInto(at, block, area);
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
    // On the screen under the pointer, in the picker's coordinates.
    const QPoint origin = geometry().topLeft();
    const QRect area = desktop::screenNearest(pos + origin, desktop::screenRects()).translated(-origin);
    const QSize readout = readoutSize();
    const QSize lens(kLensPixels * kZoom, kLensPixels * kZoom);
    // Readout and lens are placed as one block, the lens right under the readout, so both stay on
    // the same screen.
    const QPoint at = popupPlace(pos, QSize(readout.width(), readout.height() + lens.height()), area);
    readoutLabel.setGeometry(QRect(at, readout));
    readoutLabel.setText(readoutText(pos, c));
    magnifierLabel.setGeometry(QRect(at + QPoint(0, readout.height()), lens));
    magnifierLabel.setPixmap(magnified(picture, pos));
    e->ignore();
}

QSize pixel1::readoutSize()
{
    // Three lines of the readout's own font inside its 2 px border, the widest line whole.
    readoutLabel.ensurePolished();
    const QFontMetrics fm(readoutLabel.font());
    int widest = 0;
    // Measured with six-character coordinates and three-digit colour values, so the width leaves
    // room for coordinates up to that length.
    for (const QString &line : readoutText(QPoint(-88888, -88888), QColor(255, 255, 255)).split('\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    // E.g. a widest line of 150 px gives a width of 158 unless the lens, kLensPixels * kZoom, is
    // wider.
    const int frame = 2 * 2 + 2 * 2; // border and a little air on each side
    return QSize(std::max(kLensPixels * kZoom, widest + frame), 3 * fm.lineSpacing() + frame);
}

void pixel1::mousePressEvent(QMouseEvent *e)
{
    // The colour comes from the frozen picture at the press position; other buttons report
    // nothing.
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
    // Arrow keys are consumed here and never reach QDialog.
    platform::input().moveTo(QCursor::pos() + step);
}

void pixel1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // After the base show, so the dialog is mapped when it asks to become the active window and
    // take the keyboard focus.
    activateWindow();
    setFocus();
}
