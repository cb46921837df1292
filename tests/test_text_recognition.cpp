// Text recognition: the matching of a wanted text against recognised words, and real Tesseract
// with the "chi_sim" data reading rendered Chinese and Latin text.
#include "engine/ocr.h"
#include "engine/parallel_bands.h"
#include "engine/recognition.h"
#include "engine/text_match.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QtConcurrent>
#include <QtTest>

#include <optional>

namespace {

// Pairs a rendered image with the rectangles where each of its two texts was drawn, so that
// recognised boxes can be checked against where the text really lies.
struct RenderedText
{
    QImage image;
    // Tight ink rectangles in image coordinates, taken from the font metrics of the size that drew
    // each text.
    QRect chinese, latin;
};

// Draws the Chinese line at 36 pixels and the Latin line at 26 pixels; the two points are
// baselines, because drawText with a QPoint places the text's baseline there.
RenderedText renderText(QSize size, QPoint chineseAt, QPoint latinAt)
{
    RenderedText out;
    out.image = QImage(size, QImage::Format_ARGB32);
    // A new ARGB32 image holds undefined pixels, so it is filled to give black text on a plain
    // white ground.
    out.image.fill(Qt::white);
    QPainter p(&out.image);
    p.setPen(Qt::black);
    QFont font("WenQuanYi Zen Hei");
    font.setPixelSize(36);
    p.setFont(font);
    const QString chinese = QString::fromUtf8("自动化测试");
    p.drawText(chineseAt, chinese);
    // tightBoundingRect is relative to the baseline origin, with negative y above it; translating
    // by the draw point gives image coordinates, so drawn at (20,50) the box's top lies about one
    // ascent above y 50.
    out.chinese = QFontMetrics(font).tightBoundingRect(chinese).translated(chineseAt);
    // The Chinese box is measured before the size changes; measured afterwards, it would come from
    // the smaller font.
    font.setPixelSize(26);
    p.setFont(font);
    p.drawText(latinAt, "Plenvo OCR 42");
    out.latin = QFontMetrics(font).tightBoundingRect("Plenvo OCR 42").translated(latinAt);
    return out;
}

// The recognised box covers the drawn text (give or take a few pixels) and not much more:
// recognition boxes of Chinese characters take some of the line's height.
bool closeTo(const QRect &found, const QRect &drawn)
{
    // Two bounds: the found box may fall short of each drawn edge by at most 4 pixels and
    // overshoot it by at most 20. For a drawn left edge at x 20, the found left edge must lie
    // between x 0 and x 24.
    return found.adjusted(-4, -4, 4, 4).contains(drawn) && drawn.adjusted(-20, -20, 20, 20).contains(found);
}

QString describe(const QRect &r)
{
    // Used in failure messages; QRect(5, 6, 30, 20) gives "(5,6 30x20)".
    return QString("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// Each slot with a _data partner is run once per row of its table, fetching that row's columns by
// name.
class TestTextRecognition : public QObject
{
    Q_OBJECT

private slots:
    void countCharMatches_data();
    void countCharMatches();
    void matchRatioJoinsWords();
    void boxesAdjacent_data();
    void boxesAdjacent();
    void mergeRectsIsTheUnion();
    void findTextBox_data();
    void findTextBox();
    void readsChineseAndLatin();
    void sameResultOnEveryThreadAndCall();
    void missingDataReadsNothing();
    void readsNothingWithoutData();
};

// The rows fix the counting rules: order matters, a recognised character is not matched twice, and
// an empty text on either side counts nothing.
void TestTextRecognition::countCharMatches_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("recognised");
    QTest::addColumn<int>("count");
    QTest::newRow("same") << QString::fromUtf8("自动化测试") << QString::fromUtf8("自动化测试") << 5;
    QTest::newRow("one missing") << QString::fromUtf8("自动化测试") << QString::fromUtf8("自动测试") << 4;
    QTest::newRow("one wrong") << QString::fromUtf8("自动化测试") << QString::fromUtf8("自动花测试") << 4;
    QTest::newRow("a repeated char counts once") << "ab"
                                                 << "aa" << 1;
    QTest::newRow("repeats of one wanted char") << "abc"
                                                << "aaaa" << 1;
    QTest::newRow("noise before the run") << "ab"
                                          << "bab" << 2;
    QTest::newRow("out of order") << "abc"
                                  << "cba" << 1;
    QTest::newRow("nothing recognised") << "abc"
                                        << "" << 0;
    QTest::newRow("nothing wanted") << ""
                                    << "abc" << 0;
}

void TestTextRecognition::countCharMatches()
{
    QFETCH(QString, wanted);
    QFETCH(QString, recognised);
    QFETCH(int, count);
    // The leading :: is needed because inside the class the plain name finds this slot, not the
    // free function under test.
    QCOMPARE(::countCharMatches(wanted, recognised), count);
}

// From word 0, the words 自动, 化 and 测试 cover all five wanted characters, so the ratio is 1.0. From
// word 2, only 测试 matches, giving 2 of 5 = 0.4, yet index 3 still joins the run.
void TestTextRecognition::matchRatioJoinsWords()
{
    const QStringList words { QString::fromUtf8("自动"), QString::fromUtf8("化"), QString::fromUtf8("测试"),
        "Plenvo" };
    QList<int> indices;
    QCOMPARE(matchRatioFrom(QString::fromUtf8("自动化测试"), words, 0, &indices), 1.0);
    QCOMPARE(indices, (QList<int> { 0, 1, 2 }));
    indices.clear();
    QCOMPARE(matchRatioFrom(QString::fromUtf8("自动化测试"), words, 2, &indices), 0.4);
    QCOMPARE(indices, (QList<int> { 2, 3 }));
}

void TestTextRecognition::boxesAdjacent_data()
{
    QTest::addColumn<QRect>("a");
    QTest::addColumn<QRect>("b");
    QTest::addColumn<bool>("adjacent");
    // a at x 1000, 40 wide: b may stand from x 920 to x 1120 (right edge included).
    const QRect a(1000, 500, 40, 20);
    QTest::newRow("next to it") << a << QRect(1045, 500, 40, 20) << true;
    QTest::newRow("right edge at the bound") << a << QRect(1080, 500, 40, 20) << true;
    QTest::newRow("right edge past the bound") << a << QRect(1081, 500, 40, 20) << false;
    QTest::newRow("left of it") << a << QRect(920, 505, 30, 20) << true;
    QTest::newRow("too far left") << a << QRect(919, 505, 30, 20) << false;
    // Below a by a 10-pixel gap (a ends at y 520, b starts at y 530) counts as adjacent; starting
    // at y 700 does not.
    QTest::newRow("next line") << a << QRect(1000, 530, 40, 20) << true;
    QTest::newRow("far below") << a << QRect(1000, 700, 40, 20) << false;
    // Comparing widths with coordinates (width 40 against x 1000) would call nothing adjacent.
    QTest::newRow("far from the origin") << QRect(3000, 2000, 40, 20) << QRect(3042, 2000, 40, 20) << true;
}

void TestTextRecognition::boxesAdjacent()
{
    QFETCH(QRect, a);
    QFETCH(QRect, b);
    QFETCH(bool, adjacent);
    QCOMPARE(::boxesAdjacent(a, b), adjacent);
}

void TestTextRecognition::mergeRectsIsTheUnion()
{
    // The union spans x 10 to 50 and y 5 to 35, hence (10, 5, 40, 30).
    QCOMPARE(MyDefine::mergeRects(QRect(10, 10, 20, 10), QRect(40, 5, 10, 30)), QRect(10, 5, 40, 30));
    // A null rect merged with another yields the other, so an empty QRect can start an
    // accumulating union.
    QCOMPARE(MyDefine::mergeRects(QRect(), QRect(40, 5, 10, 30)), QRect(40, 5, 10, 30));
}

void TestTextRecognition::findTextBox_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QList<QRect>>("boxes");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<QRect>("box");

    const QStringList split { "Hello", QString::fromUtf8("自动"), QString::fromUtf8("化"),
        QString::fromUtf8("测试"), "42" };
    // The three middle boxes join into x 100 to 210 and y 48 to 88, which is the expected
    // QRect(100, 48, 110, 40); the Hello and 42 boxes lie outside the run.
    const QList<QRect> splitBoxes { QRect(10, 10, 60, 20), QRect(100, 50, 40, 36), QRect(145, 48, 22, 40),
        QRect(170, 50, 40, 36), QRect(400, 400, 20, 20) };
    QTest::newRow("run of three words")
        << QString::fromUtf8("自动化测试") << split << splitBoxes << 1.0 << QRect(100, 48, 110, 40);
    QTest::newRow("part of the text")
        << QString::fromUtf8("测试") << split << splitBoxes << 1.0 << QRect(170, 50, 40, 36);
    QTest::newRow("one word for two characters")
        << QString::fromUtf8("自动") << QStringList { QString::fromUtf8("自动") }
        << QList<QRect> { QRect(5, 6, 30, 20) } << 1.0 << QRect(5, 6, 30, 20);
    // One wrong character leaves 4 of 5 matching, a ratio of 0.8. That meets a threshold of 0.8,
    // but at 1.0 the next row gets an empty QRect.
    QTest::newRow("misread under 100")
        << QString::fromUtf8("自动化测试") << QStringList { QString::fromUtf8("自动花测试") }
        << QList<QRect> { QRect(5, 6, 100, 20) } << 0.8 << QRect(5, 6, 100, 20);
    QTest::newRow("misread at 100") << QString::fromUtf8("自动化测试")
                                    << QStringList { QString::fromUtf8("自动花测试") }
                                    << QList<QRect> { QRect(5, 6, 100, 20) } << 1.0 << QRect();
    // Word b is 880 pixels to the right of a, far outside the adjacency bound, so only a's box
    // comes back.
    QTest::newRow("a far word is not merged")
        << "ab" << QStringList { "a", "b" } << QList<QRect> { QRect(10, 10, 10, 10), QRect(900, 10, 10, 10) }
        << 1.0 << QRect(10, 10, 10, 10);
    // Marks glued to a word are left out of the comparison; the word keeps its box, and a word
    // of marks alone drops out.
    const QRect save(100, 50, 40, 36), file(145, 50, 40, 36), quote(90, 50, 8, 36);
    // The box of 点击 stays out of the result, and the words carrying the glued quotes keep their
    // full boxes.
    QTest::newRow("quote glued to the first word")
        << QString::fromUtf8("保存文件")
        << QStringList { QString::fromUtf8("点击"), QString::fromUtf8("“保存"), QString::fromUtf8("文件”") }
        << QList<QRect> { QRect(20, 50, 60, 36), save, file } << 1.0 << save.united(file);
    QTest::newRow("marks as words of their own")
        << QString::fromUtf8("保存文件")
        << QStringList { QString::fromUtf8("“"), QString::fromUtf8("保存"), QString::fromUtf8("文件"),
               QString::fromUtf8("”") }
        << QList<QRect> { quote, save, file, QRect(190, 50, 8, 36) } << 1.0 << save.united(file);
    // The word starts with U+3000, the ideographic space, which is stripped along with the
    // brackets and the full stop.
    QTest::newRow("brackets, ideographic space and full stop")
        << QString::fromUtf8("确定") << QStringList { QString::fromUtf8("\u3000【确定】。") }
        << QList<QRect> { save } << 1.0 << save;
    QTest::newRow("ASCII quotes and parentheses")
        << "OK" << QStringList { "(\"OK\")" } << QList<QRect> { save } << 1.0 << save;
    QTest::newRow("wanted text in quotes")
        << QString::fromUtf8("“保存”") << QStringList { QString::fromUtf8("“保存”") } << QList<QRect> { save }
        << 1.0 << save;
    QTest::newRow("wanted text of marks only")
        << QString::fromUtf8("【】") << QStringList { QString::fromUtf8("【】") } << QList<QRect> { save }
        << 1.0 << save;
    // An empty wanted text or an empty word list gives an empty QRect, even with a threshold of
    // 0.0.
    QTest::newRow("nothing wanted") << QString() << split << splitBoxes << 0.0 << QRect();
    QTest::newRow("nothing read") << "ab" << QStringList() << QList<QRect>() << 0.0 << QRect();
}

void TestTextRecognition::findTextBox()
{
    QFETCH(QString, wanted);
    QFETCH(QStringList, words);
    QFETCH(QList<QRect>, boxes);
    QFETCH(double, threshold);
    QFETCH(QRect, box);
    QCOMPARE(::findTextBox(wanted, words, boxes, threshold), box);
}

void TestTextRecognition::readsChineseAndLatin()
{
    const RenderedText text = renderText(QSize(400, 120), QPoint(20, 50), QPoint(20, 100));
    QList<QRect> boxes;
    // The real engine reads a gray copy of the image and fills one box per word, so the two lists
    // run in parallel and must be the same length.
    const QStringList words = ocrWords(grayImage(text.image), &boxes);
    QCOMPARE(words.size(), boxes.size());

    const QRect chinese = ::findTextBox(QString::fromUtf8("自动化测试"), words, boxes, 1.0);
    QVERIFY2(closeTo(chinese, text.chinese),
        qPrintable(words.join('|') + " " + describe(chinese) + " drawn " + describe(text.chinese)));
    const QRect latin = ::findTextBox("Plenvo", words, boxes, 1.0);
    // The Latin check is looser than closeTo: only the found box's centre must fall inside the
    // drawn text.
    QVERIFY2(!latin.isEmpty() && text.latin.contains(latin.center()), qPrintable(words.join('|')));
}

void TestTextRecognition::sameResultOnEveryThreadAndCall()
{
    // One engine per thread, reused: a call never depends on what an earlier one read.
    const QImage first = grayImage(renderText(QSize(400, 120), QPoint(20, 50), QPoint(20, 100)).image);
    const QImage second = grayImage(renderText(QSize(400, 120), QPoint(120, 80), QPoint(10, 30)).image);
    QList<QRect> firstBoxes, secondBoxes;
    const QStringList firstWords = ocrWords(first, &firstBoxes);
    const QStringList secondWords = ocrWords(second, &secondBoxes);
    // Reading the second image in between must not change what the first image gives, on either of
    // two repeated calls.
    for (int round = 0; round < 2; ++round) {
        QList<QRect> boxes;
        QCOMPARE(ocrWords(first, &boxes), firstWords);
        QCOMPARE(boxes, firstBoxes);
    }
    // Watched for a stop, a call reads on a reader thread of its own, several at once.
    auto onOtherThreads = [&](const QImage &image, bool watched) {
        // The optional holds the scope only on watched runs; emplace constructs it, and it ends
        // when the lambda returns.
        std::optional<StopWatchScope> scope;
        if (watched)
            scope.emplace();
        QList<QRect> boxes;
        const QStringList words = ocrWords(image, &boxes);
        return qMakePair(words, boxes);
    };
    // Three pairs of runs, one pair per flag, each pair reading first and then second; even
    // indices hold the first image's results and odd indices the second's.
    QList<QFuture<QPair<QStringList, QList<QRect>>>> runs;
    for (bool watched : { false, true, true })
        runs << QtConcurrent::run(onOtherThreads, first, watched) << QtConcurrent::run(onOtherThreads, second, watched);
    // result() blocks until that run has finished.
    for (int i = 0; i < runs.size(); i += 2) {
        QCOMPARE(runs[i].result().first, firstWords);
        QCOMPARE(runs[i].result().second, firstBoxes);
        QCOMPARE(runs[i + 1].result().first, secondWords);
        QCOMPARE(runs[i + 1].result().second, secondBoxes);
    }
}

void TestTextRecognition::missingDataReadsNothing()
{
    // The data folder lies beside the program: a copy of this test in a bare folder has none.
    QTemporaryDir bare;
    const QString copy = bare.filePath("test_text_recognition");
    // The copy is the running test executable itself, placed in an empty temporary folder.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QProcess run;
    // Passing a slot name makes QtTest run only that function in the child process.
    run.start(copy, { "readsNothingWithoutData" });
    QVERIFY(run.waitForFinished(60000));
    const QByteArray output = run.readAllStandardOutput();
    QVERIFY2(run.exitCode() == 0, output.constData());
    // A skipped test also exits with code 0, so the PASS line is what proves the child really ran
    // without data.
    QVERIFY2(output.contains("PASS   : TestTextRecognition::readsNothingWithoutData()"), output.constData());
}

void TestTextRecognition::readsNothingWithoutData()
{
    // Where the data is present, as in a normal run, this slot skips, so it only does real work in
    // the bare copy.
    if (QFile::exists(ocrDataPath() + "chi_sim.traineddata"))
        QSKIP("runs from a copy of the test without the data folder");
    const QImage image = grayImage(renderText(QSize(400, 120), QPoint(20, 50), QPoint(20, 100)).image);
    // Besides silencing the expected warning, ignoreMessage fails the test if that warning is
    // never printed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not initialize tesseract\\."));
    QList<QRect> boxes;
    QVERIFY(ocrWords(image, &boxes).isEmpty());
    QVERIFY(boxes.isEmpty());
}

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this source file.
QTEST_MAIN(TestTextRecognition)
#include "test_text_recognition.moc"
