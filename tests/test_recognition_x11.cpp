// Recognition on the real X screen: a window shows known pictures, colours and text at known
// places, and the searches must find them there (and only there).
#include "engine/recognition.h"
#include "engine/screen_capture.h"
#include "support/app_data.h"
#include "support/helper_programs.h"
#include "support/recognition_scene.h"

#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::RecognitionScene;
using testsupport::SceneWindow;

namespace {

FindPictureData pictureRecord(const QImage &picture, int similarity)
{
    FindPictureData r;
    r.picture = picture;
    r.similarity = quint8(similarity);
    return r;
}

QImage flatPicture(QSize size, QRgb colour)
{
    QImage out(size, QImage::Format_ARGB32);
    out.fill(colour);
    return out;
}

// The recognised box covers the drawn text (give or take a few pixels) and not much more.
bool closeTo(const QRect &found, const QRect &drawn)
{
    return found.adjusted(-4, -4, 4, 4).contains(drawn) && drawn.adjusted(-20, -20, 20, 20).contains(found);
}

// Text drawn by Pango in a Ming face: neither Qt's renderer nor the program's own font.
QImage pangoText(const QString &text, const QString &file)
{
    QProcess pango;
    pango.start("pango-view",
        { "-q", "--font=AR PL UMing CN 44px", "--margin=0", "--background=white", "--foreground=black",
            "--text=" + text, "-o", file });
    if (!pango.waitForFinished(20000) || pango.exitCode() != 0) {
        qWarning() << "pango-view failed:" << pango.errorString() << pango.readAllStandardError();
        return QImage();
    }
    return QImage(file).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestRecognitionX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void grabShowsTheScene();
    void pixelColor_data();
    void pixelColor();
    void findPicture_data();
    void findPicture();
    void pictureNotOnScreen_data();
    void pictureNotOnScreen();
    void findColor_data();
    void findColor();
    void findText_data();
    void findText();
    void textSearchLeavesNoFile();
    void matchColor_data();
    void matchColor();
    void findTextAmongMarks_data();
    void findTextAmongMarks();
    void flatPictureAtEveryDepth_data();
    void flatPictureAtEveryDepth();

private:
    RecognitionScene m_scene;
    std::unique_ptr<SceneWindow> m_window;
};

void TestRecognitionX11::initTestCase()
{
    m_window = std::make_unique<SceneWindow>(m_scene.image);
    QVERIFY(m_window->showSceneAndWait());
}

void TestRecognitionX11::grabShowsTheScene()
{
    const QPixmap grab = MyDefine::grabAllScreens();
    QCOMPARE(grab.size(), QSize(1920, 1080));
    QCOMPARE(grab.toImage().convertToFormat(QImage::Format_ARGB32), m_scene.image);
}

void TestRecognitionX11::pixelColor_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("block") << m_scene.blockRect.center() << QColor::fromRgb(RecognitionScene::blockColour);
    QTest::newRow("marker") << m_scene.markerLow << QColor::fromRgb(RecognitionScene::markerColour);
    QTest::newRow("corner") << QPoint(1919, 1079) << QColor::fromRgb(RecognitionScene::background);
    QTest::newRow("left of the picture") << QPoint(-1, 5) << QColor(0, 0, 0, 255);
    QTest::newRow("below the picture") << QPoint(5, 1080) << QColor(0, 0, 0, 255);
}

void TestRecognitionX11::pixelColor()
{
    QFETCH(QPoint, pos);
    QFETCH(QColor, colour);
    const QPixmap grab = MyDefine::grabAllScreens();
    if (!QRect(0, 0, 1920, 1080).contains(pos))
        QTest::ignoreMessage(QtWarningMsg, "The specified coordinates are out of the image bounds.");
    QCOMPARE(MyDefine::pixelColorAt(grab, pos.x(), pos.y()), colour);
}

