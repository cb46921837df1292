// Grabs read the colours the X server says its pixels are, at the depth of the screen it runs
// on: ctest runs this on X servers of depth 16, 15, 30 and 8 (pseudo colour) as well as on the
// shared 24-bit one. The pixels shown are the server's own values, and what it answers for them
// (XQueryColors) is the truth; searches find what is shown in those colours.
#include "engine/recognition.h"
#include "platform/fake_screen.h"
#include "platform/screen.h"
#include "support/pixel_window.h"

#include <QThread>
#include <QtTest>

#include <X11/X.h>

using testsupport::PixelWindow;

namespace {

// Pixel values laid out in rows of `width`, the last row padded with the first value.
QVector<unsigned long> padded(QVector<unsigned long> pixels, int width)
{
    while (pixels.size() % width)
        pixels.append(pixels.value(0));
    return pixels;
}

// Where grabbed and expected first differ, with the pixel value shown there.
QString firstDifference(const QImage &got, const QImage &expected, const QVector<unsigned long> &pixels)
{
    if (got.size() != expected.size())
        return QString("grabbed %1x%2, shown %3x%4")
            .arg(got.width()).arg(got.height()).arg(expected.width()).arg(expected.height());
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != expected.pixel(x, y))
                return QString("at (%1,%2) pixel 0x%3 reads #%4, the server says #%5")
                    .arg(x).arg(y).arg(pixels.value(y * got.width() + x), 0, 16)
                    .arg(got.pixel(x, y) & 0xffffff, 6, 16, QChar('0'))
                    .arg(expected.pixel(x, y) & 0xffffff, 6, 16, QChar('0'));
    return QString();
}

QString rgbText(QRgb c)
{
    return QString("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Deterministic pixel values within the given planes.
QVector<unsigned long> scattered(int count, unsigned long planes, quint32 seed)
{
    QVector<unsigned long> out;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out.append((seed ^ (seed >> 13) * 2654435761u) & planes);
    }
    return out;
}

} // namespace

class TestScreenDepthsX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyPixelValue();
    void namedColours_data();
    void namedColours();
    void shownColour();
    void findColour();
    void findPicture();

private:
    static constexpr QRect kPatch { 700, 400, 64, 48 };
    static constexpr QPoint kGreenAt { 13, 17 };
    std::unique_ptr<PixelWindow> searchedPatch(QRgb *green) const;
    // Every value a channel holds, each channel alone, and then every pixel value of a
    // 16-bit-or-less visual or a spread of them (all colour map entries when indexed).
    QVector<unsigned long> pixelSample() const;

    testsupport::PixelLayout m_layout;
};

void TestScreenDepthsX11::initTestCase()
{
    m_layout = testsupport::defaultPixelLayout();
    QVERIFY2(m_layout.depth > 0, "no X server");
    qInfo("screen of depth %d, visual class %d", m_layout.depth, m_layout.visualClass);
}

QVector<unsigned long> TestScreenDepthsX11::pixelSample() const
{
    QVector<unsigned long> out;
    if (m_layout.indexed()) {
        for (int i = 0; i < m_layout.mapEntries; ++i)
            out.append(static_cast<unsigned long>(i));
        return out;
    }
    unsigned long planes = 0;
    for (unsigned long mask : m_layout.masks) {
        const int shift = __builtin_ctzl(mask);
        for (unsigned long level = 0; level <= mask >> shift; ++level)
            out.append(level << shift);
        planes |= mask;
    }
    if (m_layout.depth <= 16) {
        for (unsigned long p = 0; p <= planes; ++p)
            if ((p & planes) == p)
                out.append(p);
    } else {
        out += scattered(256 * 256, planes, 62);
    }
    return out;
}

void TestScreenDepthsX11::everyPixelValue()
{
    const int width = 256;
    const QVector<unsigned long> pixels = padded(pixelSample(), width);
    const QRect where(40, 30, width, pixels.size() / width);
    PixelWindow window(where, pixels);
    QVERIFY(window.isShown());
    const QImage expected = window.serverColours();
    QVERIFY(!expected.isNull());

    QImage got;
    (void)QTest::qWaitFor([&] { return (got = platform::screen().grab(where)) == expected; }, 20000);
    QVERIFY2(got == expected, qPrintable(firstDifference(got, expected, pixels)));
    // The same through a whole-screen grab, and on a thread of its own (a connection of its own).
    const QImage whole = platform::screen().grab();
    QVERIFY2(whole.copy(where) == expected, qPrintable(firstDifference(whole.copy(where), expected, pixels)));
    QImage fromWorker;
    QThread *worker = QThread::create([&] { fromWorker = platform::screen().grab(where); });
    worker->start();
    QVERIFY(worker->wait(20000));
    delete worker;
    QVERIFY2(fromWorker == expected, qPrintable(firstDifference(fromWorker, expected, pixels)));
}

void TestScreenDepthsX11::namedColours_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("white") << qRgb(255, 255, 255);
    QTest::newRow("black") << qRgb(0, 0, 0);
    QTest::newRow("grey") << qRgb(128, 128, 128);
    QTest::newRow("green") << qRgb(37, 201, 90);
}

