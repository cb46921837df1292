// Template matching on images: exact places, the same scores and the same found / not found as
// one plain OpenCV call (with and without a similarity, so any place the search leaves out must
// truly score below it), the same answer as an exact computation on any number of cores where
// the plain call's own rounding is too coarse, flat templates matched by colour, templates that
// cannot match, and several searches at once; what searches keep for later ones stays within
// its bounds.
#include "engine/correlation.h"
#include "engine/correlation_fftw.h"
#include "engine/correlation_tiling.h"
#include "engine/parallel_bands.h"
#include "engine/template_match.h"
#include "support/recognition_scene.h"

#include <QPainter>
#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using testsupport::texturedPicture;

namespace {

// The correlation that the search must reproduce: one cv::matchTemplate call on the 4-channel
// matrices; among places within rounding (1e-5) of the best, the first in row order.
TemplateMatch plainMatch(const cv::Mat &image, const cv::Mat &templ)
{
    cv::Mat map;
    cv::matchTemplate(image, templ, map, cv::TM_CCOEFF_NORMED);
    double best = 0;
    cv::minMaxLoc(map, nullptr, &best);
    for (int y = 0; y < map.rows; ++y)
        for (int x = 0; x < map.cols; ++x)
            if (map.at<float>(y, x) >= float(best - 1e-5))
                return { true, best, QPoint(x, y) };
    return {};
}

// The correlation computed exactly: at every place integer sums over the four channels, then
// double precision, with OpenCV's rule for flat windows and its clipping; among places within
// 1e-5 of the best, the first in row order.
TemplateMatch exactMatch(const cv::Mat &image, const cv::Mat &templ)
{
    const long long n = static_cast<long long>(templ.total());
    struct Sums
    {
        long long values[4] = {}, products[4] = {}, squares = 0;
        double deviation = 0; // squared deviation from the mean, over the channels
    };
    // Per byte of a row, summed down the window's rows (each fits in 32 bits), then per channel.
    const std::size_t rowBytes = 4 * std::size_t(templ.cols);
    std::vector<int> values(rowBytes), squares(rowBytes), products(rowBytes);
    auto sumsOf = [&](const cv::Mat &window) {
        std::fill(values.begin(), values.end(), 0);
        std::fill(squares.begin(), squares.end(), 0);
        std::fill(products.begin(), products.end(), 0);
        for (int y = 0; y < templ.rows; ++y) {
            const uchar *w = window.ptr<uchar>(y);
            const uchar *t = templ.ptr<uchar>(y);
            for (std::size_t i = 0; i < rowBytes; ++i) {
                values[i] += w[i];
                squares[i] += w[i] * w[i];
                products[i] += w[i] * t[i];
            }
        }
        Sums s;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            s.values[i % 4] += values[i];
            s.squares += squares[i];
            s.products[i % 4] += products[i];
        }
        long long scaled = n * s.squares;
        for (long long v : s.values)
            scaled -= v * v;
        s.deviation = double(scaled) / double(n);
        return s;
    };
    const Sums t = sumsOf(templ);
    std::vector<double> scores;
    double best = -2;
    for (int y = 0; y + templ.rows <= image.rows; ++y)
        for (int x = 0; x + templ.cols <= image.cols; ++x) {
            const Sums w = sumsOf(image(cv::Rect(x, y, templ.cols, templ.rows)));
            long long scaled = 0;
            for (int c = 0; c < 4; ++c)
                scaled += n * w.products[c] - w.values[c] * t.values[c];
            const double num = double(scaled) / double(n);
            const double norm = w.deviation <= std::min(0.5, 10 * FLT_EPSILON * double(w.squares))
                ? 0
                : std::sqrt(w.deviation) * std::sqrt(t.deviation);
            double score = 0;
            if (std::fabs(num) < norm)
                score = num / norm;
            else if (std::fabs(num) < norm * 1.125)
                score = num > 0 ? 1 : -1;
            scores.push_back(score);
            best = std::max(best, score);
        }
    const int across = image.cols - templ.cols + 1;
    for (std::size_t i = 0; i < scores.size(); ++i)
        if (scores[i] >= best - 1e-5)
            return { true, best, QPoint(int(i) % across, int(i) / across) };
    return {};
}

// Searches count this many cores while it lives.
struct CountedCores
{
    explicit CountedCores(int count) { setParallelCoresForTests(count); }
    ~CountedCores() { setParallelCoresForTests(0); }
};

// One colour with single pixels one level off in one channel: an almost flat panel.
QImage almostFlat(QSize size, QRgb colour, const std::vector<QPoint> &off, quint32 seed)
{
    QImage out(size, QImage::Format_ARGB32);
    out.fill(colour);
    quint32 state = seed;
    for (const QPoint &p : off) {
        state = state * 1664525u + 1013904223u;
        int c[3] = { qRed(colour), qGreen(colour), qBlue(colour) };
        int &changed = c[(state >> 20) % 3];
        changed += changed == 255 || (changed > 0 && state >> 31) ? -1 : 1;
        out.setPixel(p, qRgba(c[0], c[1], c[2], qAlpha(colour)));
    }
    return out;
}

// The image with its part `from` copied to `to` as well.
QImage withCopy(QImage image, const QRect &from, QPoint to)
{
    const QImage part = image.copy(from);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(to, part);
    return image;
}

// A random almost flat panel, and a picture cut from it that stands at a second place too.
struct NearFlat
{
    QImage screen, picture;
};

NearFlat nearFlat(quint32 seed)
{
    quint32 state = seed * 2654435761u + 12345u;
    auto next = [&](int n) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % quint32(n));
    };
    const QRgb colours[] = { qRgb(255, 0, 255), qRgb(255, 255, 255), qRgb(236, 236, 236), qRgb(30, 30, 30),
        qRgb(40, 90, 180) };
    const int width = 60 + next(340), height = 40 + next(160);
    const QRgb colour = colours[next(5)];
    std::vector<QPoint> off(size_t(1 + next(12)));
    for (QPoint &p : off) {
        p.setX(next(width));
        p.setY(next(height));
    }
    const QImage screen = almostFlat(QSize(width, height), colour, off, seed);
    QRect cut(0, 0, std::min(width, 2 + next(40)), std::min(height, 1 + next(80)));
    cut.moveTo(next(width - cut.width() + 1), next(height - cut.height() + 1));
    QPoint copyTo(next(width - cut.width() + 1), 0);
    copyTo.setY(next(height - cut.height() + 1));
    return { withCopy(screen, cut, copyTo), screen.copy(cut) };
}