void TestRecognitionX11::findPicture_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("similarity");
    QTest::addColumn<bool>("useArea");
    QTest::addColumn<QPoint>("corner1");
    QTest::addColumn<QPoint>("corner2");
    QTest::addColumn<QPoint>("found");

    const RecognitionScene &s = m_scene;
    const QPoint none;
    QTest::newRow("whole screen") << s.picture << 90 << false << none << none << s.pictureRect.topLeft();
    QTest::newRow("pixel exact at 100")
        << s.picture << 100 << false << none << none << s.pictureRect.topLeft();
    QTest::newRow("a part of the picture") << s.picture.copy(30, 40, 25, 20) << 95 << false << none << none
                                           << s.pictureRect.topLeft() + QPoint(30, 40);
    // Shown twice: at (300, 200) and, higher up, at (1500, 150).
    QTest::newRow("the upper of two")
        << s.smallPicture << 90 << false << none << none << s.smallRect2.topLeft();
    QTest::newRow("in an area around the lower")
        << s.smallPicture << 90 << true << QPoint(200, 150) << QPoint(500, 300) << s.smallRect1.topLeft();
    QTest::newRow("area with corners reversed")
        << s.smallPicture << 90 << true << QPoint(500, 300) << QPoint(200, 150) << s.smallRect1.topLeft();
    QTest::newRow("area just the picture's size")
        << s.smallPicture << 100 << true << s.smallRect2.topLeft() << s.smallRect2.topLeft() + QPoint(48, 36)
        << s.smallRect2.topLeft();
    QTest::newRow("degenerate area searches everything")
        << s.picture << 90 << true << QPoint(70, 70) << QPoint(70, 70) << s.pictureRect.topLeft();
    QTest::newRow("flat block") << flatPicture(QSize(40, 40), RecognitionScene::blockColour) << 100 << false
                                << none << none << s.blockRect.topLeft();
    QTest::newRow("flat block in an area")
        << flatPicture(QSize(20, 20), RecognitionScene::blockColour) << 100 << true << QPoint(820, 130)
        << QPoint(1000, 400) << QPoint(820, 130);
    QTest::newRow("flat decoy") << flatPicture(QSize(40, 40), RecognitionScene::decoyColour) << 100 << false
                                << none << none << s.decoyRect.topLeft();
}

void TestRecognitionX11::findPicture()
{
    QFETCH(QImage, picture);
    QFETCH(int, similarity);
    QFETCH(bool, useArea);
    QFETCH(QPoint, corner1);
    QFETCH(QPoint, corner2);
    QFETCH(QPoint, found);

    FindPictureData record = pictureRecord(picture, similarity);
    record.useArea = useArea;
    record.areaTopLeft = corner1;
    record.areaBottomRight = corner2;
    QPoint at(-1, -1);
    QVERIFY(findPictureOnScreen(&record, &at));
    QCOMPARE(at, found);
}

void TestRecognitionX11::pictureNotOnScreen_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("similarity");
    QTest::addColumn<QRect>("area");

    const QImage absentFlat = flatPicture(QSize(30, 30), RecognitionScene::absentColour);
    // A flat picture scores by the share of its pixels shown: a colour shown nowhere scores 0.
    for (int similarity : { 1, 60, 100 })
        QTest::addRow("flat colour shown nowhere, %d%%", similarity) << absentFlat << similarity << QRect();
    // Partly shown: the block's colour over a larger size than the block.
    QTest::newRow("flat, larger than the block, at 100")
        << flatPicture(QSize(60, 61), RecognitionScene::blockColour) << 100 << QRect();
    QTest::newRow("textured, not shown, 60%") << testsupport::texturedPicture(80, 80, 99) << 60 << QRect();
    QTest::newRow("textured, not shown, 100%") << testsupport::texturedPicture(80, 80, 99) << 100 << QRect();
    QTest::newRow("shown, but outside the area")
        << m_scene.picture << 50 << QRect(QPoint(0, 0), QPoint(1000, 1000));
    QTest::newRow("empty picture at 0%") << QImage() << 0 << QRect();
    QTest::newRow("one pixel wider than the area at 0%")
        << m_scene.smallPicture << 0 << QRect(m_scene.smallRect2.topLeft(), QSize(47, 36));
    QTest::newRow("area outside the screen at 0%")
        << m_scene.smallPicture << 0 << QRect(QPoint(2000, 100), QSize(100, 100));
}

