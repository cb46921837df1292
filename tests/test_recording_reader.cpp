// Recording lines, the recording list and the settings record read back exactly, and damaged
// or short data never reads past what is there.
#include "engine/recording_player.h"
#include "engine/recording_reader.h"
#include "engine/setup_record.h"
#include "support/app_data.h"
#include "support/recording_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using testsupport::TempAppData;

Q_DECLARE_METATYPE(MouseEventRecord)

namespace {

// Shorthand for testsupport::mouseEvent, taking the arguments in the order code, delay, x, y,
// wheel; the wheel defaults to 0 for everything but wheel lines.
MouseEventRecord ev(int code, int delay, int x, int y, int wheel = 0)
{
    return testsupport::mouseEvent(code, delay, x, y, wheel);
}

// Raw bytes of a default SetUpRecord, padding included. It is the reference for what readSettings
// must leave behind wherever the stored data is missing or too short.
QByteArray defaultBytes()
{
    SetUpRecord r;
    return QByteArray(reinterpret_cast<const char *>(&r), sizeof r);
}

QByteArray bytesOf(const SetUpRecord &r)
{
    return QByteArray(reinterpret_cast<const char *>(&r), sizeof r);
}

// True only when the file opened and every byte was written, so a short write fails the calling
// QVERIFY instead of leaving a truncated fixture.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

class TestRecordingReader : public QObject
{
    Q_OBJECT

private slots:
    void parseDecimal64_data();
    void parseDecimal64();
    void packedPointsRoundTrip_data();
    void packedPointsRoundTrip();
    void stepTowards_data();
    void stepTowards();
    void parseRecordLine_data();
    void parseRecordLine();
    void damagedLinesAreFlagged_data();
    void damagedLinesAreFlagged();
    void lineEnds_data();
    void lineEnds();
    void overlongLineIsSkippedWhole();
    void readRecordingFile();
    void eventNamesBothWays();
    void parsePointText_data();
    void parsePointText();
    void recordingList();
    void defaultSettingsRecord();
    void readSettings_data();
    void readSettings();
    void readSettingsCreatesFolder();
    void fieldTextStaysInField();
};

// The rows pin down the parser's rules. Empty text reads as 0 with ok set. Only a single leading
// minus is accepted: a plus, a second minus or a space clears ok. Overflow wraps modulo 2^64, so
// 18446744073709551617 (2^64 + 1) reads as 1.
void TestRecordingReader::parseDecimal64_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("ok");
    QTest::newRow("zero") << "0" << qint64(0) << true;
    QTest::newRow("empty") << "" << qint64(0) << true;
    QTest::newRow("letters") << "12a" << qint64(0) << false;
    QTest::newRow("minus 2^32") << "-4294967296" << qint64(-4294967296LL) << true;
    QTest::newRow("max") << "9223372036854775807" << std::numeric_limits<qint64>::max() << true;
    QTest::newRow("min") << "-9223372036854775808" << std::numeric_limits<qint64>::min() << true;
    QTest::newRow("wraps") << "18446744073709551617" << qint64(1) << true;
    QTest::newRow("plus sign") << "+5" << qint64(0) << false;
    QTest::newRow("double minus") << "--5" << qint64(0) << false;
    QTest::newRow("space") << " 5" << qint64(0) << false;
}

void TestRecordingReader::parseDecimal64()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QFETCH(bool, ok);
    // Starts opposite to the expected flag, so the comparison proves that parseDecimal64 wrote the
    // flag rather than leaving it alone.
    bool gotOk = !ok;
    QCOMPARE(MyDefine::parseDecimal64(text, &gotOk), value);
    QCOMPARE(gotOk, ok);
}

// A point packs y into the high 32 bits and x into the low 32 bits as unsigned. For (-5,12) that
// is 12<<32 | 0xfffffffb. (0,-1) becomes -1<<32 = -4294967296. (-1920,-1080) becomes -1080<<32 +
// 4294965376 = -4634269714304.
void TestRecordingReader::packedPointsRoundTrip_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<qint64>("packed");
    QTest::newRow("origin") << QPoint(0, 0) << qint64(0);
    QTest::newRow("plain") << QPoint(100, 200) << qint64((200LL << 32) | 100);
    QTest::newRow("above primary") << QPoint(0, -1) << qint64(-4294967296LL);
    QTest::newRow("left of primary") << QPoint(-5, 12) << qint64((12LL << 32) | 0xfffffffbLL);
    QTest::newRow("both negative") << QPoint(-1920, -1080) << qint64(-4634269714304LL);
    QTest::newRow("extremes") << QPoint(std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
                              << qint64(0x7fffffff80000000LL);
}