QImage withAlphaRamp(QImage image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            image.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), 55 + (x * 200) / image.width()));
        }
    return image;
}

// A desktop as programs draw it: flat panels, title bars, buttons, lines of text, small icons.
QImage renderedDesktop(QSize size)
{
    QImage out(size, QImage::Format_ARGB32);
    out.fill(QColor(236, 236, 236));
    QPainter p(&out);
    QFont font("WenQuanYi Zen Hei");
    const QString lines[]
        = { QString::fromUtf8("文件 编辑 查看 帮助"), "Plenvo macro 12: click at (340, 200)",
              QString::fromUtf8("找图 相似度 90%"), "The quick brown fox jumps over 13 lazy dogs" };
    for (int i = 0; i < 3; ++i) {
        const QRect window(30 + i * 410, 40 + i * 60, 380, 300 + i * 40);
        p.fillRect(window, Qt::white);
        p.setPen(QColor(120, 120, 120));
        p.drawRect(window.adjusted(0, 0, -1, -1));
        p.fillRect(QRect(window.topLeft(), QSize(window.width(), 26)), QColor(40 + i * 30, 90, 180));
        font.setPixelSize(14);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(window.topLeft() + QPoint(10, 18), QString("Window %1 - %2").arg(i + 1).arg(lines[i]));
        p.setPen(Qt::black);
        for (int line = 0; line < 8; ++line) {
            font.setPixelSize(12 + (line + i) % 4 * 2);
            p.setFont(font);
            p.drawText(window.topLeft() + QPoint(12, 50 + line * 26), lines[(line + i) % 4]);
        }
        const QRect button(window.right() - 100, window.bottom() - 40, 84, 28);
        p.setBrush(QColor(225, 225, 225));
        p.setPen(QColor(150, 150, 150));
        p.drawRoundedRect(button, 4, 4);
        p.setPen(Qt::black);
        p.drawText(button, Qt::AlignCenter, i == 1 ? QString::fromUtf8("确定") : QString("OK %1").arg(i));
    }
    for (int i = 0; i < 12; ++i) { // a task bar of icons
        const QRect icon(40 + i * 44, size.height() - 40, 32, 32);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv(i * 30, 180, 200));
        p.drawEllipse(icon);
        p.setBrush(QColor::fromHsv(i * 30 + 15, 220, 120));
        p.drawRect(icon.adjusted(10, 10 - i % 3, -10 + i % 4, -10));
    }
    p.end();
    return out;
}

// Smooth colour waves, with faint noise so that no two places are the same.
QImage gradientDesktop(QSize size)
{
    QImage out(size, QImage::Format_ARGB32);
    quint32 state = 99;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 29) - 4;
            const double u = x / 97.0, v = y / 61.0;
            out.setPixel(x, y,
                qRgb(int(120 + 60 * std::sin(u + 0.5 * v)) + noise,
                    int(120 + 50 * std::cos(0.7 * u - v)) - noise,
                    int(110 + 40 * std::sin(0.3 * u * v / 10 + u)) + noise / 2));
        }
    return out;
}

// Every pixel random, in all four channels' colours.
QImage noisePicture(QSize size, quint32 seed)
{
    QImage out(size, QImage::Format_ARGB32);
    quint32 state = seed;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            out.setPixel(x, y, qRgb(int(state >> 24), int(state >> 16) & 255, int(state >> 8) & 255));
        }
    return out;
}

// Every channel moved by delta, as a brighter or darker display would show it.
QImage brightened(QImage image, int delta)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            image.setPixel(x, y,
                qRgba(qBound(0, qRed(p) + delta, 255), qBound(0, qGreen(p) + delta, 255),
                    qBound(0, qBlue(p) + delta, 255), qAlpha(p)));
        }
    return image;
}

// Every channel of every pixel moved by up to amplitude either way.
QImage withNoise(QImage image, int amplitude, quint32 seed)
{
    quint32 state = seed;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return int(state >> 16) % (2 * amplitude + 1) - amplitude;
    };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            image.setPixel(x, y,
                qRgba(qBound(0, qRed(p) + next(), 255), qBound(0, qGreen(p) + next(), 255),
                    qBound(0, qBlue(p) + next(), 255), qAlpha(p)));
        }
    return image;
}

// A few pixels of another colour, as a cursor or a changed digit would leave.
QImage withPixelsChanged(QImage image, int count)
{
    for (int i = 0; i < count; ++i)
        image.setPixel((i * 37 + 5) % image.width(), (i * 23 + 3) % image.height(), qRgb(250, 10, 200));
    return image;
}

} // namespace

class TestTemplateMatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsPlainCall_data();
    void sameAsPlainCall();
    void sameAnswerAsPlainCall_data();
    void sameAnswerAsPlainCall();
    void sameAnswerAsExactComputation_data();
    void sameAnswerAsExactComputation();
    void equalPlacesInTilesSideBySide_data();
    void equalPlacesInTilesSideBySide();
    void searchesAtOnce();
    void keptMemoryStaysWithinBounds();
    void stopWhileComponentsAreMade();
    void largePictures_data();
    void largePictures();
    void largePictureSameOnAnyCores_data();
    void largePictureSameOnAnyCores();
    void largeTileTransformedOnSeveralThreads();
    void flatTemplate_data();
    void flatTemplate();
    void flatShareThenNearness_data();
    void flatShareThenNearness();
    void nothingCanMatch_data();
    void nothingCanMatch();
    void everyFormatGivesTheSameChannels_data();
    void everyFormatGivesTheSameChannels();

private:
    QImage m_desktop;
};

