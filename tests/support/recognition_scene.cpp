/*
 * Builds test pictures with known content: textured and smooth images, a 16-bit rounding of
 * colours, a screen dense with text, and the composed scenes of RecognitionScene and ShadesScene.
 * Every random choice comes from a fixed or given seed, so each call gives the same image.
 * SceneWindow shows a scene under a ProbeWindow and waits until the screen's pixels equal it.
 */
#include "recognition_scene.h"

#include "platform/screen.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <algorithm>

namespace testsupport {

QImage texturedPicture(int width, int height, quint32 seed)
{
    QImage out(width, height, QImage::Format_ARGB32);
    // The seed is mixed into the starting state, so seeds 1 and 2 give different pictures; each
    // next() step returns the state's top 24 bits.
    quint32 state = seed * 2654435761u + 12345u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // 3 x 3 cells of random colour over a diagonal gradient: structure at several scales.
    for (int y = 0; y < height; y += 3) {
        for (int x = 0; x < width; x += 3) {
            const quint32 r = next();
            // Shade grows from 0 at the top-left to 39 near the bottom-right: in 100 x 100, (99 +
            // 99) * 40 / 200 = 39. With the 0..99 random part this keeps channels within 60..198.
            const int shade = (x + y) * 40 / (width + height);
            const QRgb c = qRgb(60 + int(r % 100) + shade, 60 + int((r >> 7) % 100) + shade,
                                60 + int((r >> 14) % 100) + shade);
            // The bounds clip the last cells at the right and bottom edges when the size is not a
            // multiple of 3.
            for (int dy = 0; dy < 3 && y + dy < height; ++dy)
                for (int dx = 0; dx < 3 && x + dx < width; ++dx)
                    out.setPixel(x + dx, y + dy, c);
        }
    }
    return out;
}

QImage horizontalGradient(QSize size)
{
    QImage out(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // The max(1, ...) keeps a one-pixel-wide image from dividing by zero. At width 1920, x
            // = 1919 gives 255 and x = 960 gives 127.
            const int v = x * 255 / std::max(1, size.width() - 1);
            out.setPixel(x, y, qRgb(v, v, v));
        }
    return out;
}

QImage diagonalGradient(QSize size)
{
    QImage out(size, QImage::Format_ARGB32);
    const int w = std::max(1, size.width() - 1), h = std::max(1, size.height() - 1);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            out.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x + y) * 255 / (w + h)));
    return out;
}

QImage flatWithDots(QSize size, int grey, int every, quint32 seed)
{
    QImage out(size, QImage::Format_ARGB32);
    out.fill(qRgb(grey, grey, grey));
    quint32 state = seed * 2654435761u + 12345u;
    const qint64 pixels = qint64(size.width()) * size.height();
    // One dot per `every` pixels: 1920 x 1080 with every = 100 places 20736 dots. Random positions
    // may repeat, so fewer distinct pixels may be lit.
    for (qint64 i = 0; i < pixels / every; ++i) {
        state = state * 1664525u + 1013904223u;
        const qint64 at = qint64(state >> 4) % pixels;
        out.setPixel(int(at % size.width()), int(at / size.width()), qRgb(grey + 1, grey + 1, grey + 1));
    }
    return out;
}

QImage withCircle(QImage picture)
{
    QPainter p(&picture);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 70, 160));
    const int side = std::min(picture.width(), picture.height());
    // The circle's radius is 0.3 of the shorter side: 100 x 100 gives a radius of 30 around (50,
    // 50).
    p.drawEllipse(QPointF(picture.width() / 2.0, picture.height() / 2.0), side * 0.3, side * 0.3);
    p.end();
    return picture;
}

QRgb sixteenBitColour(QRgb colour)
{
    auto keep = [](int v, int bits) {
        const int top = v >> (8 - bits);
        // Keeps the top `bits` bits and repeats their high bits into the freed low bits. For 5
        // bits, 42 gives top 5 and (5 << 3) | (5 >> 2) = 41. For 6 bits, 206 gives top 51 and 204
        // | 3 = 207.
        return (top << (8 - bits)) | (top >> (2 * bits - 8));
    };
    return qRgba(keep(qRed(colour), 5), keep(qGreen(colour), 6), keep(qBlue(colour), 5), qAlpha(colour));
}

QImage asSixteenBit(QImage picture)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, sixteenBitColour(picture.pixel(x, y)));
    return picture;
}

ShadesScene::ShadesScene(bool showColour)
    : image(1920, 1080, QImage::Format_ARGB32)
{
    image.fill(qRgb(128, 128, 128));
    QPainter p(&image);
    p.fillRect(shadeRect, QColor::fromRgb(shade));
    // The shade block is always drawn; the exact colour only when asked for.
    if (showColour)
        p.fillRect(colourRect, QColor::fromRgb(colour));
}