void TestRecordingReader::packedPointsRoundTrip()
{
    QFETCH(QPoint, point);
    QFETCH(qint64, packed);
    QCOMPARE(MyDefine::packPoint(point), packed);
    QCOMPARE(MyDefine::pointFromPacked(packed), point);
}

// Rows show a straight-line step from `from` toward `to` by elapsed/total, with each axis
// truncated toward zero. A quarter of (100,-50) is (25,-12.5), giving (125,188); a third gives
// (33,-16), so (133,184). An elapsed below 0 or above total, or a total of 0 or less, stays at
// `from`.
void TestRecordingReader::stepTowards_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<QPoint>("point");
    const QPoint a(100, 200), b(200, 150);
    QTest::newRow("start") << a << b << 40 << 0 << a;
    QTest::newRow("a quarter") << a << b << 40 << 10 << QPoint(125, 188); // -12.5 truncated toward zero
    QTest::newRow("a third, truncated") << a << b << 30 << 10 << QPoint(133, 184);
    QTest::newRow("all the way") << a << b << 40 << 40 << b;
    QTest::newRow("past the end") << a << b << 40 << 41 << a;
    QTest::newRow("before the start") << a << b << 40 << -1 << a;
    QTest::newRow("nothing to go") << a << b << 0 << 0 << a;
    QTest::newRow("negative total") << a << b << -5 << 0 << a;
    QTest::newRow("left of and above the primary")
        << QPoint(-100, -50) << QPoint(-301, 49) << 10 << 5 << QPoint(-200, -1);
    // The gap of 2^32-1 must be computed wider than int: half of it, truncated, is 2147483647, and
    // INT_MIN plus that is -1.
    QTest::newRow("far apart") << QPoint(std::numeric_limits<int>::min(), 0)
                               << QPoint(std::numeric_limits<int>::max(), 0) << 2 << 1 << QPoint(-1, 0);
}

void TestRecordingReader::stepTowards()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(int, total);
    QFETCH(int, elapsed);
    QFETCH(QPoint, point);
    QCOMPARE(MyDefine::stepTowards(from, to, total, elapsed), point);
}

// A plain line is code:packed position:delay, so 858993459400 = 200<<32 | 200 is (200,200). A
// wheel line starts with a colon and carries the wheel delta first, with code 0. Fields that are
// not numbers read as 0 without flagging the line, and a fourth field leaves the delay at 0.
void TestRecordingReader::parseRecordLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<MouseEventRecord>("expected");
    QTest::newRow("move") << "1:858993459400:16" << ev(1, 16, 200, 200);
    QTest::newRow("left down") << "2:858993459400:0" << ev(2, 0, 200, 200);
    QTest::newRow("wheel down") << ":-120:858993459400:35" << ev(0, 35, 200, 200, -120);
    QTest::newRow("wheel up") << ":240:0:7" << ev(0, 7, 0, 0, 240);
    QTest::newRow("negative y") << "1:-4294967296:3" << ev(1, 3, 0, -1);
    QTest::newRow("negative x") << "8:55834574843:3" << ev(8, 3, -5, 12);
    QTest::newRow("side back") << "128:4294967297:1" << ev(128, 1, 1, 1);
    QTest::newRow("side forward up") << "9:4294967297:1" << ev(9, 1, 1, 1);
    QTest::newRow("negative delay") << "1:0:-20" << ev(1, -20, 0, 0);
    QTest::newRow("position not a number") << "1:12a:5" << ev(1, 5, 0, 0);
    QTest::newRow("code not a number") << "x:4294967297:5" << ev(0, 5, 1, 1);
    QTest::newRow("extra field makes the delay 0") << "1:0:5:6" << ev(1, 0, 0, 0);
    QTest::newRow("crlf") << "4:4294967297:9\r\n" << ev(4, 9, 1, 1);
    QTest::newRow("empty fields") << "1::" << ev(1, 0, 0, 0);
}

