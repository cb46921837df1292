// Recognition without a screen: desktop arithmetic, colour comparison, one-colour pictures on
// desktops of 24 and 16 bits a pixel, a search that runs out of memory.
#include "engine/desktop_geometry.h"
#include "engine/recognition.h"
#include "engine/screen_capture.h"
#include "platform/fake_screen.h"
#include "platform/screen.h"
#include "support/helper_programs.h"
#include "support/recognition_scene.h"

#include <QProcess>
#include <QtTest>

class TestRecognition : public QObject
{
    Q_OBJECT

private slots:
    void desktopOfScreens_data();
    void desktopOfScreens();
    void gapsBetweenScreensAreBlack();
    void searchArea_data();
    void searchArea();
    void colorsWithin_data();
    void colorsWithin();
    void flatPictureFindsItsColour_data();
    void flatPictureFindsItsColour();
    void searchWithoutAScreenPictureSaysSo_data();
    void searchWithoutAScreenPictureSaysSo();
    void pictureThatCannotBeConvertedSaysSo();
    void pictureSearchOutOfMemoryFails();
    void freshSearchesOutOfMemoryFail_data();
    void freshSearchesOutOfMemoryFail();
};

void TestRecognition::desktopOfScreens_data()
{
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QPoint>("pictureFound");
    QTest::addColumn<QPoint>("screenFound");

    const QRect primary(0, 0, 1920, 1080);
    QTest::newRow("one screen") << QList<QRect>{primary} << QSize(1920, 1080) << QPoint(0, 0)
                                << QPoint(100, 50) << QPoint(100, 50);
    QTest::newRow("second left of primary")
        << QList<QRect>{primary, QRect(-1920, 0, 1920, 1080)} << QSize(3840, 1080) << QPoint(-1920, 0)
        << QPoint(100, 50) << QPoint(-1820, 50);
    QTest::newRow("second right of primary")
        << QList<QRect>{primary, QRect(1920, 0, 1280, 1024)} << QSize(3200, 1080) << QPoint(0, 0)
        << QPoint(2000, 10) << QPoint(2000, 10);
    QTest::newRow("second above, shifted left")
        << QList<QRect>{primary, QRect(-300, -768, 1366, 768)} << QSize(2220, 1848) << QPoint(-300, -768)
        << QPoint(0, 0) << QPoint(-300, -768);
}

void TestRecognition::desktopOfScreens()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QSize, pictureSize);
    QFETCH(QPoint, origin);
    QFETCH(QPoint, pictureFound);
    QFETCH(QPoint, screenFound);

    QCOMPARE(desktop::unitedRect(screens).size(), pictureSize);
    QCOMPARE(desktop::pictureOrigin(screens), origin);
    QCOMPARE(pictureFound + desktop::pictureOrigin(screens), screenFound);
}

void TestRecognition::gapsBetweenScreensAreBlack()
{
    // A 1920 x 1080 primary and a shorter screen right of it: below the short one is no screen.
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 720)};
    QCOMPARE(desktop::uncoveredInPicture(screens), QRegion(1920, 720, 1280, 360));

    QImage desktopImage(3200, 1080, QImage::Format_ARGB32);
    desktopImage.fill(Qt::white);
    auto old = platform::setScreen(std::make_unique<platform::FakeScreen>(desktopImage, screens));
    const QImage picture = grabScreenPicture(screens);
    platform::setScreen(std::move(old));

    QCOMPARE(picture.size(), QSize(3200, 1080));
    QCOMPARE(picture.pixel(1919, 1079), qRgb(255, 255, 255));
    QCOMPARE(picture.pixel(3199, 719), qRgb(255, 255, 255));
    QCOMPARE(picture.pixel(1920, 720), qRgb(0, 0, 0));
    QCOMPARE(picture.pixel(3199, 1079), qRgb(0, 0, 0));
}

void TestRecognition::searchArea_data()
{
    QTest::addColumn<bool>("useArea");
    QTest::addColumn<QPoint>("corner1");
    QTest::addColumn<QPoint>("corner2");
    QTest::addColumn<QRect>("expected");

    const QRect whole(0, 0, 1920, 1080);
    QTest::newRow("no area") << false << QPoint(10, 10) << QPoint(50, 50) << whole;
    QTest::newRow("area") << true << QPoint(100, 100) << QPoint(400, 300) << QRect(100, 100, 300, 200);
    QTest::newRow("reversed") << true << QPoint(400, 300) << QPoint(100, 100) << QRect(100, 100, 300, 200);
    QTest::newRow("crossed") << true << QPoint(400, 100) << QPoint(100, 300) << QRect(100, 100, 300, 200);
    QTest::newRow("corners coincide") << true << QPoint(70, 70) << QPoint(70, 70) << whole;
    QTest::newRow("no width") << true << QPoint(70, 10) << QPoint(70, 500) << whole;
    QTest::newRow("partly outside") << true << QPoint(-50, 1000) << QPoint(100, 2000) << QRect(0, 1000, 100, 80);
    QTest::newRow("wholly outside") << true << QPoint(2000, 10) << QPoint(2100, 50) << QRect();
    QTest::newRow("extreme corners") << true << QPoint(INT_MIN, INT_MIN) << QPoint(INT_MAX, INT_MAX) << whole;
}