QImage denseTextScreen(QSize size, const QString &target, QPoint at, QRect *targetRect)
{
    static const QString pool = QString::fromUtf8(
        "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可也你对能而子那得"
        "里后自以会家可下过天去能对小多然心学么之都好看起发当没成只如事把还用第样道想作种开美总从"
        "无情己面最女但现前些所同日手又行意动方期它头经长儿回位分爱老因很给名法间斯知世什两次使身者");
    QString filler;
    // Dropping every character of target from the pool means the target's characters appear
    // nowhere but in the target itself.
    for (const QChar c : pool)
        if (!target.contains(c))
            filler += c;
    QImage out(size, QImage::Format_ARGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setPen(Qt::black);
    QFont font("WenQuanYi Zen Hei");
    font.setPixelSize(20);
    p.setFont(font);
    const QFontMetrics metrics(font);
    // A fixed start state makes every call lay out the same filler.
    quint32 state = 12345u;
    // Lines run every 28 px from baseline 24 down the whole height.
    for (int baseline = 24; baseline < size.height(); baseline += 28) {
        QString line;
        // Characters are added until the line is at least as wide as the image, so its last
        // character may run past the right edge. After roughly one character in nine, a full-width
        // comma is also added.
        while (metrics.horizontalAdvance(line) < size.width()) {
            state = state * 1664525u + 1013904223u;
            line += filler.at(int((state >> 8) % quint32(filler.size())));
            if ((state >> 20) % 9 == 0)
                line += QStringLiteral("，");
        }
        p.drawText(QPoint(4, baseline), line);
    }
    // Larger, with room around it: read as one word wherever the filler's lines break.
    font.setPixelSize(40);
    p.setFont(font);
    const QRect box = QFontMetrics(font).tightBoundingRect(target).translated(at);
    // The white patch reaches 60 px left and right and 50 px above and below the target's box, so
    // no filler touches it. targetRect receives the tight box, not the patch.
    p.fillRect(box.adjusted(-60, -50, 60, 50), Qt::white);
    p.drawText(at, target);
    p.end();
    if (targetRect)
        *targetRect = box;
    return out;
}

RecognitionScene::RecognitionScene()
    : image(1920, 1080, QImage::Format_ARGB32)
    , picture(texturedPicture(100, 100, 1))
    , pictureRect(1234, 567, 100, 100)
    , smallPicture(texturedPicture(48, 36, 2))
    , smallRect1(300, 200, 48, 36)
    , smallRect2(1500, 150, 48, 36)
    , blockRect(800, 100, 60, 60)
    , decoyRect(600, 100, 60, 60)
    , markerLow(1605, 900)
    , markerHigh(1606, 600)
    , chineseText(QString::fromUtf8("自动化测试"))
    , latinText("Plenvo OCR 42")
    , textPanel(200, 760, 420, 160)
{
    // Layers are painted in order: background, pictures, blocks, the white panel, then the text on
    // it.
    image.fill(background);
    QPainter p(&image);
    p.drawImage(pictureRect.topLeft(), picture);
    p.drawImage(smallRect1.topLeft(), smallPicture);
    p.drawImage(smallRect2.topLeft(), smallPicture);
    p.fillRect(blockRect, QColor::fromRgb(blockColour));
    p.fillRect(decoyRect, QColor::fromRgb(decoyColour));
    p.fillRect(textPanel, Qt::white);

    p.setPen(Qt::black);
    QFont font("WenQuanYi Zen Hei");
    font.setPixelSize(40);
    p.setFont(font);
    const QPoint chineseBase(textPanel.left() + 30, textPanel.top() + 60);
    p.drawText(chineseBase, chineseText);
    // Each text's rect is its tight bounding box, moved from the baseline origin to where it was
    // drawn.
    chineseRect = QFontMetrics(font).tightBoundingRect(chineseText).translated(chineseBase);
    font.setPixelSize(28);
    p.setFont(font);
    const QPoint latinBase(textPanel.left() + 30, textPanel.top() + 130);
    p.drawText(latinBase, latinText);
    latinRect = QFontMetrics(font).tightBoundingRect(latinText).translated(latinBase);
    p.end();

    // The markers are set after painting ends, so nothing covers them.
    image.setPixel(markerLow, markerColour);
    image.setPixel(markerHigh, markerColour);
}

SceneWindow::SceneWindow(const QImage &scene)
    : ProbeWindow(QRect(QPoint(0, 0), scene.size()))
    , m_scene(scene.convertToFormat(QImage::Format_ARGB32))
{
    auto *label = new QLabel(this);
    label->setGeometry(rect());
    // The scene is shown as a child label that covers the whole window.
    label->setPixmap(QPixmap::fromImage(m_scene));
    // Input goes to the probe, not to the picture.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool SceneWindow::showSceneAndWait(int timeoutMs)
{
    if (!showAndWait(timeoutMs))
        return false;
    // The window sits at the origin at the scene's size, so this grabs just the window's area. The
    // check is repeated until the grab equals m_scene pixel for pixel, or it returns false at the
    // timeout.
    return QTest::qWaitFor(
        [this] { return platform::screen().grab(QRect(QPoint(0, 0), m_scene.size())) == m_scene; },
        timeoutMs);
}

} // namespace testsupport
