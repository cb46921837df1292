#pragma once

#include "probe_window.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace testsupport {

// A textured picture whose pixels repeat nowhere else (deterministic per seed). Its channels
// stay within 60..200, so the scene's marker colours occur only where the scene puts them.
QImage texturedPicture(int width, int height, quint32 seed);

// Smooth screens, where many places score almost alike: a grey ramp from black at the left to
// white at the right (every window of a column the same), a colour ramp along both directions,
// and one grey with a pixel one level brighter in every `every` (placed at random).
QImage horizontalGradient(QSize size);
QImage diagonalGradient(QSize size);
QImage flatWithDots(QSize size, int grey, int every, quint32 seed);
// The picture with a filled circle drawn in its middle: a part of the screen that the screen
// does not show.
QImage withCircle(QImage picture);
// Each channel rounded to the 5 or 6 bits a 16-bit display keeps, as it shows the colour.
QImage asSixteenBit(QImage picture);
QRgb sixteenBitColour(QRgb colour);

// A screen full of Chinese text, line under line (what makes a whole-screen text search take
// seconds), with `target` drawn once, alone on a white patch, from `at` (the start of its
// baseline); targetRect receives its bounding box. The filler never holds a character of target.
QImage denseTextScreen(QSize size, const QString &target, QPoint at, QRect *targetRect);

// A full-screen picture with known content at known desktop places, for recognition tests.
struct RecognitionScene
{
    static constexpr QRgb background = 0xff808080;
    static constexpr QRgb blockColour = 0xff25c95a;   // (37, 201, 90)
    static constexpr QRgb decoyColour = 0xff3cb46e;   // (60, 180, 110): near, but not the block
    static constexpr QRgb markerColour = 0xfffa0ac8;  // (250, 10, 200)
    static constexpr QRgb absentColour = 0xff03fa03;  // (3, 250, 3): nowhere on the scene

    RecognitionScene();

    QImage image;                       // 1920 x 1080
    QImage picture;                     // 100 x 100 textured, shown once
    QRect pictureRect;
    QImage smallPicture;                // 48 x 36 textured, shown twice
    QRect smallRect1, smallRect2;
    QRect blockRect;                    // flat block of blockColour
    QRect decoyRect;                    // flat block of decoyColour, left of the block
    QPoint markerLow, markerHigh;       // markerColour pixels: (x, y) and (x + 1, y - 300)
    QString chineseText;                // "自动化测试"
    QRect chineseRect;                  // where it is drawn (the text's bounding box)
    QString latinText;
    QRect latinRect;
    QRect textPanel;                    // white panel behind both texts
};

// A grey 1920 x 1080 screen with two one-colour blocks of 50 x 50: a shade of `colour`, within
// a 16-bit display's rounding of it in every channel, and, later in row order, `colour` itself
// (unless left out).
struct ShadesScene
{
    static constexpr QRgb colour = 0xff25c95a; // (37, 201, 90)
    static constexpr QRgb shade = 0xff2ace5f; // (42, 206, 95)

    explicit ShadesScene(bool showColour = true);

    QImage image;
    QRect shadeRect { 100, 100, 50, 50 };
    QRect colourRect { 1000, 500, 50, 50 };
};

// A ProbeWindow over the whole screen that shows a picture and records the input it receives.
class SceneWindow : public ProbeWindow
{
    Q_OBJECT
public:
    explicit SceneWindow(const QImage &scene);
    // Shows the window and waits until the X server's screen shows the scene pixel for pixel.
    bool showSceneAndWait(int timeoutMs = 10000);

private:
    QImage m_scene;
};

} // namespace testsupport