void TestTemplateMatch::initTestCase()
{
    // A busy desktop: textured everywhere, so correlation has texture to find and to confuse.
    m_desktop = texturedPicture(1920, 1080, 7);
}

void TestTemplateMatch::sameAsPlainCall_data()
{
    QTest::addColumn<QRect>("area"); // the searched image, cut from the desktop
    QTest::addColumn<QRect>("cut"); // the template, cut from the desktop
    QTest::addColumn<bool>("alphaRampInTemplate");
    QTest::addColumn<bool>("alphaRampInImage");
    const QRect all(0, 0, 1920, 1080);
    QTest::newRow("100x100") << all << QRect(1234, 567, 100, 100) << false << false;
    QTest::newRow("tall and narrow") << all << QRect(3, 900, 17, 160) << false << false;
    QTest::newRow("wide, bottom right corner") << all << QRect(1520, 1040, 400, 40) << false << false;
    QTest::newRow("template with varying alpha") << all << QRect(700, 300, 64, 48) << true << false;
    QTest::newRow("image with varying alpha") << all << QRect(700, 300, 64, 48) << false << true;
    QTest::newRow("small area") << QRect(650, 280, 150, 100) << QRect(700, 300, 64, 48) << false << false;
    QTest::newRow("template as large as the area")
        << QRect(700, 300, 64, 48) << QRect(700, 300, 64, 48) << false << false;
    QTest::newRow("one row of places")
        << QRect(600, 300, 300, 48) << QRect(700, 300, 64, 48) << false << false;
}

void TestTemplateMatch::sameAsPlainCall()
{
    QFETCH(QRect, area);
    QFETCH(QRect, cut);
    QFETCH(bool, alphaRampInTemplate);
    QFETCH(bool, alphaRampInImage);

    const QImage source = alphaRampInImage ? withAlphaRamp(m_desktop) : m_desktop;
    const QImage desktopImage = source.copy(area);
    QImage picture = source.copy(cut);
    if (alphaRampInTemplate)
        picture = withAlphaRamp(picture);
    const cv::Mat image = imageToMat(desktopImage);
    const cv::Mat templ = imageToMat(picture);

    const TemplateMatch ours = matchTemplateScore(image, templ);
    const TemplateMatch plain = plainMatch(image, templ);
    QVERIFY(ours.possible);
    QCOMPARE(ours.pos, cut.topLeft() - area.topLeft());
    QCOMPARE(ours.pos, plain.pos);
    QVERIFY2(qAbs(ours.score - plain.score) < 1e-4,
        qPrintable(QString("ours %1, plain %2").arg(ours.score).arg(plain.score)));
    if (!alphaRampInTemplate)
        QVERIFY(ours.score > 0.9999);
}

void TestTemplateMatch::sameAnswerAsPlainCall_data()
{
    QTest::addColumn<QImage>("screen");
    QTest::addColumn<QImage>("picture");
    // The similarity asked; with nearBest, its distance from the plain call's best score.
    QTest::addColumn<double>("similarity");
    QTest::addColumn<bool>("nearBest");
    auto row
        = [](const char *name, const QImage &screen, const QImage &picture, double similarity,
              bool nearBest = false) { QTest::newRow(name) << screen << picture << similarity << nearBest; };

    const QImage rendered = renderedDesktop(QSize(1280, 720));
    const QRect title(35, 42, 160, 22), button(305, 296, 92, 34), text(40, 76, 200, 20),
        icon(170, 678, 36, 36);
    row("window title", rendered, rendered.copy(title), 0.9);
    row("button", rendered, rendered.copy(button), 0.8);
    row("line of text", rendered, rendered.copy(text), 0.95);
    row("line of text, at similarity 100", rendered, rendered.copy(text), 1.0);
    row("line of text, at similarity 0", rendered, rendered.copy(text), 0.0);
    row("icon", rendered, rendered.copy(icon), 0.9);
    row("window edge on flat panels (equal places)", rendered, rendered.copy(1190, 400, 60, 40), 0.9);
    row("button brighter", rendered, brightened(rendered.copy(button), 30), 0.9);
    row("button darker", rendered, brightened(rendered.copy(button), -40), 0.9);
    row("text with noise", rendered, withNoise(rendered.copy(text), 12, 3), 0.8);
    row("icon with a few pixels changed", rendered, withPixelsChanged(rendered.copy(icon), 5), 0.9);
    row("text with noise, just below the best", rendered, withNoise(rendered.copy(text), 12, 3), -0.0009,
        true);
    row("text with noise, just above the best", rendered, withNoise(rendered.copy(text), 12, 3), 0.0009,
        true);
    row("button brighter, a hair below the best", rendered, brightened(rendered.copy(button), 30), -0.0002,
        true);
    row("button brighter, a hair above the best", rendered, brightened(rendered.copy(button), 30), 0.0002,
        true);
    row("texture nowhere on the screen", rendered, texturedPicture(50, 40, 4), 0.5);
    row("template with varying alpha", rendered, withAlphaRamp(rendered.copy(icon)), 0.8);
    row("screen with varying alpha", withAlphaRamp(rendered), withAlphaRamp(rendered).copy(title), 0.9);
    row("screen with varying alpha, just below the best", withAlphaRamp(rendered),
        withNoise(withAlphaRamp(rendered).copy(button), 8, 5), -0.0009, true);
    row("picture as large as the screen", rendered, rendered, 0.9);
    row("picture almost as large as the screen", rendered, rendered.copy(2, 1, 1275, 718), 0.9);
    row("one pixel tall", rendered, rendered.copy(40, 86, 120, 1), 0.9);
    row("one pixel wide", rendered, rendered.copy(172, 670, 1, 45), 0.9);

    const QImage odd = rendered.copy(13, 7, 1021, 701);
    row("odd screen", odd, odd.copy(301, 283, 37, 23), 0.9);
    const QImage tiny = noisePicture(QSize(7, 5), 8);
    row("7 x 5 screen", tiny, tiny.copy(3, 1, 3, 3), 0.9);
    const QImage oneRow = noisePicture(QSize(333, 1), 9);
    row("one row screen", oneRow, oneRow.copy(200, 0, 5, 1), 0.9);

    const QImage waves = gradientDesktop(QSize(800, 600));
    row("gradient", waves, waves.copy(300, 200, 64, 48), 0.95);
    row("gradient brighter", waves, brightened(waves.copy(300, 200, 64, 48), 25), 0.9);
    row("gradient with noise, just below the best", waves, withNoise(waves.copy(500, 100, 40, 40), 6, 7),
        -0.0009, true);
    row("gradient with noise, just above the best", waves, withNoise(waves.copy(500, 100, 40, 40), 6, 7),
        0.0009, true);

    const QImage noise = noisePicture(QSize(640, 480), 10);
    row("noise", noise, noise.copy(100, 200, 30, 30), 0.9);
    row("noise with noise", noise, withNoise(noise.copy(400, 50, 60, 60), 40, 11), 0.7);

    row("full screen texture, 100 x 100", m_desktop, m_desktop.copy(1234, 567, 100, 100), 0.9);
    row("full screen texture, 20 x 20 brighter", m_desktop, brightened(m_desktop.copy(480, 300, 20, 20), 20),
        0.9);
    row("full screen texture, 300 x 300 with noise", m_desktop,
        withNoise(m_desktop.copy(200, 520, 300, 300), 20, 12), 0.8);
}

