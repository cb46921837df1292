// Template matching on images: exact places, the same scores as one plain OpenCV call, flat
// templates matched by colour, and templates that cannot match.
#include "engine/template_match.h"
#include "support/recognition_scene.h"

#include <QPainter>
#include <QtTest>

#include <opencv2/imgproc.hpp>

using testsupport::texturedPicture;

namespace {

// The correlation that the search must reproduce: one cv::matchTemplate call on the 4-channel
// matrices.
TemplateMatch plainMatch(const cv::Mat &image, const cv::Mat &templ)
{
    cv::Mat map;
    cv::matchTemplate(image, templ, map, cv::TM_CCOEFF_NORMED);
    double best = 0;
    cv::Point at;
    cv::minMaxLoc(map, nullptr, &best, nullptr, &at);
    return {true, best, QPoint(at.x, at.y)};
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

} // namespace

class TestTemplateMatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsPlainCall_data();
    void sameAsPlainCall();
    void flatTemplate_data();
    void flatTemplate();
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
    QTest::newRow("one row of places") << QRect(600, 300, 300, 48) << QRect(700, 300, 64, 48) << false << false;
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
    QVERIFY2(qAbs(ours.score - plain.score) < 1e-4, qPrintable(QString("ours %1, plain %2").arg(ours.score).arg(plain.score)));
    if (!alphaRampInTemplate)
        QVERIFY(ours.score > 0.9999);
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
    QTest::newRow("rounded by a 16-bit display") << QColor(40, 196, 95) << QSize(40, 40) << 1.0 << QPoint(800, 100);
    QTest::newRow("a colour shown nowhere") << QColor(3, 250, 3) << QSize(40, 40) << 0.0 << QPoint(0, 0);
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
    const QImage picture = templateSize.isValid() ? m_desktop.copy(QRect(QPoint(0, 0), templateSize)) : QImage();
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
