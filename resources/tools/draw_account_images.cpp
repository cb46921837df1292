// Draws the images of the log-in dialog (resources/account/): header, WeChat mark, window
// logo, close button and the loading animation (an animated GIF, which Qt reads but cannot
// write, so this tool writes it itself). Not part of the build; rebuild the files with:
//   g++ -std=c++17 -fPIC resources/tools/draw_account_images.cpp $(pkg-config --cflags --libs Qt5Gui) \
//     -o /tmp/draw_account_images && QT_QPA_PLATFORM=offscreen /tmp/draw_account_images resources
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

const QColor kAccent(0x36, 0x70, 0xF7);
const QColor kWeChat(0x28, 0xC4, 0x45);
const QColor kInk(93, 100, 129);

QImage canvas(QSize size, const std::function<void(QPainter &)> &paint)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return img;
}

bool save(const QString &root, const QString &path, const QImage &img)
{
    const QString file = root + "/account/" + path;
    QDir().mkpath(QFileInfo(file).path());
    if (!img.save(file, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

// A white mouse on the accent disc, as the program's other logos.
void logo(QPainter &p, qreal size)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QRectF(0, 0, size, size));
    const qreal u = size / 32;
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(10 * u, 6 * u, 12 * u, 20 * u), 6 * u, 6 * u);
    p.setPen(QPen(kAccent, 1.4 * u));
    p.drawLine(QPointF(16 * u, 7 * u), QPointF(16 * u, 13 * u));
}

// One frame of the spinner: twelve spokes, the one at step brightest, on white.
QImage spinnerFrame(int step, int frames)
{
    QImage img(41, 41, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(20.5, 20.5);
    for (int i = 0; i < frames; ++i) {
        const int age = (step - i + frames) % frames;
        QColor c = kAccent;
        c.setAlphaF(1.0 - 0.8 * age / (frames - 1));
        p.setPen(QPen(c, 3.2, Qt::SolidLine, Qt::RoundCap));
        p.save();
        p.rotate(360.0 * i / frames);
        p.drawLine(QPointF(0, -16), QPointF(0, -9));
        p.restore();
    }
    return img;
}

// An animated GIF of RGB frames over a palette of 128 steps from white to the accent colour.
// The LZW stream uses 8-bit codes that are all literals, with a clear code before the table
// would widen them, so each code is one byte.
QByteArray writeGif(const QList<QImage> &frames, int delayCs)
{
    constexpr int kColours = 128;
    auto shade = [&](int i) {
        const qreal t = qreal(i) / (kColours - 1);
        return QColor::fromRgbF(
            1 - t * (1 - kAccent.redF()), 1 - t * (1 - kAccent.greenF()), 1 - t * (1 - kAccent.blueF()));
    };
    auto index = [&](QRgb px) {
        // How far from white, measured on the channel the accent moves most.
        const qreal t = (255 - qRed(px)) / qreal(255 - kAccent.red());
        return qBound(0, qRound(t * (kColours - 1)), kColours - 1);
    };
    const int w = frames.first().width(), h = frames.first().height();
    QByteArray out("GIF89a");
    auto u16 = [&](int v) {
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    };
    u16(w);
    u16(h);
    out.append(char(0xF0 | 6)); // global table of 2^(6+1) colours
    out.append('\0');
    out.append('\0');
    for (int i = 0; i < kColours; ++i) {
        const QColor c = shade(i);
        out.append(char(c.red()));
        out.append(char(c.green()));
        out.append(char(c.blue()));
    }
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop for ever
    constexpr int kMinCodeSize = 7, kClear = 128, kEnd = 129, kRun = 120;
    for (const QImage &frame : frames) {
        out.append("\x21\xF9\x04\x04", 4); // graphic control: do not dispose
        u16(delayCs);
        out.append('\0');
        out.append('\0');
        out.append(',');
        u16(0);
        u16(0);
        u16(w);
        u16(h);
        out.append('\0');
        out.append(char(kMinCodeSize));
        QByteArray codes;
        int run = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (run % kRun == 0)
                    codes.append(char(kClear));
                codes.append(char(index(frame.pixel(x, y))));
                ++run;
            }
        }
        codes.append(char(kEnd));
        for (int i = 0; i < codes.size(); i += 255) {
            const QByteArray block = codes.mid(i, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        out.append('\0');
    }
    out.append(';');
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources");
    bool ok = true;

    // Header of the log-in dialog, 401 x 200: a soft accent gradient with the logo.
    ok &= save(root, "Brevix/icon/dlbj.png", canvas({ 401, 200 }, [](QPainter &p) {
        QLinearGradient g(0, 0, 401, 200);
        g.setColorAt(0, QColor(230, 244, 253));
        g.setColorAt(0.6, QColor(211, 222, 255));
        g.setColorAt(1, QColor(232, 231, 254));
        QPainterPath top;
        top.addRoundedRect(QRectF(0, 0, 401, 220), 10, 10);
        p.fillPath(top, g);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 90));
        p.drawEllipse(QRectF(250, -60, 220, 220));
        p.drawEllipse(QRectF(-70, 110, 180, 180));
        p.translate(168, 60);
        logo(p, 64);
    }));
    // WeChat mark, 24 x 24: two speech bubbles on the green disc.
    ok &= save(root, "Brevix/icon/wx.png", canvas({ 24, 24 }, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kWeChat);
        p.drawEllipse(QRectF(0, 0, 24, 24));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(4, 5.5, 10.5, 8.5));
        p.drawEllipse(QRectF(10, 10, 10, 8));
        p.setBrush(kWeChat);
        for (QPointF c : { QPointF(7.3, 9), QPointF(11.2, 9), QPointF(13, 13.5), QPointF(16.8, 13.5) })
            p.drawEllipse(c, 0.9, 0.9);
    }));
    // Window icon of the log-in dialog.
    ok &= save(root, "Dornix/icon/logo.png", canvas({ 32, 32 }, [](QPainter &p) { logo(p, 32); }));
    // Close button of the log-in dialog: a cross, drawn on its light-blue button.
    ok &= save(root, "Plenvo/images/guanbi.png", canvas({ 16, 16 }, [](QPainter &p) {
        p.setPen(QPen(kInk, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(3.5, 12.5), QPointF(12.5, 3.5));
    }));

    // Loading animation, 41 x 41, twelve frames.
    QList<QImage> frames;
    for (int i = 0; i < 12; ++i)
        frames << spinnerFrame(i, 12);
    QFile gif(root + "/account/Brevix/icon/q.gif");
    ok &= gif.open(QIODevice::WriteOnly) && gif.write(writeGif(frames, 8)) > 0;
    return ok ? 0 : 1;
}