void TestTemplateMatch::sameAnswerAsPlainCall()
{
    QFETCH(QImage, screen);
    QFETCH(QImage, picture);
    QFETCH(double, similarity);
    QFETCH(bool, nearBest);
    const cv::Mat image = imageToMat(screen);
    const cv::Mat templ = imageToMat(picture);
    const TemplateMatch plain = plainMatch(image, templ);
    QVERIFY(plain.possible);
    if (nearBest)
        similarity += plain.score;

    const TemplateMatch everywhere = matchTemplateScore(image, templ);
    QVERIFY(everywhere.possible);
    QCOMPARE(everywhere.pos, plain.pos);
    QVERIFY2(qAbs(everywhere.score - plain.score) < 1e-4,
        qPrintable(QString("ours %1, plain %2").arg(everywhere.score).arg(plain.score)));

    const TemplateMatch ours = matchTemplateScore(image, templ, similarity);
    QVERIFY(ours.possible);
    const bool plainFound = plain.score >= similarity;
    const bool found = ours.score >= similarity;
    if (qAbs(plain.score - similarity) > 1e-4)
        QCOMPARE(found, plainFound);
    if (found && plainFound) {
        QCOMPARE(ours.pos, plain.pos);
        QVERIFY2(qAbs(ours.score - plain.score) < 1e-4,
            qPrintable(QString("ours %1, plain %2").arg(ours.score).arg(plain.score)));
    }
}

void TestTemplateMatch::sameAnswerAsExactComputation_data()
{
    // Windows of almost no texture, where single-precision rounding (the plain call's, or the
    // transforms' of a tiling that follows the cores) errs by more than the 1e-5 that decides
    // between equal places; and screens where that leaves thousands of places open.
    QTest::addColumn<QImage>("screen");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("cores");
    std::vector<std::pair<QString, NearFlat>> cases;

    // Two pixels one level of blue apart: squared deviation exactly 0.5, a flat window.
    QImage ramp(64, 8, QImage::Format_ARGB32);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgba(240, 240, 240, 190 + x));
    ramp.setPixel(31, 4, qRgba(240, 240, 241, 220));
    cases.push_back({ "two pixels, screen with varying alpha", { ramp, ramp.copy(30, 4, 2, 1) } });
    // Only the opaque screen's alpha lifts its squares to where 0.5 is the rule's bound.
    QImage opaque(64, 8, QImage::Format_ARGB32);
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            opaque.setPixel(x, y, qRgb(230, 180 + x, 230));
    opaque.setPixel(31, 4, qRgb(230, 210, 231));
    cases.push_back({ "two pixels, opaque screen", { opaque, opaque.copy(30, 4, 2, 1) } });

    // Equal places: the picture at (118, 18) also stands at (136, 8), first in row order.
    const QImage magenta
        = withCopy(almostFlat(QSize(544, 110), qRgb(255, 0, 255),
                       { { 129, 33 }, { 324, 101 }, { 238, 37 }, { 481, 2 }, { 8, 53 }, { 237, 59 },
                           { 449, 66 }, { 281, 52 }, { 244, 74 }, { 353, 103 } },
                       31),
            QRect(118, 18, 17, 73), QPoint(136, 8));
    cases.push_back({ "equal places on a magenta panel", { magenta, magenta.copy(118, 18, 17, 73) } });
    for (quint32 seed : { 115, 246, 525, 935, 1302, 1430 })
        cases.push_back({ QString("almost flat panel %1").arg(seed), nearFlat(seed) });

    // Smooth and repeating screens: thousands of places score alike, many exactly.
    using testsupport::withCircle;
    const QImage ramp2 = testsupport::horizontalGradient(QSize(220, 90));
    cases.push_back(
        { "grey ramp, a part of it (a column of equal places)", { ramp2, ramp2.copy(100, 40, 36, 30) } });
    cases.push_back(
        { "grey ramp, a part with a circle", { ramp2, withCircle(ramp2.copy(100, 30, 40, 40)) } });
    cases.push_back({ "grey ramp, a part as a 16-bit display shows it",
        { ramp2, testsupport::asSixteenBit(ramp2.copy(90, 20, 40, 40)) } });
    // Grey tiles take one exact transform for their three colours, the others three.
    QImage tinted = ramp2;
    for (int y = 0; y < tinted.height(); ++y)
        for (int x = 150; x < tinted.width(); ++x)
            tinted.setPixel(x, y, tinted.pixel(x, y) ^ 0x000301u);
    cases.push_back({ "grey ramp tinted at its right, a part with a circle",
        { tinted, withCircle(tinted.copy(120, 30, 40, 40)) } });
    const QImage diagonal = testsupport::diagonalGradient(QSize(200, 110));
    cases.push_back(
        { "colour ramp, a part with a circle", { diagonal, withCircle(diagonal.copy(60, 30, 48, 48)) } });
    const QImage dots = testsupport::flatWithDots(QSize(240, 120), 128, 400, 3);
    cases.push_back(
        { "grey with sparse dots, a part with a circle", { dots, withCircle(dots.copy(50, 40, 30, 30)) } });
    QImage stripes(200, 80, QImage::Format_ARGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, x / 2 % 2 ? qRgb(230, 230, 230) : qRgb(60, 60, 60));
    cases.push_back(
        { "stripes, a part with a circle", { stripes, withCircle(stripes.copy(41, 20, 24, 24)) } });

    for (const auto &c : cases)
        for (int cores : { 1, 2, 4, 8 })
            QTest::newRow(qPrintable(QString("%1, %2 cores").arg(c.first).arg(cores)))
                << c.second.screen << c.second.picture << cores;
}