// A colour as a client allocates it: the pixel the server gives, and what it says that pixel is.
void TestScreenDepthsX11::namedColours()
{
    QFETCH(QRgb, colour);
    QRgb server = 0;
    const unsigned long pixel = testsupport::allocatedPixel(colour, &server);
    const QRect where(600, 300, 8, 8);
    PixelWindow window(where, QVector<unsigned long>(64, pixel));
    QVERIFY(window.isShown());
    const QRgb read = platform::screen().pixel(where.center()).rgb();
    qInfo("depth %d: %s as pixel 0x%lx reads %s, the server says %s", m_layout.depth, qPrintable(rgbText(colour)),
        pixel, qPrintable(rgbText(read)), qPrintable(rgbText(server)));
    QCOMPARE(rgbText(read), rgbText(server));
}

// shownColour tells what a grab reads where a colour is drawn as the toolkits draw it (through
// the Render extension), or, on a colour map, as a client allocates it.
void TestScreenDepthsX11::shownColour()
{
    QVector<QRgb> colours = { qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(37, 201, 90),
        qRgb(42, 206, 95), qRgb(7, 3, 252), qRgb(1, 254, 129) };
    for (unsigned long p : scattered(200, 0xffffff, 5))
        colours.append(QRgb(p) | 0xff000000u);
    QVector<unsigned long> pixels;
    if (m_layout.indexed()) {
        colours.resize(40); // fewer than the map's free entries
        for (QRgb c : colours)
            pixels.append(testsupport::allocatedPixel(c));
    } else {
        pixels = testsupport::renderedPixels(colours);
    }
    QCOMPARE(pixels.size(), colours.size());
    const QRect where(200, 700, colours.size(), 1);
    PixelWindow window(where, pixels);
    QVERIFY(window.isShown());
    const QImage got = platform::screen().grab(where);
    QCOMPARE(got.size(), where.size());
    for (int i = 0; i < colours.size(); ++i) {
        const QRgb shown = platform::screen().shownColour(colours[i]);
        if (got.pixel(i, 0) != shown)
            QFAIL(qPrintable(QString("%1 drawn as pixel 0x%2 reads %3, shownColour says %4")
                                 .arg(rgbText(colours[i])).arg(pixels[i], 0, 16)
                                 .arg(rgbText(got.pixel(i, 0)), rgbText(shown))));
    }
    if (m_layout.indexed())
        return;
    // The fake screen of this depth, which tests without an X server use, reads alike.
    platform::FakeScreen fake;
    fake.setDepth(m_layout.depth);
    QImage drawn(where.size(), QImage::Format_ARGB32);
    for (int i = 0; i < colours.size(); ++i) {
        drawn.setPixel(i, 0, colours[i]);
        QCOMPARE(rgbText(fake.shownColour(colours[i])), rgbText(got.pixel(i, 0)));
    }
    fake.setDesktop(drawn);
    QCOMPARE(fake.grab(), got);
}

// A patch of scattered pixels with one pixel of the green the searches look for; no other
// pixel on the screen has the server's colour of it.
std::unique_ptr<PixelWindow> TestScreenDepthsX11::searchedPatch(QRgb *green) const
{
    const unsigned long greenPixel = testsupport::allocatedPixel(qRgb(37, 201, 90), green);
    QVector<unsigned long> pixels;
    if (m_layout.indexed()) {
        for (int i = 0; i < kPatch.width() * kPatch.height(); ++i)
            pixels.append(static_cast<unsigned long>(i * 7 % m_layout.mapEntries));
    } else {
        pixels = scattered(
            kPatch.width() * kPatch.height(), m_layout.masks[0] | m_layout.masks[1] | m_layout.masks[2], 9);
    }
    const QVector<QRgb> colours = testsupport::serverColours(pixels);
    for (int i = 0; i < pixels.size(); ++i)
        if (colours[i] == *green)
            pixels[i] = 0;
    pixels[kGreenAt.y() * kPatch.width() + kGreenAt.x()] = greenPixel;
    return std::make_unique<PixelWindow>(kPatch, pixels);
}

void TestScreenDepthsX11::findColour()
{
    QRgb green = 0;
    const auto patch = searchedPatch(&green);
    QVERIFY(patch->isShown());
    FindColorData record;
    record.colour = StoredColor::fromQColor(QColor(green));
    record.tolerance = 1;
    QPoint at(-1, -1);
    QVERIFY2(findColorOnScreen(&record, &at), qPrintable("no " + rgbText(green) + " on the screen"));
    QCOMPARE(at, kPatch.topLeft() + kGreenAt);
}

void TestScreenDepthsX11::findPicture()
{
    QRgb green = 0;
    const auto patch = searchedPatch(&green);
    QVERIFY(patch->isShown());
    FindPictureData record;
    record.picture = patch->serverColours().copy(8, 6, 40, 30);
    record.similarity = 100;
    QPoint at(-1, -1);
    QVERIFY(findPictureOnScreen(&record, &at));
    QCOMPARE(at, kPatch.topLeft() + QPoint(8, 6));
}

QTEST_MAIN(TestScreenDepthsX11)
#include "test_screen_depths_x11.moc"