void TestRecordingReader::parseRecordLine()
{
    QFETCH(QString, line);
    QFETCH(MouseEventRecord, expected);
    bool ok = false;
    const MouseEventRecord got = MyDefine::parseRecordLine(line, &ok);
    QVERIFY(ok);
    QCOMPARE(got.code, expected.code);
    QCOMPARE(got.delay, expected.delay);
    QCOMPARE(got.pos(), expected.pos());
    QCOMPARE(got.wheelDelta, expected.wheelDelta);
    // What the reader understood, written again, reads back the same.
    QVERIFY(MyDefine::parseRecordLine(MyDefine::formatRecordLine(got)) == got);
}

// The rows show that a plain line needs two colons and a line starting with a colon needs three.
// "1:5", ":120:5" and "::" fall short, while "1::" in the rows above passes.
void TestRecordingReader::damagedLinesAreFlagged_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("empty") << "";
    QTest::newRow("no colon") << "12345";
    QTest::newRow("one colon") << "1:5";
    QTest::newRow("wheel with one colon") << ":120:5";
    QTest::newRow("only a colon") << ":";
    QTest::newRow("wheel without fields") << "::";
}

void TestRecordingReader::damagedLinesAreFlagged()
{
    QFETCH(QString, line);
    // Starts true so the test proves the flag is cleared. A flagged line must also come back as a
    // default record, not a half-filled one.
    bool ok = true;
    const MouseEventRecord got = MyDefine::parseRecordLine(line, &ok);
    QVERIFY(!ok);
    QVERIFY(got == MouseEventRecord());
}

void TestRecordingReader::lineEnds_data()
{
    QTest::addColumn<QByteArray>("data");
    // Every row must give the same three events; 4294967297 packs (1,1) and 8589934594 packs
    // (2,2). The last row gives its length, 56, because the zero byte would otherwise end the
    // literal. The "\x00\x01:" line has one colon and is dropped like the blank and garbage lines.
    QTest::newRow("lf") << QByteArray("1:0:5\n2:4294967297:6\n:-120:8589934594:7\n");
    QTest::newRow("crlf") << QByteArray("1:0:5\r\n2:4294967297:6\r\n:-120:8589934594:7\r\n");
    QTest::newRow("mixed, appended in crlf") << QByteArray("1:0:5\n2:4294967297:6\r\n:-120:8589934594:7\r\n");
    QTest::newRow("no final line end") << QByteArray("1:0:5\n2:4294967297:6\n:-120:8589934594:7");
    QTest::newRow("blank and damaged lines between")
        << QByteArray("\n1:0:5\r\n\r\ngarbage\n2:4294967297:6\n\x00\x01:\n:-120:8589934594:7\n", 56);
}

void TestRecordingReader::lineEnds()
{
    QFETCH(QByteArray, data);
    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    bool readOk = false;
    const QList<MouseEventRecord> events = MyDefine::parseRecording(&buffer, &readOk);
    // The flag stays set although blank and damaged lines were dropped along the way.
    QVERIFY(readOk);
    const QList<MouseEventRecord> expected = { ev(1, 5, 0, 0), ev(2, 6, 1, 1), ev(0, 7, 2, 2, -120) };
    QCOMPARE(events.size(), expected.size());
    for (int i = 0; i < events.size(); ++i)
        QVERIFY2(events[i] == expected[i], qPrintable(MyDefine::formatRecordLine(events[i])));
}

// The 10000-digit line ends in ":1:2:3". If its tail came back as a line, it would parse as a
// wheel event, so both overlong lines must vanish entirely.
void TestRecordingReader::overlongLineIsSkippedWhole()
{
    // The tail of a long line must not come back as a line of its own.
    QByteArray data = "1:0:5\n";
    data += QByteArray(10000, '7') + ":1:2:3\n";
    data += QByteArray(RecordingLineReader::kMaxLine + 1, '1') + "\n";
    data += "2:4294967297:6\n";
    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    RecordingLineReader reader(&buffer);
    QStringList lines;
    QString line;
    while (reader.next(&line))
        lines << line;
    QCOMPARE(lines, QStringList({ "1:0:5", "2:4294967297:6" }));
    // Both long lines are counted as skipped, and skipping them does not make the reader report a
    // failure.
    QCOMPARE(reader.skippedLongLines(), 2);
    QVERIFY(!reader.failed());
}