void TestTemplateMatch::sameAnswerAsExactComputation()
{
    QFETCH(QImage, screen);
    QFETCH(QImage, picture);
    QFETCH(int, cores);
    const cv::Mat image = imageToMat(screen);
    const cv::Mat templ = imageToMat(picture);
    const TemplateMatch exact = exactMatch(image, templ);
    const CountedCores limit(cores);

    for (double similarity : { -1.0, 0.3, 0.9 }) {
        const TemplateMatch ours = matchTemplateScore(image, templ, similarity);
        QVERIFY(ours.possible);
        QCOMPARE(ours.score >= similarity, exact.score >= similarity);
        if (exact.score >= similarity) {
            QCOMPARE(ours.pos, exact.pos);
            QVERIFY2(qAbs(ours.score - exact.score) < 1e-4,
                qPrintable(QString("ours %1, exact %2").arg(ours.score).arg(exact.score)));
        }
    }
}

void TestTemplateMatch::equalPlacesInTilesSideBySide_data()
{
    // A grey ramp twice on a noise screen: at (380, 10), and at (340, 20), later in row order but
    // to the left, so that tiles side by side meet the two in reverse row order (at one core the
    // first look's tiles split the places at x = 369, where a second look's tile of another
    // tiling could span both).
    // A band of the same ramp near the bottom, where thousands of places score 1, makes the
    // second look score the open places exactly. One pixel changed by two levels leaves a copy
    // within the 1e-5 that makes places equal.
    QTest::addColumn<QImage>("screen");
    QTest::addColumn<QImage>("picture");
    QImage ramp(16, 23, QImage::Format_ARGB32);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgb(20 + 10 * y, 20 + 10 * y, 20 + 10 * y));
    const QImage picture = ramp.copy(0, 0, 16, 16);
    const QPoint first(380, 10), second(340, 20);
    QImage screen = noisePicture(QSize(740, 760), 61);
    {
        QPainter p(&screen);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(first, picture);
        p.drawImage(second, picture);
        // Places 0-323 and 405-724 of rows 700-707: none in the columns of the two copies.
        for (int x = 0; x < 339; x += 16)
            p.drawImage(QPoint(x, 700), ramp, QRect(0, 0, std::min(16, 339 - x), 23));
        for (int x = 405; x < 740; x += 16)
            p.drawImage(QPoint(x, 700), ramp, QRect(0, 0, std::min(16, 740 - x), 23));
    }
    auto changed = [&](QPoint at) {
        QImage out = screen;
        const QRgb c = out.pixel(at + QPoint(7, 7));
        out.setPixel(at + QPoint(7, 7), qRgb(qRed(c), qGreen(c) + 2, qBlue(c)));
        return out;
    };
    QTest::newRow("equal copies") << screen << picture;
    QTest::newRow("the later copy near-equal") << changed(second) << picture;
    QTest::newRow("the first copy near-equal") << changed(first) << picture;
}

void TestTemplateMatch::equalPlacesInTilesSideBySide()
{
    QFETCH(QImage, screen);
    QFETCH(QImage, picture);
    const cv::Mat image = imageToMat(screen);
    const cv::Mat templ = imageToMat(picture);
    const TemplateMatch exact = exactMatch(image, templ);
    QCOMPARE(exact.pos, QPoint(380, 10));
    for (int cores : { 1, 2, 3, 4, 8 }) {
        const CountedCores limit(cores);
        for (double similarity : { -1.0, 0.9 }) {
            const TemplateMatch ours = matchTemplateScore(image, templ, similarity);
            QVERIFY2(ours.pos == exact.pos,
                qPrintable(QString("%1 cores, similarity %2: (%3, %4)")
                               .arg(cores)
                               .arg(similarity)
                               .arg(ours.pos.x())
                               .arg(ours.pos.y())));
            QVERIFY(qAbs(ours.score - exact.score) < 1e-4);
        }
    }
}

void TestTemplateMatch::searchesAtOnce()
{
    // Searches on several threads at once, with more pictures (and tile sizes) than the search
    // keeps transformed: each must still find its own picture.
    const QImage screen = m_desktop.copy(0, 0, 900, 700);
    const cv::Mat image = imageToMat(screen);
    const QRect cuts[] = { QRect(10, 20, 30, 30), QRect(500, 400, 100, 80), QRect(700, 100, 150, 200),
        QRect(50, 600, 64, 40), QRect(300, 300, 12, 90), QRect(820, 640, 80, 60) };
    std::vector<cv::Mat> pictures;
    for (const QRect &cut : cuts)
        pictures.push_back(imageToMat(screen.copy(cut)));
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round) {
                const int i = (t + round) % 6;
                const TemplateMatch m
                    = matchTemplateScore(image, pictures[size_t(i)], round % 2 ? 0.9 : -1.0);
                if (m.pos != cuts[i].topLeft() || m.score < 0.9999)
                    ++wrong;
            }
        });
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(wrong.load(), 0);
}