void TestRecognition::searchArea()
{
    QFETCH(bool, useArea);
    QFETCH(QPoint, corner1);
    QFETCH(QPoint, corner2);
    QFETCH(QRect, expected);
    QCOMPARE(desktop::searchArea(useArea, corner1, corner2, QSize(1920, 1080)), expected);
}

void TestRecognition::colorsWithin_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<bool>("within");

    QTest::newRow("9 9 9 under 10") << QColor(100, 100, 100) << QColor(109, 91, 109) << 10 << true;
    QTest::newRow("one channel 10") << QColor(100, 100, 100) << QColor(100, 110, 100) << 10 << false;
    QTest::newRow("equal, tolerance 0") << QColor(5, 6, 7) << QColor(5, 6, 7) << 0 << false;
    QTest::newRow("equal, tolerance 1") << QColor(5, 6, 7) << QColor(5, 6, 7) << 1 << true;
    QTest::newRow("alpha ignored") << QColor(5, 6, 7, 0) << QColor(5, 6, 7, 255) << 1 << true;
    QTest::newRow("200 accepts 199") << QColor(0, 0, 0) << QColor(199, 199, 199) << 200 << true;
    QTest::newRow("200 refuses 200") << QColor(0, 0, 0) << QColor(200, 0, 0) << 200 << false;
}

void TestRecognition::colorsWithin()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(int, tolerance);
    QFETCH(bool, within);
    QCOMPARE(MyDefine::colorsWithin(a, b, tolerance), within);
}

// A one-colour picture of (37, 201, 90) on a grey desktop that shows a block of a near shade,
// and later in row order (unless left out) a block of that colour: at 100 only the colour
// itself, as the display shows it, is found; below 100 the nearer colour wins, and the shade is
// found when the colour is nowhere.
void TestRecognition::flatPictureFindsItsColour_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("colourShown");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("similarity");
    QTest::addColumn<QString>("foundAt"); // "colour", "shade" or "nothing"

    for (int bits : { 24, 16 })
        for (QSize size : { QSize(20, 20), QSize(1, 1) }) {
            const QByteArray name = QByteArray::number(bits) + " bits, " + QByteArray::number(size.width())
                + "x" + QByteArray::number(size.height());
            for (int similarity : { 100, 90, 50 })
                QTest::addRow("%s at %d", name.data(), similarity)
                    << bits << true << size << similarity << QStringLiteral("colour");
            QTest::addRow("%s at 100, colour not shown", name.data())
                << bits << false << size << 100 << QStringLiteral("nothing");
            QTest::addRow("%s at 90, colour not shown", name.data())
                << bits << false << size << 90 << QStringLiteral("shade");
        }
}

void TestRecognition::flatPictureFindsItsColour()
{
    QFETCH(int, bits);
    QFETCH(bool, colourShown);
    QFETCH(QSize, size);
    QFETCH(int, similarity);
    QFETCH(QString, foundAt);

    const testsupport::ShadesScene scene(colourShown);
    auto desktop = std::make_unique<platform::FakeScreen>(scene.image);
    desktop->setDepth(bits);
    auto old = platform::setScreen(std::move(desktop));
    FindPictureData record;
    record.picture = QImage(size, QImage::Format_ARGB32);
    record.picture.fill(testsupport::ShadesScene::colour);
    record.similarity = quint8(similarity);
    QPoint at(-1, -1);
    const bool found = findPictureOnScreen(&record, &at);
    platform::setScreen(std::move(old));

    if (foundAt == QLatin1String("nothing")) {
        QVERIFY2(!found, qPrintable(QStringLiteral("found at %1,%2").arg(at.x()).arg(at.y())));
        return;
    }
    QVERIFY(found);
    QCOMPARE(at, (foundAt == QLatin1String("colour") ? scene.colourRect : scene.shadeRect).topLeft());
}

void TestRecognition::searchWithoutAScreenPictureSaysSo_data()
{
    QTest::addColumn<QImage>("desktop");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<bool>("useArea");

    const QImage painted = testsupport::texturedPicture(320, 240, 1);
    QTest::newRow("area off the desktop") << painted << QList<QRect>() << true;
    QTest::newRow("no screen") << QImage() << QList<QRect>() << false;
    QTest::newRow("grab fails") << QImage() << QList<QRect> { QRect(0, 0, 320, 240) } << false;
}