void TestRecordingReader::readRecordingFile()
{
    QTemporaryDir dir;
    // No value means there was nothing to open (a missing path or a folder). An empty file gives a
    // value holding an empty list, so callers can tell "cannot read" apart from "recorded
    // nothing".
    QVERIFY(!MyDefine::readRecording(dir.filePath("missing.tvmr")).has_value());
    QVERIFY(!MyDefine::readRecording(dir.path()).has_value()); // a folder is no recording

    QVERIFY(writeFile(dir.filePath("empty.tvmr"), QByteArray()));
    const auto empty = MyDefine::readRecording(dir.filePath("empty.tvmr"));
    QVERIFY(empty.has_value());
    QVERIFY(empty->isEmpty());

    // Mixed CR LF and LF endings within one file must both be handled; (0,-1) checks a negative
    // packed position read from a file.
    QVERIFY(writeFile(dir.filePath("r.tvmr"), "1:-4294967296:10\r\n:120:0:20\n"));
    const auto events = MyDefine::readRecording(dir.filePath("r.tvmr"));
    QVERIFY(events.has_value());
    QCOMPARE(events->size(), 2);
    QVERIFY(events->at(0) == ev(1, 10, 0, -1));
    QVERIFY(events->at(1) == ev(0, 20, 0, 0, 120));
}

void TestRecordingReader::eventNamesBothWays()
{
    // Each of the twelve codes must have its own name, not the fallback name, and that name must
    // map back to the same code. eventCode wants an exact match, so a trailing space or an empty
    // name gives -1. Codes outside the list get the fallback name.
    const QList<int> codes = { 0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 3, 9 };
    QSet<QString> names;
    for (int code : codes) {
        const QString name = MyDefine::eventName(code);
        QVERIFY(name != "未知");
        names << name;
        QCOMPARE(MyDefine::eventCode(name), code);
    }
    QCOMPARE(names.size(), codes.size());
    QCOMPARE(MyDefine::eventCode("右键按下"), 8);
    QCOMPARE(MyDefine::eventCode("滚轮"), 0);
    QCOMPARE(MyDefine::eventCode("下键释放"), 9);
    QCOMPARE(MyDefine::eventCode(""), -1);
    QCOMPARE(MyDefine::eventCode("右键按下 "), -1);
    QCOMPARE(MyDefine::eventName(5), QString("未知"));
    QCOMPARE(MyDefine::eventName(-1), QString("未知"));
}

// The text is "(x,y)". A missing comma or non-numeric parts give (0,0), while a missing closing
// parenthesis still yields both numbers.
void TestRecordingReader::parsePointText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("point");
    QTest::newRow("plain") << "(100,200)" << QPoint(100, 200);
    QTest::newRow("negative") << "(-5,12)" << QPoint(-5, 12);
    QTest::newRow("no comma") << "(5)" << QPoint(0, 0);
    QTest::newRow("no close") << "(5,6" << QPoint(5, 6);
    QTest::newRow("empty") << "" << QPoint(0, 0);
    QTest::newRow("not numbers") << "(a,b)" << QPoint(0, 0);
}

void TestRecordingReader::parsePointText()
{
    QFETCH(QString, text);
    QFETCH(QPoint, point);
    QCOMPARE(MyDefine::parsePointText(text), point);
}

// Entries are 320 bytes each and are copied byte for byte, padding included, as the mid(320,320)
// comparison shows. Ten stray bytes after two records are ignored, and 319 bytes give no entry at
// all.
void TestRecordingReader::recordingList()
{
    RecordingFileEntry a;
    a.id = 1;
    std::strcpy(a.name, "第一");
    std::strcpy(a.path, "/home/u/录制/第一");
    a.startNum = -1;
    RecordingFileEntry b;
    b.id = 2;
    std::memset(b.path, 'p', sizeof b.path); // no terminating zero: the field bounds the text
    b.pad0[0] = 'X';
    b.triggerSecs = -7;
    QByteArray data(reinterpret_cast<const char *>(&a), sizeof a);
    data += QByteArray(reinterpret_cast<const char *>(&b), sizeof b);
    data += QByteArray(10, 'z'); // 650 bytes: the last 10 are no record

    const QList<RecordingFileEntry> entries = MyDefine::parseRecordingList(data);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].id, quint8(1));
    QCOMPARE(entries[0].nameText(), QString("第一"));
    QCOMPARE(entries[0].pathText(), QString("/home/u/录制/第一"));
    QCOMPARE(entries[0].startNum, -1);
    QCOMPARE(entries[1].pathText(), QString(200, 'p'));
    QCOMPARE(entries[1].triggerSecs, qint64(-7));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&entries[1]), sizeof b), data.mid(320, 320));
    QVERIFY(MyDefine::parseRecordingList(data.left(319)).isEmpty());

    // With TempAppData in place, the list file is Event2.tvmr directly inside that app data path.
    TempAppData appData;
    QCOMPARE(MyDefine::recordingListPath(), appData.appDataPath() + "/Event2.tvmr");
}