void TestTemplateMatch::keptMemoryStaysWithinBounds()
{
    // Large pictures one after another, with and without a similarity: what the search keeps
    // stays within its bounds after each. Those of half the screen are kept; those as large as
    // the screen are not, nor do they push out a small picture searched before them.
    const cv::Mat image = imageToMat(m_desktop);
    const QRect smallCut(1234, 567, 100, 100);
    const cv::Mat small = imageToMat(m_desktop.copy(smallCut));
    for (int i = 0; i < 6; ++i) {
        const bool whole = i >= 2;
        if (i == 2) {
            QCOMPARE(matchTemplateScore(image, small, 0.9).pos, smallCut.topLeft());
            QVERIFY(correlationKeepsSpectra(small));
        }
        const QRect cut = whole ? m_desktop.rect() : QRect(40 + 700 * i, 100 + 300 * i, 960, 540);
        const cv::Mat big = imageToMat(withPixelsChanged(m_desktop.copy(cut), i + 1));
        const TemplateMatch m = matchTemplateScore(image, big, i % 2 ? 0.9 : -1.0);
        QCOMPARE(m.pos, cut.topLeft());
        const KeptCorrelationMemory kept = keptCorrelationMemory();
        QVERIFY2(kept.spectra <= kKeptSpectraBytes && kept.scratch <= kKeptScratchBytes,
            qPrintable(QString("picture %1: spectra %2 bytes, scratch %3 bytes")
                           .arg(i)
                           .arg(kept.spectra)
                           .arg(kept.scratch)));
        QCOMPARE(correlationKeepsSpectra(big), !whole);
    }
    QVERIFY(correlationKeepsSpectra(small));
    QCOMPARE(matchTemplateScore(image, small, 0.9).pos, smallCut.topLeft());
}

void TestTemplateMatch::stopWhileComponentsAreMade()
{
    // A search without a similarity makes its picture's other components' spectra before its
    // tiles. Stopped once one of them is made, it leaves what it kept within the bound, beside a
    // picture searched before; the next search of its picture makes the rest, counts each once
    // and keeps the picture. On one core the components are made one after another.
    // Each picture's spectra take over half the bound, which a stopped search's would take
    // beside those before them.
    const CountedCores one(1);
    const QImage screen = m_desktop.copy(0, 0, 1280, 720);
    const cv::Mat image = imageToMat(screen);
    const QRect before(40, 60, 800, 600), stopped(400, 100, 800, 600);
    const cv::Mat first = imageToMat(withPixelsChanged(screen.copy(before), 3));
    const cv::Mat templ = imageToMat(withPixelsChanged(screen.copy(stopped), 4));
    QCOMPARE(matchTemplateScore(image, first).pos, before.topLeft());
    QVERIFY(correlationKeepsSpectra(first));
    const std::size_t onePicture = keptCorrelationMemory().spectra;
    QVERIFY(2 * onePicture > kKeptSpectraBytes);

    int made = 0;
    QThread *search = QThread::create([&] {
        const StopWatchScope stoppable;
        try {
            matchTemplateScore(image, templ);
        } catch (const SearchStopped &) {
        }
    });
    // The picture's first spectrum comes with it, the second is one of the others.
    setSpectrumMadeHookForTests([&] {
        if (++made == 2)
            search->requestInterruption();
    });
    search->start();
    QVERIFY(search->wait(120000));
    delete search;
    setSpectrumMadeHookForTests({});
    QCOMPARE(made, 2);
    QVERIFY2(keptCorrelationMemory().spectra <= kKeptSpectraBytes,
        qPrintable(QString("%1 bytes kept").arg(keptCorrelationMemory().spectra)));

    QCOMPARE(matchTemplateScore(image, templ).pos, stopped.topLeft());
    QVERIFY(correlationKeepsSpectra(templ));
    QCOMPARE(keptCorrelationMemory().spectra, onePicture);
}

void TestTemplateMatch::largePictures_data()
{
    // Pictures whose tiles are larger than those the search keeps: it frees them before the
    // second look and, of a picture it does not keep, the picture's spectra too. On a grey ramp
    // every place scores alike and the exact second look scores them all. Each picture is
    // searched twice: the second search starts from what the first kept.
    QTest::addColumn<QImage>("screen");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<bool>("kept");
    const QImage texture = m_desktop.copy(0, 0, 810, 610);
    QTest::newRow("texture, picture kept") << texture << texture.copy(6, 4, 800, 600) << true;
    const QImage ramp = testsupport::horizontalGradient(QSize(810, 610));
    QTest::newRow("grey ramp, spectra of the second look too large to keep")
        << ramp << testsupport::withCircle(ramp.copy(6, 4, 800, 600)) << false;
    const QImage largeRamp = testsupport::horizontalGradient(QSize(1110, 1010));
    QTest::newRow("grey ramp, picture too large to keep")
        << largeRamp << testsupport::withCircle(largeRamp.copy(3, 7, 1100, 1000)) << false;
}

void TestTemplateMatch::largePictures()
{
    QFETCH(QImage, screen);
    QFETCH(QImage, picture);
    QFETCH(bool, kept);
    const cv::Mat image = imageToMat(screen);
    const cv::Mat templ = imageToMat(picture);
    const TemplateMatch exact = exactMatch(image, templ);
    for (int search = 0; search < 2; ++search) {
        const TemplateMatch ours = matchTemplateScore(image, templ);
        QVERIFY(ours.possible);
        QCOMPARE(ours.pos, exact.pos);
        QVERIFY2(qAbs(ours.score - exact.score) < 1e-4,
            qPrintable(QString("ours %1, exact %2").arg(ours.score).arg(exact.score)));
        QCOMPARE(correlationKeepsSpectra(templ), kept);
        const KeptCorrelationMemory memory = keptCorrelationMemory();
        QVERIFY(memory.spectra <= kKeptSpectraBytes && memory.scratch <= kKeptScratchBytes);
    }
}

void TestTemplateMatch::largePictureSameOnAnyCores_data()
{
    // Pictures too large for more than one tile, whose transforms the cores make together, in
    // pieces: the same place and score on any number of cores.
    QTest::addColumn<QImage>("screen");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<double>("similarity");
    const QImage ramp = testsupport::diagonalGradient(QSize(1200, 760));
    const QImage circled = testsupport::withCircle(ramp.copy(20, 30, 1150, 700));
    QTest::newRow("colour ramp, a part with a circle") << ramp << circled << -1.0;
    QTest::newRow("colour ramp, a part with a circle, similarity 0.8999") << ramp << circled << 0.8999;
    const QImage texture = m_desktop.copy(0, 0, 1200, 760);
    QTest::newRow("texture, a part, similarity 0.9") << texture << texture.copy(25, 40, 1150, 700) << 0.9;
}