// A search that finds no screen picture to look in fails with a diagnostic, so a step that never
// finds its picture can be told from one whose picture is not shown.
void TestRecognition::searchWithoutAScreenPictureSaysSo()
{
    QFETCH(QImage, desktop);
    QFETCH(QList<QRect>, screens);
    QFETCH(bool, useArea);
    auto old = platform::setScreen(std::make_unique<platform::FakeScreen>(desktop, screens));
    FindPictureData record;
    record.picture = testsupport::texturedPicture(20, 20, 2);
    record.similarity = 50;
    record.useArea = useArea;
    record.areaTopLeft = QPoint(400, 10);
    record.areaBottomRight = QPoint(500, 50);
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression("^picture search of QSize\\(20, 20\\) has no screen picture"));
    QPoint at;
    const bool found = findPictureOnScreen(&record, &at);
    platform::setScreen(std::move(old));
    QVERIFY(!found);
}

// A picture whose 32-bit copy cannot be made (memory runs out) fails the search with a
// diagnostic (see the helper).
void TestRecognition::pictureThatCannotBeConvertedSaysSo()
{
    QProcess search;
    search.start(testsupport::helperProgram(QStringLiteral("limited_picture_search")),
        { QStringLiteral("--unconvertible") });
    QVERIFY(search.waitForFinished(120000));
    const QString out = QString::fromUtf8(search.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(search.readAllStandardError());
    if (out == QLatin1String("unsupported"))
        QSKIP("The address space cannot be limited under AddressSanitizer.");
    QVERIFY2(search.exitStatus() == QProcess::NormalExit && search.exitCode() == 0, qPrintable(err));
    QCOMPARE(out, QStringLiteral("not found"));
    QVERIFY2(err.contains(QLatin1String(
                 "picture search of QSize(3000, 2000) failed: the picture could not be converted")),
        qPrintable(err));
}

// Memory that runs out in a picture search's transforms fails the search with a diagnostic; the
// program goes on (see the helper: its address space is limited before the search).
void TestRecognition::pictureSearchOutOfMemoryFails()
{
    QProcess search;
    search.start(
        testsupport::helperProgram(QStringLiteral("limited_picture_search")), { QStringLiteral("24") });
    QVERIFY(search.waitForFinished(120000));
    const QString out = QString::fromUtf8(search.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(search.readAllStandardError());
    if (out == QLatin1String("unsupported"))
        QSKIP("The address space cannot be limited under AddressSanitizer.");
    QVERIFY2(search.exitStatus() == QProcess::NormalExit && search.exitCode() == 0, qPrintable(err));
    QCOMPARE(out, QStringLiteral("not found"));
    QVERIFY2(err.contains(QLatin1String("picture search of")) && err.contains(QLatin1String("failed")),
        qPrintable(err));
}

void TestRecognition::freshSearchesOutOfMemoryFail_data()
{
    // MB of address space beyond what the helper uses before its first search: the worker
    // threads, the transforms' plans (FFTW's own allocations, which would end the process) and
    // the tiles all come under the limit, each at some margin.
    QTest::addColumn<int>("margin");
    for (int margin : { 0, 16, 48, 64, 72, 80, 96, 160, 320, 480 })
        QTest::addRow("%d MB", margin) << margin;
}

// Searches short of memory in a process that has not searched yet: each finds its picture or
// fails with a diagnostic, the process goes on, and once the limit is lifted every search is
// right (see the helper).
void TestRecognition::freshSearchesOutOfMemoryFail()
{
    QFETCH(int, margin);
    QProcess search;
    search.start(testsupport::helperProgram(QStringLiteral("limited_picture_search")),
        { QStringLiteral("--fresh"), QString::number(margin) });
    QVERIFY(search.waitForFinished(300000));
    const QString out = QString::fromUtf8(search.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(search.readAllStandardError());
    if (out == QLatin1String("unsupported"))
        QSKIP("The address space cannot be limited under AddressSanitizer.");
    QVERIFY2(search.exitStatus() == QProcess::NormalExit && search.exitCode() == 0,
        qPrintable(QStringLiteral("exit %1, status %2: %3").arg(search.exitCode()).arg(search.exitStatus()).arg(err)));
    const QStringList lines = out.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 10);
    const QString places[] = { QStringLiteral("100x100: found 1234,567"), QStringLiteral("300x300: found 300,200"),
        QStringLiteral("640x480: found 900,100"), QStringLiteral("1000x1000: found 100,50"),
        QStringLiteral("1800x1000: found 20,30") };
    int failed = 0;
    for (int i = 0; i < 5; ++i) {
        const QString &limited = lines.at(i);
        if (limited.endsWith(QLatin1String("not found")))
            ++failed;
        else
            QCOMPARE(limited, QStringLiteral("limited ") + places[i]);
        QCOMPARE(lines.at(5 + i), QStringLiteral("lifted ") + places[i]);
    }
    QVERIFY2(err.count(QLatin1String("failed")) >= failed, qPrintable(err));
}

QTEST_MAIN(TestRecognition)
#include "test_recognition.moc"