void TestRecognitionX11::pictureNotOnScreen()
{
    QFETCH(QImage, picture);
    QFETCH(int, similarity);
    QFETCH(QRect, area);

    FindPictureData record = pictureRecord(picture, similarity);
    record.useArea = !area.isNull();
    record.areaTopLeft = area.topLeft();
    record.areaBottomRight = area.topLeft() + QPoint(area.width(), area.height());
    QPoint at(-7, -7);
    QVERIFY(!findPictureOnScreen(&record, &at));
    QCOMPARE(at, QPoint(-7, -7));
}

void TestRecognitionX11::findColor_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QPoint>("at");

    const RecognitionScene &s = m_scene;
    const QColor marker = QColor::fromRgb(RecognitionScene::markerColour);
    // Two marker pixels: (1605, 900) and (1606, 600). Column order takes the left one, lower
    // though it is.
    QTest::newRow("column order") << marker << 1 << QRect() << true << s.markerLow;
    QTest::newRow("near colour within tolerance")
        << QColor(245, 15, 195) << 6 << QRect() << true << s.markerLow;
    QTest::newRow("near colour outside tolerance")
        << QColor(245, 15, 195) << 5 << QRect() << false << QPoint();
    QTest::newRow("area holding the upper one")
        << marker << 1 << QRect(1606, 500, 100, 200) << true << s.markerHigh;
    QTest::newRow("block, first pixel")
        << QColor::fromRgb(RecognitionScene::blockColour) << 1 << QRect() << true << s.blockRect.topLeft();
    QTest::newRow("block in an area") << QColor::fromRgb(RecognitionScene::blockColour) << 1
                                      << QRect(830, 120, 200, 200) << true << QPoint(830, 120);
    QTest::newRow("colour shown nowhere")
        << QColor::fromRgb(RecognitionScene::absentColour) << 10 << QRect() << false << QPoint();
    QTest::newRow("tolerance 0 never matches") << marker << 0 << QRect() << false << QPoint();
}

void TestRecognitionX11::findColor()
{
    QFETCH(QColor, colour);
    QFETCH(int, tolerance);
    QFETCH(QRect, area);
    QFETCH(bool, found);
    QFETCH(QPoint, at);

    FindColorData record;
    record.colour = StoredColor::fromQColor(colour);
    record.tolerance = quint8(tolerance);
    record.useArea = !area.isNull();
    record.areaTopLeft = area.topLeft();
    record.areaBottomRight = area.topLeft() + QPoint(area.width(), area.height());
    QPoint pos(-7, -7);
    QCOMPARE(findColorOnScreen(&record, &pos), found);
    QCOMPARE(pos, found ? at : QPoint(-7, -7));
}

void TestRecognitionX11::findText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("similarity");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("drawn");

    const RecognitionScene &s = m_scene;
    QTest::newRow("Chinese, whole screen") << s.chineseText << 100 << QRect() << s.chineseRect;
    QTest::newRow("Chinese, in the panel") << s.chineseText << 100 << s.textPanel << s.chineseRect;
    QTest::newRow("Chinese, panel corners reversed")
        << s.chineseText << 100 << QRect(s.textPanel.bottomRight() + QPoint(1, 1), s.textPanel.topLeft())
        << s.chineseRect;
    QTest::newRow("part of it") << QString::fromUtf8("测试") << 100 << s.textPanel << QRect();
    QTest::newRow("Latin") << QString("Plenvo") << 100 << s.textPanel << QRect();
    QTest::newRow("not on screen") << QString::fromUtf8("不存在的字") << 60 << s.textPanel
                                   << QRect(-1, -1, 0, 0);
    QTest::newRow("outside the area")
        << s.chineseText << 60 << QRect(900, 700, 400, 120) << QRect(-1, -1, 0, 0);
}