void TestTemplateMatch::largePictureSameOnAnyCores()
{
    QFETCH(QImage, screen);
    QFETCH(QImage, picture);
    QFETCH(double, similarity);
    const cv::Mat image = imageToMat(screen);
    const cv::Mat templ = imageToMat(picture);
    const cv::Size places(image.cols - templ.cols + 1, image.rows - templ.rows + 1);
    for (int cores : { 1, 8 }) {
        const correlation::Tiling tiling
            = correlation::chooseTiling(places, templ.size(), image.size(), cores);
        QCOMPARE(tiling.across * tiling.down, 1);
        QVERIFY(correlation::transformedInPieces(tiling.tile));
    }
    const TemplateMatch plain = plainMatch(image, templ);
    TemplateMatch first;
    for (int cores : { 1, 2, 8 }) {
        const CountedCores limit(cores);
        const TemplateMatch ours = matchTemplateScore(image, templ, similarity);
        QVERIFY(ours.possible);
        if (cores == 1) {
            first = ours;
            QCOMPARE(ours.score >= similarity, plain.score >= similarity);
            if (plain.score >= similarity)
                QVERIFY(qAbs(ours.score - plain.score) < 1e-4);
            continue;
        }
        QVERIFY2(ours.pos == first.pos && ours.score == first.score,
            qPrintable(QString("%1 cores: (%2, %3) %4, 1 core: (%5, %6) %7")
                           .arg(cores)
                           .arg(ours.pos.x())
                           .arg(ours.pos.y())
                           .arg(ours.score, 0, 'g', 17)
                           .arg(first.pos.x())
                           .arg(first.pos.y())
                           .arg(first.score, 0, 'g', 17)));
    }
}