// A default record is 564 bytes, all zero except byte 560, which holds 10.
void TestRecordingReader::defaultSettingsRecord()
{
    const QByteArray bytes = defaultBytes();
    QCOMPARE(bytes.size(), 564);
    QByteArray expected(564, '\0');
    expected[560] = 10;
    QCOMPARE(bytes, expected);
}

void TestRecordingReader::readSettings_data()
{
    // The stored record sets bytes spread across the whole layout, including reserved and pad
    // bytes, so the byte comparisons below notice any field that is skipped or shifted.
    SetUpRecord stored;
    stored.pressMs = 20000;
    stored.randomIntervalMaxMs = 35;
    stored.randomPlaybackDelayOn = 1;
    stored.reserved0[6] = 0x5a;
    stored.showFloatingBall = 1;
    std::strcpy(stored.hotKeys[2].keyText, "F11");
    stored.hotKeys[2].key = 0x0100003A;
    std::strcpy(stored.outputDir, "/home/u/Tavrin鼠标连点器");
    stored.pad3[0] = 7;
    stored.fixedDelayMs = 99;
    const QByteArray full = bytesOf(stored);

    QTest::addColumn<QByteArray>("file"); // null: no state file
    QTest::addColumn<QByteArray>("expected");
    // No file or an empty file gives the defaults, and bytes past 564 are ignored. A short file
    // keeps what it has and takes the rest from the defaults: 563 stored bytes plus the default
    // last byte.
    QTest::newRow("no file") << QByteArray() << defaultBytes();
    QTest::newRow("empty file") << QByteArray("") << defaultBytes();
    QTest::newRow("exact") << full << full;
    QTest::newRow("with tasks after it") << full + QByteArray(640, '\x11') << full;
    QTest::newRow("short by one") << full.left(563) << full.left(563) + defaultBytes().mid(563);
    QTest::newRow("only 10 bytes") << full.left(10) << full.left(10) + defaultBytes().mid(10);
}

void TestRecordingReader::readSettings()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);
    TempAppData appData;
    QVERIFY(appData.isValid());
    // The settings record lives at Event1.tvmr in the same app data path as the recording list.
    QCOMPARE(MyDefine::stateFilePath(), appData.appDataPath() + "/Event1.tvmr");
    if (!file.isNull())
        QVERIFY(writeFile(MyDefine::stateFilePath(), file));
    SetUpRecord dest;
    // The 0xee fill proves that every byte is rewritten, even when there is no file. readSettings
    // also returns the pointer it was given.
    std::memset(static_cast<void *>(&dest), 0xee, sizeof dest); // what was there before must go
    QCOMPARE(MyDefine::readSettings(&dest), &dest);
    QCOMPARE(bytesOf(dest), expected);
}

// When the app data folder has been removed, reading still resets the record to its defaults and
// creates the folder again.
void TestRecordingReader::readSettingsCreatesFolder()
{
    TempAppData appData;
    QVERIFY(QDir(appData.appDataPath()).removeRecursively());
    SetUpRecord dest;
    dest.pressMs = 1;
    MyDefine::readSettings(&dest);
    QCOMPARE(bytesOf(dest), defaultBytes());
    QVERIFY(QDir(appData.appDataPath()).exists());
}

void TestRecordingReader::fieldTextStaysInField()
{
    SetUpRecord r;
    // With no zero byte in the field, outputDirText stops at the field's 200 bytes. fieldText
    // below stops at the first zero byte within the size it is given.
    std::memset(r.outputDir, 'a', sizeof r.outputDir); // no zero byte inside the field
    QCOMPARE(r.outputDirText(), QString(200, 'a'));
    const char cut[] = { 'a', 'b', 0, 'c' };
    QCOMPARE(MyDefine::fieldText(cut, sizeof cut), QString("ab"));
}

QTEST_GUILESS_MAIN(TestRecordingReader)
#include "test_recording_reader.moc"