void TestRecognitionX11::findText()
{
    QFETCH(QString, text);
    QFETCH(int, similarity);
    QFETCH(QRect, area);
    QFETCH(QRect, drawn);

    LanguageData record;
    record.text = text;
    record.similarity = quint8(similarity);
    record.useArea = !area.isNull();
    // Given as two corners, possibly reversed (QRect(p, q) with q above-left of p).
    record.areaTopLeft = QPoint(area.left(), area.top());
    record.areaBottomRight = QPoint(area.left() + area.width(), area.top() + area.height());
    QRect box;
    const bool found = findTextOnScreen(&record, &box);
    if (drawn == QRect(-1, -1, 0, 0)) {
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    if (drawn.isNull()) // a word or part: the box lies on the panel's text
        QVERIFY(m_scene.textPanel.contains(box));
    else
        QVERIFY2(closeTo(box, drawn),
            qPrintable(
                QString("found %1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
}

void TestRecognitionX11::textSearchLeavesNoFile()
{
    testsupport::TempAppData appData;
    LanguageData record;
    record.text = m_scene.chineseText;
    record.similarity = 80;
    QRect box;
    QVERIFY(findTextOnScreen(&record, &box));
    QDirIterator files(appData.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
}

void TestRecognitionX11::matchColor_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QColor>("seen");

    const QColor block = QColor::fromRgb(RecognitionScene::blockColour); // (37, 201, 90)
    const QPoint inBlock = m_scene.blockRect.center();
    QTest::newRow("exact") << inBlock << block << 1 << true << block;
    QTest::newRow("9 9 9 within 10") << inBlock << QColor(46, 192, 99) << 10 << true << block;
    QTest::newRow("10 in one channel") << inBlock << QColor(37, 211, 90) << 10 << false << block;
    QTest::newRow("tolerance 0") << inBlock << block << 0 << false << block;
    QTest::newRow("marker pixel") << m_scene.markerHigh << QColor::fromRgb(RecognitionScene::markerColour)
                                  << 1 << true << QColor::fromRgb(RecognitionScene::markerColour);
    QTest::newRow("beside the marker")
        << m_scene.markerHigh + QPoint(1, 0) << QColor::fromRgb(RecognitionScene::markerColour) << 1 << false
        << QColor::fromRgb(RecognitionScene::background);
    QTest::newRow("off the screen: black")
        << QPoint(1920, 10) << QColor(0, 0, 0) << 5 << true << QColor(0, 0, 0);
    QTest::newRow("far off the screen") << QPoint(INT_MAX, INT_MIN) << block << 5 << false << QColor(0, 0, 0);
}

void TestRecognitionX11::matchColor()
{
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);
    QFETCH(int, tolerance);
    QFETCH(bool, matches);
    QFETCH(QColor, seen);

    MatchColorData record;
    record.point = point;
    record.colour = StoredColor::fromQColor(colour);
    record.tolerance = quint8(tolerance);
    if (!QRect(0, 0, 1920, 1080).contains(point))
        QTest::ignoreMessage(QtWarningMsg, "The specified coordinates are out of the image bounds.");
    QColor read;
    QCOMPARE(matchColorAtPoint(&record, &read), matches);
    QCOMPARE(read, seen);
}

void TestRecognitionX11::findTextAmongMarks_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("after");
    QTest::newRow("curly quotes") << QString::fromUtf8("点击“") << QString::fromUtf8("保存文件")
                                  << QString::fromUtf8("”");
    QTest::newRow("lenticular brackets")
        << QString::fromUtf8("打开【") << QString::fromUtf8("系统设置") << QString::fromUtf8("】页面");
    QTest::newRow("title marks, ideographic space")
        << QString::fromUtf8("《") << QString::fromUtf8("用户手册") << QString::fromUtf8("》\u3000第三章");
    QTest::newRow("ASCII quotes and parentheses")
        << QString::fromUtf8("选择\"") << QString::fromUtf8("自动运行") << QString::fromUtf8("\"(推荐)");
}

void TestRecognitionX11::findTextAmongMarks()
{
    QFETCH(QString, before);
    QFETCH(QString, word);
    QFETCH(QString, after);
    QTemporaryDir dir;
    const QImage line = pangoText(before + word + after, dir.filePath("line.png"));
    QVERIFY(!line.isNull());
    // Where the word lies in the line: between the widths of what comes before it, with and
    // without the word.
    const int wordLeft = before.isEmpty() ? 0 : pangoText(before, dir.filePath("before.png")).width();
    const int wordRight = pangoText(before + word, dir.filePath("word.png")).width();
    QVERIFY(wordRight > wordLeft);

    QImage screen(1920, 1080, QImage::Format_ARGB32);
    screen.fill(Qt::white);
    const QPoint at(300, 400);
    QPainter(&screen).drawImage(at, line);
    SceneWindow window(screen);
    // The tests after this one find the scene again.
    const auto restore = qScopeGuard([&] {
        window.close();
        QVERIFY(m_window->showSceneAndWait());
    });
    QVERIFY(window.showSceneAndWait());

    LanguageData record;
    record.text = word;
    record.similarity = 100;
    record.useArea = true;
    record.areaTopLeft = at - QPoint(40, 40);
    record.areaBottomRight = at + QPoint(line.width(), line.height()) + QPoint(40, 40);
    QRect box;
    QVERIFY(findTextOnScreen(&record, &box));
    const QRect drawn(at.x() + wordLeft, at.y(), wordRight - wordLeft, line.height());
    QVERIFY2(drawn.contains(box.center()),
        qPrintable(QString("box %1,%2 %3x%4, word %5..%6")
                       .arg(box.x())
                       .arg(box.y())
                       .arg(box.width())
                       .arg(box.height())
                       .arg(drawn.left())
                       .arg(drawn.right())));
}

// On an X server of its own at each depth, a grey screen with a block of a near shade and,
// later in row order, a block of the colour itself: a one-colour picture of that colour is found
// at its own block, at 100 (as the display can show it) and below (the nearer colour wins).
void TestRecognitionX11::flatPictureAtEveryDepth_data()
{
    QTest::addColumn<int>("depth");
    QTest::newRow("24 bits") << 24;
    QTest::newRow("16 bits") << 16;
}

void TestRecognitionX11::flatPictureAtEveryDepth()
{
    QFETCH(int, depth);
    const QStringList searches { "20:100", "1:100", "20:90", "1:90" };
    QProcess session;
    session.start(testsupport::helperProgram(QStringLiteral("desktop_session")),
        QStringList { "--screen", QStringLiteral("1920x1080x%1").arg(depth), "bare",
            testsupport::helperProgram(QStringLiteral("flat_picture_search")) }
            + searches);
    QVERIFY(session.waitForFinished(180000));
    const QString err = QString::fromUtf8(session.readAllStandardError());
    QVERIFY2(session.exitStatus() == QProcess::NormalExit && session.exitCode() == 0, qPrintable(err));
    const QPoint at = testsupport::ShadesScene().colourRect.topLeft();
    QStringList expected;
    for (const QString &search : searches)
        expected << QStringLiteral("%1 found %2 %3").arg(search).arg(at.x()).arg(at.y());
    QCOMPARE(QString::fromUtf8(session.readAllStandardOutput()).trimmed().split('\n'), expected);
}

QTEST_MAIN(TestRecognitionX11)
#include "test_recognition_x11.moc"
