// Draws the widget icons of resources/ (simple vector shapes, no external artwork).
// Not part of the build; after changing a shape, rebuild the PNGs with:
//   g++ -std=c++17 -fPIC resources/tools/draw_icons.cpp $(pkg-config --cflags --libs Qt5Gui) -o
//   /tmp/draw_icons QT_QPA_PLATFORM=offscreen /tmp/draw_icons resources
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Shared palette: kAccent fills and outlines the highlighted glyphs, kInk draws the neutral line
// icons, kDanger the row strip's close cross and the record dot, kBorder the unchecked indicators
// and placeholder outlines.
const QColor kAccent(0x36, 0x70, 0xF7);
const QColor kInk(93, 100, 129);
const QColor kDanger(0xE5, 0x48, 0x4D);
const QColor kBorder(0xC8, 0xCC, 0xD8);

// Renders one icon. It makes a transparent premultiplied ARGB image of the given size, hands an
// antialiased painter to paint, and writes the result as a PNG at root/path. It returns false,
// after a message on stderr, only when saving fails.
bool draw(const QString &root, const QString &path, QSize size, const std::function<void(QPainter &)> &paint)
{
    // The fill is needed because a new QImage's pixels are uninitialised; anything the callback
    // leaves untouched stays fully transparent in the PNG.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p);
    }
    const QString file = root + "/" + path;
    // Creates any missing folders on the way, e.g. photo/operate/q_frames for the busy frames, so
    // the tool can fill an empty root.
    QDir().mkpath(QFileInfo(file).path());
    if (!img.save(file, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

// Every outline uses round caps and joins, so stroke ends and corners of the small glyphs come out
// soft, and drawPoint with this pen gives a round dot as wide as the pen.
QPen pen(const QColor &c, qreal w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Radio button indicators, 16 x 16.
void radioOff(QPainter &p)
{
    // The 0.5 offset centres the 1 px stroke on pixel centres, so the ring covers exactly 0 to 16
    // and fills the 16 x 16 image with crisp edges.
    p.setPen(pen(kBorder, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
}

// Repeats radioOff's ring in the accent, then adds an 8 px dot whose rectangle, 4 to 12, centres
// it at (8, 8).
void radioOn(QPainter &p)
{
    p.setPen(pen(kAccent, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QRectF(4, 4, 8, 8));
}

// A cross of two strokes centred at c with half-length r.
void cross(QPainter &p, QPointF c, qreal r)
{
    // r is measured along each axis, so each stroke is 2·√2·r long. With the title close button's
    // r = 5 around (11.5, 11.5), the cross spans 6.5 to 16.5 on both axes. The caller sets the
    // pen.
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
}

// Each of the eight teeth, one every 45 degrees, is a rounded 3.4 x 4 rectangle reaching from 4 to
// 8 units out from c, rotated about c. The 5.6-radius ring overlaps their inner ends, so the
// merged outline is continuous. The 2.4 hole is subtracted last, leaving a glyph 16 units across,
// filled with the accent and drawn with no outline.
void gear(QPainter &p, QPointF c)
{
    QPainterPath body;
    for (int i = 0; i < 8; ++i) {
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(i * 45);
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-1.7, -8, 3.4, 4), 0.8, 0.8);
        // Uniting shape by shape turns overlaps into one filled area instead of separate shapes
        // stacked on each other.
        body = body.united(t.map(tooth));
    }
    QPainterPath ring;
    ring.addEllipse(c, 5.6, 5.6);
    body = body.united(ring);
    QPainterPath hole;
    hole.addEllipse(c, 2.4, 2.4);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawPath(body.subtracted(hole));
}

// Outlined folder, 15 x 12, centred at c. The path starts at the tab's top left, slants down two
// units to the back's top edge at t + 3, and closes around the body; the separate line at t + 6
// marks the top of the front flap.
void folder(QPainter &p, QPointF c)
{
    p.setPen(pen(kAccent, 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath f;
    const qreal l = c.x() - 7.5, t = c.y() - 6, r = c.x() + 7.5, b = c.y() + 6;
    f.moveTo(l, t + 1);
    f.lineTo(l + 5, t + 1);
    f.lineTo(l + 7, t + 3);
    f.lineTo(r, t + 3);
    f.lineTo(r, b);
    f.lineTo(l, b);
    f.closeSubpath();
    p.drawPath(f);
    p.drawLine(QPointF(l, t + 6), QPointF(r, t + 6));
}

// Three accent dots on one line, 5.5 apart with radius 1.9, so the row spans c.x - 7.4 to c.x +
// 7.4.
void dots(QPainter &p, QPointF c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(c + QPointF(i * 5.5, 0), 1.9, 1.9);
}

// Two 10 x 11 sheets offset by (4, 4). Both are filled white and the second is drawn last, so it
// hides the part of the first it overlaps and reads as the front sheet. Together they span c - 7
// to c + 7 across and c - 7 to c + 8 down.
void copySheets(QPainter &p, QPointF c)
{
    p.setPen(pen(kAccent, 1.6));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(c.x() - 7, c.y() - 7, 10, 11), 1.5, 1.5);
    p.drawRoundedRect(QRectF(c.x() - 3, c.y() - 3, 10, 11), 1.5, 1.5);
}

// A plus with arms 7 long. The loop rotates one arrowhead, two strokes from (±2.5, -4.5) to the
// tip (0, -7), about c in 90-degree steps, so each of the four ends gets a head.
void moveArrows(QPainter &p, QPointF c)
{
    p.setPen(pen(kAccent, 1.6));
    p.drawLine(c + QPointF(0, -7), c + QPointF(0, 7));
    p.drawLine(c + QPointF(-7, 0), c + QPointF(7, 0));
    for (int i = 0; i < 4; ++i) {
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(i * 90);
        p.drawLine(t.map(QPointF(-2.5, -4.5)), t.map(QPointF(0, -7)));
        p.drawLine(t.map(QPointF(2.5, -4.5)), t.map(QPointF(0, -7)));
    }
}

// The product mark: a computer mouse with a click spark, white, for the blue disc of the ball.
void logo(QPainter &p)
{
    // Drawn in a fixed 32 x 32 frame; larger renderings scale the painter first, by 4, 5 or size /
    // 32. The 11-wide body with radius 5.5 gets round ends. The line at x = 16 splits the part
    // above the crossbar at y = 14 into two buttons, and three thinner strokes to the upper right
    // form the spark.
    p.setPen(pen(Qt::white, 1.8));
    p.setBrush(Qt::NoBrush);
    const QRectF body(10.5, 8, 11, 17);
    p.drawRoundedRect(body, 5.5, 5.5);
    p.drawLine(QPointF(16, 8), QPointF(16, 14));
    p.drawLine(QPointF(10.5, 14), QPointF(21.5, 14));
    p.setPen(pen(Qt::white, 1.5));
    p.drawLine(QPointF(24, 6.5), QPointF(26.5, 4));
    p.drawLine(QPointF(25, 9.5), QPointF(28, 9.5));
    p.drawLine(QPointF(22, 5), QPointF(22, 2.5));
}

// Two strokes filling box. Pointing up, they join the lower corners to the top middle; pointing
// down, the upper corners to the bottom middle. Example: the combo arrow's box (1, 1, 8, 4) runs
// (1, 1) to (5, 5) to (9, 1) in the 10 x 6 image, leaving room for the 1.4 pen's round caps.
void chevron(QPainter &p, QRectF box, bool up, const QColor &c, qreal w)
{
    p.setPen(pen(c, w));
    const qreal mid = box.center().x();
    const qreal top = box.top(), bottom = box.bottom();
    if (up) {
        p.drawLine(QPointF(box.left(), bottom), QPointF(mid, top));
        p.drawLine(QPointF(mid, top), QPointF(box.right(), bottom));
    } else {
        p.drawLine(QPointF(box.left(), top), QPointF(mid, bottom));
        p.drawLine(QPointF(mid, bottom), QPointF(box.right(), top));
    }
}

// A clock face: ring and two hands.
void clockFace(QPainter &p, QPointF c, qreal r, const QColor &colour)
{
    // A long hand straight up (0.6 r) and a short hand toward the lower right (0.45 r across, 0.2
    // r down, since y grows downward). Example: the side panel's r = 9.5 at (12, 12) puts the
    // ring's outer edge at 12 + 9.5 + 0.9 = 22.4, inside 24.
    p.setPen(pen(colour, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    p.drawLine(c, c + QPointF(0, -r * 0.6));
    p.drawLine(c, c + QPointF(r * 0.45, r * 0.2));
}

// A mouse seen from above with its two buttons.
void mouseBody(QPainter &p, QRectF body, const QColor &colour)
{
    // A corner radius of half the width turns the short ends into semicircles. The button split
    // sits 40 % down: QRectF(4, 3, 11, 18) gives 3 + 7.2 = 10.2, and the vertical line from the
    // top down to it separates the two buttons.
    p.setPen(pen(colour, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, body.width() / 2, body.width() / 2);
    const qreal split = body.top() + body.height() * 0.4;
    p.drawLine(QPointF(body.center().x(), body.top()), QPointF(body.center().x(), split));
    p.drawLine(QPointF(body.left(), split), QPointF(body.right(), split));
}

// A pencil from the lower left to the upper right of a box of side s.
void pencil(QPainter &p, qreal s, const QColor &c)
{
    // The pen width scales with s, 2 for s = 24. The painter moves to the box centre and turns 45
    // degrees counter-clockwise, so local x points to the upper right. The body is a 0.6 s x 0.2 s
    // rectangle, and the open tip path runs 0.14 s past its left end, toward the lower left. The
    // transform is left on the painter.
    p.setPen(pen(c, s / 12));
    p.translate(s / 2, s / 2);
    p.rotate(-45);
    p.drawRect(QRectF(-s * 0.3, -s * 0.1, s * 0.6, s * 0.2));
    QPainterPath tip;
    tip.moveTo(-s * 0.3, -s * 0.1);
    tip.lineTo(-s * 0.44, 0);
    tip.lineTo(-s * 0.3, s * 0.1);
    p.drawPath(tip);
}

// A curved arrow; mirrored it points the other way.
void turnArrow(QPainter &p, qreal s, bool mirrored)
{
    // Mirroring maps x to s - x (translate by s, then flip), so the same path faces the other
    // side. Unmirrored, the head at (0.25 s, 0.4 s) points left. The shaft runs right to 0.6 s,
    // the cubic bends down to 0.85 s, and the line returns left to 0.35 s. For s = 20 the pen is 2
    // wide and the head sits at (5, 8).
    if (mirrored) {
        p.translate(s, 0);
        p.scale(-1, 1);
    }
    p.setPen(pen(kInk, s / 10));
    QPainterPath arc;
    arc.moveTo(s * 0.25, s * 0.4);
    arc.lineTo(s * 0.6, s * 0.4);
    arc.cubicTo(s * 0.95, s * 0.4, s * 0.95, s * 0.85, s * 0.6, s * 0.85);
    arc.lineTo(s * 0.35, s * 0.85);
    p.drawPath(arc);
    p.drawLine(QPointF(s * 0.25, s * 0.4), QPointF(s * 0.42, s * 0.23));
    p.drawLine(QPointF(s * 0.25, s * 0.4), QPointF(s * 0.42, s * 0.57));
}

} // namespace

int main(int argc, char **argv)
{
    // The QGuiApplication must exist before the labelled buttons and banners use fonts and text;
    // with the offscreen platform named in the header, it runs without a display.
    QGuiApplication app(argc, argv);
    // The output root is the first argument, or else "resources" relative to the working
    // directory; every icon path is appended to it.
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources");
    // Cleared by any failed save. Drawing goes on, so one bad path does not stop the rest; the
    // exit status reports it.
    bool ok = true;

    // Title bar close button, 23 x 23.
    ok &= draw(root, "photo/title/close.png", { 23, 23 }, [](QPainter &p) {
        p.setPen(pen(kInk, 1.6));
        cross(p, QPointF(11.5, 11.5), 5);
    });
    // Logo of the floating ball, shown on its 32 x 32 blue disc.
    ok &= draw(root, "photo/title/logol.png", { 32, 32 }, logo);

    // Row strip buttons, 28 x 28, glyph about 16 px.
    const QPointF c(14, 14);
    // c is captured by reference; that is fine because the lambdas only run inside draw, while c
    // is alive.
    ok &= draw(root, "photo/operate/set.png", { 28, 28 }, [&](QPainter &p) { gear(p, c); });
    ok &= draw(root, "photo/operate/close.png", { 28, 28 }, [&](QPainter &p) {
        p.setPen(pen(kDanger, 1.8));
        cross(p, c, 5.5);
    });
    ok &= draw(root, "photo/operate/file.png", { 28, 28 }, [&](QPainter &p) { folder(p, c); });
    ok &= draw(root, "photo/operate/more.png", { 28, 28 }, [&](QPainter &p) { dots(p, c); });
    ok &= draw(root, "photo/operate/copy.png", { 28, 28 }, [&](QPainter &p) { copySheets(p, c); });
    ok &= draw(root, "photo/operate/move.png", { 28, 28 }, [&](QPainter &p) { moveArrows(p, c); });
    // The macro editor window's icons (resource paths in editor/editor.qrc).
    ok &= draw(root, "photo/editor/max.png", { 28, 28 }, [](QPainter &p) {
        p.setPen(pen(kInk, 1.6));
        p.drawRoundedRect(QRectF(8, 8, 12, 12), 1.5, 1.5);
    });
    // The same mouse outline as mouseBody, drawn inline with a 1.4 pen. The radius 4, half the 8
    // width, rounds the ends, and the buttons divide at y = 6.5.
    ok &= draw(root, "photo/editor/mouse.png", { 16, 16 }, [](QPainter &p) {
        const QRectF body(4, 1.5, 8, 13);
        p.setPen(pen(kAccent, 1.4));
        p.drawRoundedRect(body, 4, 4);
        p.drawLine(QPointF(8, 1.5), QPointF(8, 6.5));
        p.drawLine(QPointF(4, 6.5), QPointF(12, 6.5));
    });
    // This calls the namespace pencil and turnArrow. The lambdas of the same names further down
    // shadow them only from their own declarations on.
    ok &= draw(root, "photo/editor/edit.png", { 24, 24 }, [](QPainter &p) { pencil(p, 24, kAccent); });
    ok &= draw(root, "photo/editor/edit1.png", { 20, 20 }, [](QPainter &p) {
        p.setPen(pen(kInk, 1.5));
        // Three list rows 5.5 px apart, each a 3 x 3 box with a line at its mid-height. The last
        // row has its box at y 14 to 17 and its line at 15.5.
        for (int i = 0; i < 3; ++i) {
            p.drawRect(QRectF(2, 3 + i * 5.5, 3, 3));
            p.drawLine(QPointF(8, 4.5 + i * 5.5), QPointF(18, 4.5 + i * 5.5));
        }
    });
    ok &= draw(root, "photo/editor/search.png", { 14, 14 }, [](QPainter &p) {
        p.setPen(pen(kInk, 1.4));
        p.drawEllipse(QRectF(1.5, 1.5, 8, 8));
        p.drawLine(QPointF(8.5, 8.5), QPointF(12.5, 12.5));
    });
    ok &= draw(root, "photo/editor/undo.png", { 20, 20 }, [](QPainter &p) { turnArrow(p, 20, false); });
    ok &= draw(root, "photo/editor/redo.png", { 20, 20 }, [](QPainter &p) { turnArrow(p, 20, true); });
    // A white triangle on a transparent ground, so it only shows on a coloured button.
    ok &= draw(root, "photo/editor/run1.png", { 20, 20 }, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        QPainterPath play;
        play.moveTo(6, 4);
        play.lineTo(16, 10);
        play.lineTo(6, 16);
        play.closeSubpath();
        p.drawPath(play);
    });

    // The uninstall front end: logo (a white mouse on the accent disc), close button and the
    // card's upper background.
    ok &= draw(root, "uninstall/icon/logo.png", { 32, 32 }, [](QPainter &p) {
        // The accent disc fills the whole 32 x 32 image, and logo draws over it in its own frame,
        // unscaled.
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QRectF(0, 0, 32, 32));
        logo(p);
    });
    ok &= draw(root, "uninstall/icon/beng.png", { 36, 36 }, [](QPainter &p) {
        p.setPen(pen(Qt::white, 2));
        cross(p, QPointF(18, 18), 7);
    });
    // The card path is 260 high in a 240-high image, so its lower rounded corners fall outside and
    // the clip rounds only the top two. The gradient runs diagonally from the accent at the top
    // left.
    ok &= draw(root, "uninstall/icon/beijing.png", { 614, 240 }, [](QPainter &p) {
        QLinearGradient sky(0, 0, 614, 240);
        sky.setColorAt(0, kAccent);
        sky.setColorAt(1, QColor(0x6F, 0x9B, 0xFF));
        QPainterPath card;
        card.addRoundedRect(QRectF(0, 0, 614, 260), 20, 20);
        p.setClipPath(card);
        p.fillRect(QRectF(0, 0, 614, 240), sky);
        p.setPen(Qt::NoPen);
        // The two translucent white circles hang partly off the canvas and, like everything after
        // setClipPath, are cut by the card.
        p.setBrush(QColor(255, 255, 255, 28));
        p.drawEllipse(QRectF(420, -60, 260, 260));
        p.drawEllipse(QRectF(-80, 120, 220, 220));
        // A large mouse in the middle, drawn like the logo.
        p.translate(307 - 16 * 4, 120 - 16 * 4 + 8);
        p.scale(4, 4);
        logo(p);
    });

    // Combo box drop-down arrow (the drop-down is 10 px wide).
    ok &= draw(root, "photo/homePage/xioala.png", { 10, 6 },
        [](QPainter &p) { chevron(p, QRectF(1, 1, 8, 4), false, kInk, 1.4); });
    // Check box indicators, 16 x 16.
    ok &= draw(root, "photo/homePage/checkBocYes.png", { 16, 16 }, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
        p.setPen(pen(Qt::white, 1.8));
        // The tick is two strokes meeting at (7, 11), white on the filled accent square.
        p.drawLine(QPointF(4, 8.2), QPointF(7, 11));
        p.drawLine(QPointF(7, 11), QPointF(12, 5));
    });
    ok &= draw(root, "photo/homePage/checkBocNo.png", { 16, 16 }, [](QPainter &p) {
        p.setPen(pen(kBorder, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    });
    // The round ones of the task dialog's "定时" and "每天", 16 x 16.
    ok &= draw(root, "photo/homePage/checkBocYes1.png", { 16, 16 }, radioOn);
    ok &= draw(root, "photo/homePage/checkBocNo1.png", { 16, 16 }, radioOff);

    // Spin box buttons (16 px wide, half the box high).
    ok &= draw(root, "images/shangfan.png", { 16, 14 },
        [](QPainter &p) { chevron(p, QRectF(4.5, 5, 7, 4), true, kInk, 1.4); });
    // Both spin arrows share one box and differ only in direction, so they line up when stacked.
    ok &= draw(root, "images/xiafan.png", { 16, 14 },
        [](QPainter &p) { chevron(p, QRectF(4.5, 5, 7, 4), false, kInk, 1.4); });
    // Radio button indicators, 16 x 16.
    ok &= draw(root, "images/dxwxz.png", { 16, 16 }, radioOff);
    // These call the same two functions as the round check boxes above, so the two pairs match
    // pixel for pixel.
    ok &= draw(root, "images/dxxz.png", { 16, 16 }, radioOn);

    // Hint mark in front of the action dialogs' description line, 16 x 16.
    ok &= draw(root, "photo/macro/tishi.png", { 16, 16 }, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setPen(pen(Qt::white, 1.8));
        // A vertical stroke with a dot above it; the dot is a point drawn with the 1.8
        // round-capped pen.
        p.drawLine(QPointF(8, 7), QPointF(8, 12));
        p.drawPoint(QPointF(8, 4.2));
    });
    // Choose-a-file button of the flow dialogs, 16 x 16.
    ok &= draw(root, "photo/homePage/newFile.png", { 16, 16 }, [](QPainter &p) {
        // A folder outline drawn directly in the 16 px frame, with a plus centred on (8, 9.5) over
        // its body.
        p.setPen(pen(kAccent, 1.3));
        p.setBrush(Qt::NoBrush);
        QPainterPath f;
        f.moveTo(1, 2.5);
        f.lineTo(6, 2.5);
        f.lineTo(7.5, 4.5);
        f.lineTo(15, 4.5);
        f.lineTo(15, 14);
        f.lineTo(1, 14);
        f.closeSubpath();
        p.drawPath(f);
        p.drawLine(QPointF(8, 7), QPointF(8, 12));
        p.drawLine(QPointF(5.5, 9.5), QPointF(10.5, 9.5));
    });

    // Picture preview placeholder of the find-picture dialog, 96 x 80.
    ok &= draw(root, "photo/macro/tupian.png", { 96, 80 }, [](QPainter &p) {
        // A dashed plain pen with default caps draws the placeholder frame; the hills and the
        // small circle beside them use kBorder as well.
        p.setPen(QPen(kBorder, 1, Qt::DashLine));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(0.5, 0.5, 95, 79), 4, 4);
        p.setPen(pen(kBorder, 1.6));
        QPainterPath hills;
        hills.moveTo(28, 54);
        hills.lineTo(42, 38);
        hills.lineTo(52, 48);
        hills.lineTo(58, 42);
        hills.lineTo(70, 54);
        hills.closeSubpath();
        p.drawPath(hills);
        p.drawEllipse(QPointF(62, 30), 4, 4);
    });
    // The labelled buttons of the recognition dialogs, 92 x 36.
    const auto labelled = [](const QString &text) {
        return [text](QPainter &p) {
            p.setPen(pen(kAccent, 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(0.5, 0.5, 91, 35), 6, 6);
            QFont f(QStringLiteral("WenQuanYi Zen Hei"));
            f.setPixelSize(14);
            p.setFont(f);
            p.drawText(QRectF(0, 0, 92, 36), Qt::AlignCenter, text);
        };
    };
    ok &= draw(root, "photo/macro/jietu.png", { 92, 36 }, labelled(QStringLiteral("截屏截图")));
    ok &= draw(root, "photo/macro/daoru.png", { 92, 36 }, labelled(QStringLiteral("导入图片")));
    ok &= draw(root, "photo/macro/quse.png", { 92, 36 }, labelled(QStringLiteral("选取颜色")));
    // Palette button of the colour rows, 16 x 16.
    ok &= draw(root, "photo/macro/yanseban.png", { 16, 16 }, [](QPainter &p) {
        // Four quarter pies of one 14 px circle. Qt counts angles in sixteenths of a degree,
        // counter-clockwise from three o'clock, so quarter i starts at i·90·16 and spans 90·16.
        // The first colour takes the upper right quarter and kAccent the lower right.
        const QColor colours[]
            = { QColor(0xE5, 0x48, 0x4D), QColor(0xF5, 0xB7, 0x2A), QColor(0x3C, 0xB4, 0x6E), kAccent };
        for (int i = 0; i < 4; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(colours[i]);
            p.drawPie(QRectF(1, 1, 14, 14), i * 90 * 16, 90 * 16);
        }
    });

    // Cross-hair of the colour picker's magnifier, 24 x 24.
    ok &= draw(root, "photo/macro/dingwei.png", { 24, 24 }, [](QPainter &p) {
        // The colour is set here, not taken from the palette. Each arm crosses the 7-radius ring
        // and stops 4 px short of the centre (12, 12), leaving the middle open.
        p.setPen(pen(QColor(0xff, 0x30, 0x30), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 7, 7);
        p.drawLine(QPointF(12, 1), QPointF(12, 8));
        p.drawLine(QPointF(12, 16), QPointF(12, 23));
        p.drawLine(QPointF(1, 12), QPointF(8, 12));
        p.drawLine(QPointF(16, 12), QPointF(23, 12));
    });

    // Main window: title bar buttons (28 x 28; the avatar 24 x 24).
    ok &= draw(root, "photo/title/title.png", { 24, 24 }, [](QPainter &p) {
        // The head is a 4.2-radius circle at (12, 9.5). The chord from 0 to 180 degrees is the
        // upper half of a 15 x 13 ellipse, flat along y = 21, forming the shoulders.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xB8, 0xC4, 0xDE));
        p.drawEllipse(QRectF(0, 0, 24, 24));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 9.5), 4.2, 4.2);
        p.drawChord(QRectF(4.5, 14.5, 15, 13), 0, 180 * 16);
    });
    ok &= draw(root, "photo/title/more.png", { 28, 28 }, [](QPainter &p) {
        p.setPen(pen(kInk, 1.8));
        for (qreal y : { 9.0, 14.0, 19.0 })
            p.drawLine(QPointF(8, y), QPointF(20, y));
    });
    ok &= draw(root, "photo/title/min.png", { 28, 28 }, [](QPainter &p) {
        p.setPen(pen(kInk, 1.8));
        p.drawLine(QPointF(8.5, 14), QPointF(19.5, 14));
    });
    // Tab icons, 24 x 24: auto-click (a pointer with click rays), recording (a mouse with a
    // record dot), macro (a mouse).
    ok &= draw(root, "photo/title/dianji2x.png", { 24, 24 }, [](QPainter &p) {
        // The pointer is one closed path, filled with a pale tint and stroked in the accent; the
        // four short strokes above and left of its tip at (8, 7) are the click rays.
        QPainterPath arrow;
        arrow.moveTo(8, 7);
        arrow.lineTo(8, 21);
        arrow.lineTo(11.5, 17.5);
        arrow.lineTo(14.5, 22.5);
        arrow.lineTo(16.5, 21.5);
        arrow.lineTo(13.5, 16.5);
        arrow.lineTo(18.5, 16);
        arrow.closeSubpath();
        p.setPen(pen(kAccent, 1.5));
        p.setBrush(QColor(0xE3, 0xEC, 0xFE));
        p.drawPath(arrow);
        p.drawLine(QPointF(8, 1.5), QPointF(8, 4));
        p.drawLine(QPointF(2, 7), QPointF(4.5, 7));
        p.drawLine(QPointF(3.2, 2.2), QPointF(5, 4));
        p.drawLine(QPointF(12.8, 2.2), QPointF(11, 4));
    });
    ok &= draw(root, "photo/title/dianji1x.png", { 24, 24 }, [](QPainter &p) {
        // The kDanger dot, radius 3.5 at (19, 17), spans x 15.5 to 22.5, just right of the body's
        // edge at 15.
        mouseBody(p, QRectF(4, 3, 11, 18), kAccent);
        p.setPen(Qt::NoPen);
        p.setBrush(kDanger);
        p.drawEllipse(QPointF(19, 17), 3.5, 3.5);
    });
    // The same body as the recording tab, moved to x 6.5 so its 11 units are centred in 24 (6.5 +
    // 5.5 = 12).
    ok &= draw(root, "photo/title/shubiao1x.png", { 24, 24 },
        [](QPainter &p) { mouseBody(p, QRectF(6.5, 3, 11, 18), kAccent); });
    // Side panel: link icons (16 x 16), scheduler and settings pictures (24 x 24), hold tip.
    ok &= draw(root, "photo/homePage/path.png", { 16, 16 }, [](QPainter &p) {
        // A circle crossed by a narrower ellipse of the same height and by a horizontal line
        // through the centre.
        p.setPen(pen(kInk, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    });
    ok &= draw(root, "photo/homePage/service.png", { 16, 16 }, [](QPainter &p) {
        p.setPen(pen(kInk, 1.3));
        p.setBrush(Qt::NoBrush);
        // The upper half arc joins two small pads at the sides, and a short line runs from the
        // right pad toward the bottom middle.
        p.drawArc(QRectF(2.5, 2, 11, 11), 0, 180 * 16);
        p.drawRoundedRect(QRectF(1.5, 7.5, 3, 5), 1, 1);
        p.drawRoundedRect(QRectF(11.5, 7.5, 3, 5), 1, 1);
        p.drawLine(QPointF(13, 12.5), QPointF(9, 14.5));
    });
    ok &= draw(root, "photo/homePage/time.png", { 24, 24 },
        [](QPainter &p) { clockFace(p, QPointF(12, 12), 9.5, kInk); });
    // The 28-frame gear scaled by 24/28, so its 16-unit glyph becomes about 13.7 px around (12,
    // 12).
    ok &= draw(root, "photo/homePage/set.png", { 24, 24 }, [](QPainter &p) {
        p.setPen(pen(kInk, 1.6));
        p.scale(24.0 / 28.0, 24.0 / 28.0);
        gear(p, QPointF(14, 14));
    });
    ok &= draw(root, "photo/homePage/prompt.png", { 16, 16 }, [](QPainter &p) {
        p.setPen(pen(kInk, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 7), QPointF(8, 11.5));
        p.setPen(pen(kInk, 2));
        p.drawPoint(QPointF(8, 4.8));
    });
    // The installer Quorel: page background, logos, banners, title-bar buttons (dark on the
    // picture, grey on the white progress page), agreement indicators, panel toggles, browse.
    const auto disc = [](QPainter &p, qreal size) {
        // A rounded square the size of the image, with corner radius 22 % of the side, then scaled
        // by size / 32 so logo's frame fills it. Size 41 gives a radius of 9.02 and a scale of
        // 1.28.
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
        p.scale(size / 32, size / 32);
        logo(p);
    };
    // A vertical gradient, both ends at x = 0, from a pale tint at the top to white at the bottom.
    // Two circles in the accent's RGB at alpha 18 hang over the top right and bottom left edges.
    ok &= draw(root, "installer/mouse/bjaz.png", { 1000, 730 }, [](QPainter &p) {
        QLinearGradient sky(0, 0, 0, 730);
        sky.setColorAt(0, QColor(0xEA, 0xF1, 0xFF));
        sky.setColorAt(1, Qt::white);
        p.fillRect(QRectF(0, 0, 1000, 730), sky);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x36, 0x70, 0xF7, 18));
        p.drawEllipse(QRectF(700, -160, 460, 460));
        p.drawEllipse(QRectF(-140, 300, 380, 380));
    });
    ok &= draw(root, "installer/mouse/xiaologo.png", { 41, 41 }, [&](QPainter &p) { disc(p, 41); });
    ok &= draw(root, "installer/mouse/logo.png", { 181, 181 }, [&](QPainter &p) { disc(p, 181); });
    ok &= draw(root, "installer/icon/logo.png", { 64, 64 }, [&](QPainter &p) { disc(p, 64); });
    // The two banners share one layout, mirrored. For i = 1 the circle and logo sit right (640,
    // 760) and the text left at x 80; for i = 0 the reverse, with the text at x 440. i also picks
    // the gradient colours and texts.
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("installer/mouse/banner%1.png").arg(i);
        ok &= draw(root, name, { 1000, 480 }, [i](QPainter &p) {
            QLinearGradient sky(0, 0, 1000, 480);
            sky.setColorAt(0, i ? kAccent : QColor(0x27, 0x8E, 0xFF));
            sky.setColorAt(1, i ? QColor(0x6F, 0x9B, 0xFF) : QColor(0x5B, 0x4F, 0xF0));
            p.fillRect(QRectF(0, 0, 1000, 480), sky);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 30));
            p.drawEllipse(QRectF(i ? 640 : 40, 60, 360, 360));
            // save and restore keep the logo's 5x scale (a 160 px square) from reaching the text,
            // which is laid out in image pixels.
            p.save();
            p.translate(i ? 760 : 160, 150);
            p.scale(5, 5);
            logo(p);
            p.restore();
            QFont font(QStringLiteral("WenQuanYi Zen Hei"));
            font.setPixelSize(40);
            font.setBold(true);
            p.setFont(font);
            p.setPen(Qt::white);
            const QRectF text(i ? 80 : 440, 170, 500, 60);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                i ? QStringLiteral("鼠标连点 一键完成") : QStringLiteral("录制回放 精准还原"));
            font.setPixelSize(20);
            font.setBold(false);
            p.setFont(font);
            // The subtitle uses the same 500 x 60 box moved 60 px down, below the 40 px bold
            // title.
            p.drawText(text.translated(0, 60), Qt::AlignLeft | Qt::AlignVCenter,
                i ? QStringLiteral("自定义间隔与次数，解放双手")
                  : QStringLiteral("宏命令编辑，复杂操作自动化"));
        });
    }
    // The -1-1 files use dark and the -1 files grey; their shapes are otherwise identical.
    const QColor dark(80, 80, 80), grey(150, 150, 150);
    ok &= draw(root, "installer/icon/min1-1.png", { 31, 31 }, [&](QPainter &p) {
        p.setPen(pen(dark, 1.6));
        p.drawLine(QPointF(10, 16), QPointF(21, 16));
    });
    ok &= draw(root, "installer/icon/close1-1.png", { 31, 31 }, [&](QPainter &p) {
        p.setPen(pen(dark, 1.6));
        cross(p, QPointF(15.5, 15.5), 5.5);
    });
    ok &= draw(root, "installer/icon/min-1.png", { 31, 31 }, [&](QPainter &p) {
        p.setPen(pen(grey, 1.6));
        p.drawLine(QPointF(10, 16), QPointF(21, 16));
    });
    ok &= draw(root, "installer/icon/close-1.png", { 31, 31 }, [&](QPainter &p) {
        p.setPen(pen(grey, 1.6));
        cross(p, QPointF(15.5, 15.5), 5.5);
    });
    // The 17 px indicators use the radio trick: a 16 px circle offset by 0.5, so the 1 px ring
    // sits on pixel centres.
    ok &= draw(root, "installer/icon/weixuanzhong.png", { 17, 17 }, [](QPainter &p) {
        p.setPen(pen(kBorder, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(0.5, 0.5, 16, 16));
    });
    ok &= draw(root, "installer/icon/xuanzhong.png", { 17, 17 }, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QRectF(0.5, 0.5, 16, 16));
        p.setPen(pen(Qt::white, 1.8));
        p.drawLine(QPointF(4.5, 8.8), QPointF(7.5, 11.8));
        p.drawLine(QPointF(7.5, 11.8), QPointF(12.5, 5.5));
    });
    // guan points down and kai up, inside the same box.
    ok &= draw(root, "installer/icon/guan.png", { 16, 16 },
        [](QPainter &p) { chevron(p, QRectF(4, 6, 8, 4), false, QColor(0x35, 0x55, 0x47), 1.5); });
    ok &= draw(root, "installer/icon/kai.png", { 16, 16 },
        [](QPainter &p) { chevron(p, QRectF(4, 6, 8, 4), true, QColor(0x35, 0x55, 0x47), 1.5); });
    // The 28-frame folder shrunk by 20/28, so its centre (14, 14) maps to (10, 10) and its 15 x 12
    // body to about 10.7 x 8.6.
    ok &= draw(root, "installer/icon/wenjian.png", { 20, 20 }, [](QPainter &p) {
        p.scale(20.0 / 28, 20.0 / 28);
        folder(p, QPointF(14, 14));
    });

    // The recording page: its tool buttons (16 x 16; "新建文件" shares the flow dialogs' icon) and
    // the icons of its two big buttons.
    ok &= draw(root, "photo/homePage/help.png", { 16, 16 }, [](QPainter &p) {
        p.setPen(pen(kInk, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        // The hook is two cubics: the first arches from (5.8, 6.2) over to (10.2, 6.2), the second
        // comes back to the stem's end at (8, 9.6). The dot sits below at y = 12.
        QPainterPath q;
        q.moveTo(5.8, 6.2);
        q.cubicTo(5.8, 3.6, 10.2, 3.6, 10.2, 6.2);
        q.cubicTo(10.2, 7.8, 8, 7.8, 8, 9.6);
        p.drawPath(q);
        p.setPen(pen(kInk, 2));
        p.drawPoint(QPointF(8, 12));
    });
    ok &= draw(root, "photo/homePage/inputFile.png", { 16, 16 }, [](QPainter &p) {
        p.setPen(pen(kInk, 1.3));
        // A down arrow ending at (8, 10) above an open tray whose sides rise from y 14.5 to 11.
        p.drawLine(QPointF(8, 1.5), QPointF(8, 10));
        p.drawLine(QPointF(4.5, 6.5), QPointF(8, 10));
        p.drawLine(QPointF(11.5, 6.5), QPointF(8, 10));
        p.drawLine(QPointF(2, 11), QPointF(2, 14.5));
        p.drawLine(QPointF(2, 14.5), QPointF(14, 14.5));
        p.drawLine(QPointF(14, 14.5), QPointF(14, 11));
    });
    ok &= draw(root, "photo/homePage/setKey.png", { 21, 18 }, [](QPainter &p) {
        p.setPen(pen(kInk, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1.5, 3.5, 18, 11), 2, 2);
        // Four key dots 3.7 apart, x 5 to 16.1, above a space-bar line at y 11.
        for (int i = 0; i < 4; ++i)
            p.drawPoint(QPointF(5 + i * 3.7, 7.5));
        p.drawLine(QPointF(6, 11), QPointF(15, 11));
    });
    ok &= draw(root, "photo/homePage/start.png", { 20, 20 }, [](QPainter &p) {
        p.setPen(pen(Qt::white, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 16, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6.5, 6.5, 7, 7));
    });
    // Ring and triangle in the accent; run1 below repeats this shape in white.
    ok &= draw(root, "photo/homePage/run.png", { 20, 20 }, [](QPainter &p) {
        p.setPen(pen(kAccent, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 16, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        QPainterPath tri;
        tri.moveTo(8, 6);
        tri.lineTo(14, 10);
        tri.lineTo(8, 14);
        tri.closeSubpath();
        p.drawPath(tri);
    });
    // The recording editor (also fit for the macro editor): rename (24), batch edit (20),
    // search (14), undo and redo (20), its run button's icon (20, white on blue), the
    // maximise button (28) and the row icons of a wait and of a mouse event (16).
    auto pencil = [](QPainter &p, qreal s) {
        // From here on this lambda replaces the namespace pencil. It draws in a 24-unit frame,
        // scaling by s / 24 before the pen is set, so the 1.8 stroke shrinks with it (1.5 px for s
        // = 20). The body's pointed end is at the lower left, and a cross line sits near its upper
        // end. The scale stays on the painter afterwards.
        p.scale(s / 24, s / 24);
        p.setPen(pen(kInk, 1.8));
        p.setBrush(Qt::NoBrush);
        QPainterPath body;
        body.moveTo(5, 19);
        body.lineTo(6, 14.5);
        body.lineTo(15.5, 5);
        body.lineTo(19, 8.5);
        body.lineTo(9.5, 18);
        body.closeSubpath();
        p.drawPath(body);
        p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
    };
    ok &= draw(root, "photo/operate/edit.png", { 24, 24 }, [&](QPainter &p) { pencil(p, 24); });
    ok &= draw(root, "photo/operate/edit1.png", { 20, 20 }, [&](QPainter &p) {
        // Drawn after pencil returns, so it is still in the scaled 24-unit frame with the same
        // pen: (12, 19.5) to (20, 19.5) lands at x 10 to about 16.7, y 16.25, in the 20 px image.
        pencil(p, 20);
        p.drawLine(QPointF(12, 19.5), QPointF(20, 19.5));
    });
    ok &= draw(root, "photo/operate/search.png", { 14, 14 }, [](QPainter &p) {
        p.setPen(pen(kInk, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5, 1.5, 8.5, 8.5));
        p.drawLine(QPointF(9, 9), QPointF(12.5, 12.5));
    });
    // A fixed 20 px variant of the namespace turnArrow with the flag reversed. back = true keeps
    // the head at (4.5, 8) on the left; false mirrors the icon about x = 10 by translating 20 and
    // flipping.
    auto turnArrow = [](QPainter &p, bool back) {
        if (!back) {
            p.translate(20, 0);
            p.scale(-1, 1);
        }
        p.setPen(pen(kInk, 1.6));
        p.setBrush(Qt::NoBrush);
        QPainterPath arc;
        arc.moveTo(4.5, 8);
        arc.lineTo(12, 8);
        arc.cubicTo(18, 8, 18, 16.5, 12, 16.5);
        arc.lineTo(7, 16.5);
        p.drawPath(arc);
        p.drawLine(QPointF(4.5, 8), QPointF(8, 4.5));
        p.drawLine(QPointF(4.5, 8), QPointF(8, 11.5));
    };
    ok &= draw(root, "photo/title/chexiao.png", { 20, 20 }, [&](QPainter &p) { turnArrow(p, true); });
    ok &= draw(root, "photo/title/huifu.png", { 20, 20 }, [&](QPainter &p) { turnArrow(p, false); });
    ok &= draw(root, "photo/homePage/run1.png", { 20, 20 }, [](QPainter &p) {
        p.setPen(pen(Qt::white, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 16, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        QPainterPath tri;
        tri.moveTo(8, 6);
        tri.lineTo(14, 10);
        tri.lineTo(8, 14);
        tri.closeSubpath();
        p.drawPath(tri);
    });
    // A square from 8.5 to 19.5, centred at 14 in the 28 px button.
    ok &= draw(root, "photo/title/max.png", { 28, 28 }, [](QPainter &p) {
        p.setPen(pen(kInk, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(8.5, 8.5, 11, 11));
    });
    // With the 1.8 pen, the ring's outer edge is 8 + 6.2 + 0.9 = 15.1, inside the 16 px image.
    ok &= draw(root, "photo/operate/sleep.png", { 16, 16 },
        [](QPainter &p) { clockFace(p, QPointF(8, 8), 6.2, kAccent); });
    // The same 8 x 13 body as the editor's mouse, but mouseBody puts the split at 1.5 + 5.2 = 6.7.
    ok &= draw(root, "photo/operate/mouse.png", { 16, 16 },
        [](QPainter &p) { mouseBody(p, QRectF(4, 1.5, 8, 13), kAccent); });
    // Promoted-software page: download, installer package and link; the busy indicator's frames
    // (assembled into q.gif with ImageMagick: convert -delay 8 -loop 0 -dispose previous
    // resources/photo/operate/q_frames/*.png resources/photo/operate/q.gif).
    ok &= draw(root, "photo/operate/xiazai.png", { 28, 28 }, [&](QPainter &p) {
        // A shaft from y 5 to 17, head strokes meeting at (14, 17.5), and a baseline at y 22.
        p.setPen(pen(kAccent, 1.8));
        p.drawLine(QPointF(14, 5), QPointF(14, 17));
        p.drawLine(QPointF(9, 12.5), QPointF(14, 17.5));
        p.drawLine(QPointF(19, 12.5), QPointF(14, 17.5));
        p.drawLine(QPointF(6, 22), QPointF(22, 22));
    });
    // An open box: the front from y 9 to 23, slanted sides up to a top line at y 5, and a short
    // stroke down the middle.
    ok &= draw(root, "photo/operate/anzhuangbao.png", { 28, 28 }, [&](QPainter &p) {
        p.setPen(pen(kAccent, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(5, 9, 18, 14));
        p.drawLine(QPointF(5, 9), QPointF(9, 5));
        p.drawLine(QPointF(23, 9), QPointF(19, 5));
        p.drawLine(QPointF(9, 5), QPointF(19, 5));
        p.drawLine(QPointF(14, 9), QPointF(14, 15));
    });
    // Two 11 x 7 capsules overlapping by 2 units at the centre, rotated by -45 so the chain runs
    // from lower left to upper right.
    ok &= draw(root, "photo/operate/lianjie.png", { 28, 28 }, [&](QPainter &p) {
        p.setPen(pen(kAccent, 1.8));
        p.setBrush(Qt::NoBrush);
        p.translate(14, 14);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-10, -3.5, 11, 7), 3.5, 3.5);
        p.drawRoundedRect(QRectF(-1, -3.5, 11, 7), 3.5, 3.5);
    });
    // The scheduler's empty panel: an open, empty box.
    ok &= draw(root, "photo/title/window.png", { 120, 90 }, [](QPainter &p) {
        // The box is filled pale. The flaps are two unclosed strokes started with moveTo, so they
        // add no filled area. The three accent strokes above fan out from the middle.
        p.setPen(pen(kBorder, 2));
        p.setBrush(QColor(0xF5, 0xF6, 0xFA));
        QPainterPath box;
        box.moveTo(20, 40);
        box.lineTo(100, 40);
        box.lineTo(100, 82);
        box.lineTo(20, 82);
        box.closeSubpath();
        p.drawPath(box);
        QPainterPath flaps;
        flaps.moveTo(20, 40);
        flaps.lineTo(8, 24);
        flaps.moveTo(100, 40);
        flaps.lineTo(112, 24);
        p.drawPath(flaps);
        p.setPen(pen(kAccent, 2));
        p.drawLine(QPointF(46, 16), QPointF(50, 28));
        p.drawLine(QPointF(60, 10), QPointF(60, 26));
        p.drawLine(QPointF(74, 16), QPointF(70, 28));
    });
    // The recording page's game-mode button, 24 x 18: a game pad.
    ok &= draw(root, "photo/homePage/gram.png", { 24, 18 }, [](QPainter &p) {
        // The radius 5.5, half the 11 height, gives the body round ends; a plus sits on the left
        // and two accent dots on the right.
        p.setPen(pen(kInk, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1.5, 3.5, 21, 11), 5.5, 5.5);
        p.drawLine(QPointF(5, 9), QPointF(10, 9));
        p.drawLine(QPointF(7.5, 6.5), QPointF(7.5, 11.5));
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QPointF(16, 7.5), 1.4, 1.4);
        p.drawEllipse(QPointF(18.5, 10.5), 1.4, 1.4);
    });
    // Each of the 8 frames draws the same eight dots, 45 degrees apart, on a radius-10 circle
    // around (15, 15); only their alpha changes. Alpha is 0.15 + 0.85·k/7 with k = (i - frame + 8)
    // % 8, where the +8 keeps the left operand of % non-negative. In frame 0, dot 7 is opaque; in
    // frame 1, dot 0 is, so the bright dot steps clockwise on screen.
    for (int frame = 0; frame < 8; ++frame) {
        const QString name = QStringLiteral("photo/operate/q_frames/q%1.png").arg(frame);
        ok &= draw(root, name, { 30, 30 }, [frame](QPainter &p) {
            p.setPen(Qt::NoPen);
            for (int i = 0; i < 8; ++i) {
                QColor dot = kAccent;
                dot.setAlphaF(0.15 + 0.85 * (((i - frame + 8) % 8) / 7.0));
                p.setBrush(dot);
                const qreal a = i * M_PI / 4;
                // Dot centres reach 15 ± 10; with radius 2.6 they stay within 2.4 to 27.6 of the
                // 30 px image.
                p.drawEllipse(QPointF(15 + 10 * std::cos(a), 15 + 10 * std::sin(a)), 2.6, 2.6);
            }
        });
    }
    // Exit status 1 means at least one PNG could not be written.
    return ok ? 0 : 1;
}
