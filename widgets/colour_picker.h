#pragma once

#include <QDialog>
#include <QLabel>
#include <QPixmap>

// The colour picker: a frozen picture of every screen with a readout of position and colour,
// an 8x magnifier round the cursor and arrow keys that move the cursor by one pixel; a left
// click reports the colour under the cursor through pointSignalse (the picker stays; its owner
// hides it). Esc hides it without reporting anything.
class pixel1 : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kZoom = 8;
    static constexpr int kLensPixels = 20;
    static constexpr int kPopupGap = 20; // between the pointer and readout or magnifier

    explicit pixel1(QWidget *parent = nullptr);

    // The magnifier's picture for the cursor at pos: 20 x 20 pixels round it, each 8 x 8, the
    // cursor's pixel at (80, 80). Beyond the picture's edges the lens shows black.
    static QPixmap magnified(const QPixmap &picture, QPoint pos);
    static QString readoutText(QPoint pos, const QColor &c);
    // Where readout and magnifier (one block of blockSize, readout on top) go for the cursor at
    // pos: right of and below it, or left of and above it where the screen `area` ends.
    static QPoint popupPlace(QPoint pos, QSize blockSize, const QRect &area);

    QLabel screenLabel;
    QLabel readoutLabel;
    QLabel magnifierLabel;
    QLabel crossHairLabel;
    QPixmap picture; // the grab of all screens, taken at construction

signals:
    void pointSignalse(QColor color);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    QSize readoutSize();
};