void TestTemplateMatch::largeTileTransformedOnSeveralThreads()
{
    // A large tile's transforms: made by several threads together, the same to the bit on any
    // number of cores, and FFTW's transform of the whole tile at once.
    if (std::thread::hardware_concurrency() < 2)
        QSKIP("one core: nothing to share");
    const cv::Size tile(2048, 1280);
    QVERIFY(correlation::transformedInPieces(tile));
    const std::size_t count = correlation::spectrumCount(tile);
    const std::size_t pitch = correlation::rowPitch(tile);
    const int rows = 1000; // of values; the others zero
    std::vector<float> input(2 * count, 0.f);
    quint32 state = 17;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < tile.width; ++x) {
            state = state * 1664525u + 1013904223u;
            input[std::size_t(y) * pitch + std::size_t(x)] = float(state >> 24) - 128.f;
        }

    correlation::FftwBuffer<fftwf_complex> whole;
    float *reference = reinterpret_cast<float *>(whole.get(count));
    std::copy(input.begin(), input.end(), reference);
    const fftwf_plan plan = fftwf_plan_dft_r2c_2d(
        tile.height, tile.width, reference, correlation::asSpectrum(reference), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    double largest = 0;
    for (std::size_t i = 0; i < 2 * count; ++i)
        largest = std::max(largest, double(std::fabs(reference[i])));

    std::vector<float> spectrumOnOne, backOnOne;
    for (int cores : { 1, 2, 8 }) {
        const CountedCores limit(cores);
        correlation::FftwBuffer<fftwf_complex> buffer;
        float *data = reinterpret_cast<float *>(buffer.get(count));
        std::copy(input.begin(), input.end(), data);
        correlation::forwardTransform(tile, data, rows);
        std::vector<float> spectrum(data, data + 2 * count);
        double off = 0;
        for (std::size_t i = 0; i < 2 * count; ++i)
            off = std::max(off, double(std::fabs(spectrum[i] - reference[i])));
        QVERIFY2(off <= 1e-5 * largest, qPrintable(QString("%1 of %2").arg(off).arg(largest)));
        // Back, of which only the first rows are wanted: the input times the tile's area.
        const int wanted = 700;
        correlation::inverseTransform(tile, correlation::asSpectrum(data), wanted);
        std::vector<float> back(data, data + std::size_t(wanted) * pitch);
        for (int y = 0; y < wanted; y += 97)
            for (int x = 0; x < tile.width; x += 89) {
                const std::size_t i = std::size_t(y) * pitch + std::size_t(x);
                QVERIFY(std::fabs(back[i] / double(tile.area()) - input[i]) < 1e-3);
            }
        if (cores == 1) {
            spectrumOnOne = spectrum;
            backOnOne = back;
        } else {
            QVERIFY(spectrum == spectrumOnOne);
            QVERIFY(back == backOnOne);
        }
    }

    // The blocks of its rows run on several threads: the first waits (at most 20 s) for
    // another thread to take one.
    const CountedCores limit(8);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    correlation::forRowBlocks(tile, tile.height, [&](int first, int) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (first == 0 && std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (threads.size() > 1)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QVERIFY(threads.size() > 1);
}

void TestTemplateMatch::flatTemplate_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("score");
    QTest::addColumn<QPoint>("pos");
    // The block (37, 201, 90) stands at (800, 100), 60 x 60; a near colour stands left of it.
    QTest::newRow("the block's colour") << QColor(37, 201, 90) << QSize(40, 40) << 1.0 << QPoint(800, 100);
    QTest::newRow("as large as the block") << QColor(37, 201, 90) << QSize(60, 60) << 1.0 << QPoint(800, 100);
    QTest::newRow("larger than the block") << QColor(37, 201, 90) << QSize(60, 120) << 0.5 << QPoint(800, 40);
    QTest::newRow("rounded by a 16-bit display")
        << QColor(40, 196, 95) << QSize(40, 40) << 1.0 << QPoint(800, 100);
    QTest::newRow("a colour shown nowhere") << QColor(3, 250, 3) << QSize(40, 40) << 0.0 << QPoint(0, 0);
    QTest::newRow("one pixel") << QColor(37, 201, 90) << QSize(1, 1) << 1.0 << QPoint(800, 100);
}

void TestTemplateMatch::flatTemplate()
{
    QFETCH(QColor, colour);
    QFETCH(QSize, size);
    QFETCH(double, score);
    QFETCH(QPoint, pos);

    QImage desktopImage = m_desktop;
    QPainter painter(&desktopImage);
    painter.fillRect(QRect(800, 100, 60, 60), QColor(37, 201, 90));
    painter.fillRect(QRect(600, 100, 60, 60), QColor(60, 180, 110));
    painter.end();
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(colour);

    const TemplateMatch m = matchTemplateScore(imageToMat(desktopImage), imageToMat(picture));
    QVERIFY(m.possible);
    QCOMPARE(m.score, score);
    if (score > 0)
        QCOMPARE(m.pos, pos);
}

// A flat picture of (37, 201, 90) on grey with blocks of that colour or near it: the larger
// share of pixels that count wins, then the nearer colour (as the display shows it), then the
// first in row order; with `exact` only the colour as the display shows it counts.
void TestTemplateMatch::flatShareThenNearness_data()
{
    QTest::addColumn<QList<QRect>>("blocks");
    QTest::addColumn<QList<QColor>>("colours");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("sixteenBit"); // the display shows colours rounded to 5-6-5 bits
    QTest::addColumn<double>("score");
    QTest::addColumn<QPoint>("pos");

    const QColor colour(37, 201, 90), shade(42, 206, 95), nearer(38, 202, 91);
    const QColor asShown = QColor::fromRgb(testsupport::sixteenBitColour(colour.rgb())); // (33, 203, 90)
    const QRect early(20, 20, 10, 10), late(200, 100, 10, 10), lateShort(200, 100, 10, 9);
    using Rects = QList<QRect>;
    using Colours = QList<QColor>;
    QTest::newRow("a larger share of a shade first")
        << Rects { early, lateShort } << Colours { shade, colour } << false << false << 1.0
        << early.topLeft();
    QTest::newRow("exact: only the colour counts")
        << Rects { early, lateShort } << Colours { shade, colour } << true << false << 0.9 << QPoint(200, 99);
    QTest::newRow("equal shares: the nearer though later")
        << Rects { early, late } << Colours { shade, nearer } << false << false << 1.0 << late.topLeft();
    QTest::newRow("equal shares, equally near: the first")
        << Rects { late, QRect(20, 150, 10, 10) } << Colours { colour, colour } << false << false << 1.0
        << late.topLeft();
    QTest::newRow("exact, twice: the first")
        << Rects { late, QRect(20, 150, 10, 10) } << Colours { colour, colour } << true << false << 1.0
        << late.topLeft();
    QTest::newRow("16 bits, exact: the colour as shown")
        << Rects { early, late } << Colours { colour, asShown } << true << true << 1.0 << late.topLeft();
    QTest::newRow("16 bits: the colour as shown is the nearest")
        << Rects { early, late } << Colours { colour, asShown } << false << true << 1.0 << late.topLeft();
}

void TestTemplateMatch::flatShareThenNearness()
{
    QFETCH(QList<QRect>, blocks);
    QFETCH(QList<QColor>, colours);
    QFETCH(bool, exact);
    QFETCH(bool, sixteenBit);
    QFETCH(double, score);
    QFETCH(QPoint, pos);

    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(qRgb(128, 128, 128));
    QPainter painter(&image);
    for (int i = 0; i < blocks.size(); ++i)
        painter.fillRect(blocks[i], colours[i]);
    painter.end();
    QImage picture(10, 10, QImage::Format_ARGB32);
    picture.fill(qRgb(37, 201, 90));
    FlatColour flat;
    flat.exact = exact;
    if (sixteenBit)
        flat.shown = testsupport::sixteenBitColour;

    const TemplateMatch m = matchTemplateScore(imageToMat(image), imageToMat(picture), 0.5, flat);
    QVERIFY(m.possible);
    QCOMPARE(m.score, score);
    QCOMPARE(m.pos, pos);
}

void TestTemplateMatch::nothingCanMatch_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QSize>("templateSize");
    QTest::newRow("empty template") << QSize(200, 100) << QSize();
    QTest::newRow("empty image") << QSize() << QSize(10, 10);
    QTest::newRow("one pixel wider") << QSize(200, 100) << QSize(201, 50);
    QTest::newRow("one pixel taller") << QSize(200, 100) << QSize(20, 101);
}

void TestTemplateMatch::nothingCanMatch()
{
    QFETCH(QSize, imageSize);
    QFETCH(QSize, templateSize);
    const QImage image = imageSize.isValid() ? m_desktop.copy(QRect(QPoint(0, 0), imageSize)) : QImage();
    const QImage picture
        = templateSize.isValid() ? m_desktop.copy(QRect(QPoint(0, 0), templateSize)) : QImage();
    QVERIFY(!matchTemplateScore(imageToMat(image), imageToMat(picture)).possible);
}

void TestTemplateMatch::everyFormatGivesTheSameChannels_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("RGB32") << int(QImage::Format_RGB32);
    QTest::newRow("RGB888") << int(QImage::Format_RGB888);
    QTest::newRow("premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("RGBA8888") << int(QImage::Format_RGBA8888);
}

void TestTemplateMatch::everyFormatGivesTheSameChannels()
{
    QFETCH(int, format);
    const QImage source = m_desktop.copy(0, 0, 8, 4);
    const cv::Mat reference = imageToMat(source);
    const cv::Mat converted = imageToMat(source.convertToFormat(QImage::Format(format)));
    QCOMPARE(converted.type(), CV_8UC4);
    QCOMPARE(cv::norm(reference, converted, cv::NORM_INF), 0.0);
    // Blue first, as OpenCV expects.
    QCOMPARE(int(reference.at<cv::Vec4b>(0, 0)[0]), qBlue(source.pixel(0, 0)));
    QVERIFY(MyDefine::pixmapToMat(QPixmap()).empty());
}

QTEST_MAIN(TestTemplateMatch)
#include "test_template_match.moc"
