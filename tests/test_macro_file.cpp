// Macro files: the exact text a save writes, reading back, and damaged or odd files.
#include "engine/action_json.h"
#include "engine/macro_file.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

// Declared before the raw string literals below, which moc cannot read past.
class TestMacroFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void writesExactText();
    void handWrittenFileRoundTrip();
    void fileStatus_data();
    void fileStatus();
    void oddSteps_data();
    void oddSteps();
    void pictures();
    void neverSavesOverDamagedFile();
    void saveFailures();

private:
    // Made anew by init before every test function and data row, so each starts in an empty
    // directory; the previous one, and the files in it, go away when the pointer is replaced.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only valid once init has made the directory.
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only if the file opened and every byte was written; a short write counts as failure.
bool writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A step list as comparable JSON: kind, stored bytes and every text, list and picture.
QJsonArray stepsJson(const StepList &steps)
{
    // Two lists compare equal here only if every step has the same kind and the same stored
    // fields.
    QJsonArray array;
    for (const MacroDialogNode &node : steps) {
        QJsonObject o = actionToJson(node);
        // actionToJson gives the step's fields; the kind is added so that steps with equal bytes
        // but different kinds still differ.
        o["ST"] = node.kind;
        array.append(o);
    }
    return array;
}

// Uses the same time format the macro files store; text that does not match yields an invalid
// QDateTime.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QLatin1String(kMacroTimeFormat));
}

// One step each of the five kinds that kSampleFile spells out, with non-ASCII paths and names and
// an argument containing a space, so quoting and encoding are both covered.
StepList sampleSteps()
{
    MouseClickData click;
    click.position = QPoint(10, 20);
    click.moveFirst = 1;
    click.action = 1;
    click.modifiers = { Qt::Key_Control, Qt::Key_Alt };
    click.delayValue = 10;
    MousePlaybackData playback;
    playback.fileListIndex = 2;
    playback.path = QStringLiteral("/home/u/录制/a");
    InsertMacroData insert;
    insert.path = QStringLiteral("/home/u/b.tvmc");
    ExeData exe;
    exe.programIndex = 1;
    exe.path = QStringLiteral("/usr/bin/gedit");
    exe.name = QStringLiteral("文本编辑器");
    exe.arguments = QStringList { "--new-window", "a b.txt" };
    exe.delayUnit = 1;
    exe.delayValue = 3;
    return { makeActionNode(click), makeActionNode(playback), makeActionNode(insert),
        makeActionNode(StopMacroData()), makeActionNode(exe) };
}

// The exact text a save must produce: four-space indents, keys in sorted order within each object,
// and a final newline.
const char kSampleFile[] = R"({
    "data": [
        {
            "ST": 1,
            "data": "CgAAABQAAAABAAEAZAAAAAoAAAAAAAAAAAAAAAoAAAA=",
            "data_modifyList": "ISM="
        },
        {
            "ST": 12,
            "data": "AgAAAAAAAAA=",
            "data_Path": "/home/u/录制/a"
        },
        {
            "ST": 13,
            "data": "AAAAAAAAAAA=",
            "data_path": "/home/u/b.tvmc"
        },
        {
            "ST": 17,
            "data": "AA=="
        },
        {
            "ST": 18,
            "data": "AAEAAAAAAAAAAAAAAAAAAAEAAAADAAAA",
            "data_name": "文本编辑器",
            "data_str": "/usr/bin/gedit",
            "data_strList": [
                "--new-window",
                "a b.txt"
            ]
        }
    ],
    "name": "演示",
    "newtime": "2024/05/06-07:08:09",
    "time": "2023/01/02-03:04:05"
}
)";

} // namespace

// The temporary directory is removed with its files when the old one is destroyed here or at the
// end.
void TestMacroFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestMacroFile::writesExactText()
{
    MacroEditInfo info;
    info.path = path("演示.tvmc");
    info.created = at("2023/01/02-03:04:05");
    info.name = QStringLiteral("演示");
    const StepList steps = sampleSteps();

    // The third argument is the save moment, written as "newtime"; "time" comes from info.created.
    QCOMPARE(saveMacroFile(steps, info, at("2024/05/06-07:08:09")), MacroFileStatus::ok);
    // Compared as strings so a mismatch prints readable text rather than raw bytes.
    QCOMPARE(QString::fromUtf8(readAll(info.path)), QString::fromUtf8(kSampleFile));

    // All three readers give the same steps back; modifiers as full Qt key codes.
    const std::optional<StepList> page = readMacroFile(info.path);
    QVERIFY(page);
    QCOMPARE(stepsJson(*page), stepsJson(steps));
    QCOMPARE(page->at(0).as<MouseClickData>()->modifiers, (QList<int> { Qt::Key_Control, Qt::Key_Alt }));
    // loadMacroSteps returns the list directly, with no status.
    QCOMPARE(stepsJson(loadMacroSteps(info.path)), stepsJson(steps));
    StepList editor;
    // loadMacroFile hands each step to the callback in file order, as the editor inserts them.
    QCOMPARE(
        loadMacroFile(info.path, [&](const MacroDialogNode &n) { editor.append(n); }), MacroFileStatus::ok);
    QCOMPARE(stepsJson(editor), stepsJson(steps));

    // "time" stays what the editor was given; "newtime" is the moment of each save.
    QCOMPARE(saveMacroFile(steps, info, at("2025/12/31-23:59:58")), MacroFileStatus::ok);
    // A second save changes only "newtime"; every other byte stays the same.
    QCOMPARE(QString::fromUtf8(readAll(info.path)),
        QString::fromUtf8(kSampleFile).replace("2024/05/06-07:08:09", "2025/12/31-23:59:58"));
}

void TestMacroFile::handWrittenFileRoundTrip()
{
    // QFINDTESTDATA returns an empty string when the file is not found, hence the check before
    // reading.
    const QString source = QFINDTESTDATA("data/macro_all_kinds.tvmc");
    QVERIFY(!source.isEmpty());
    const MacroReadResult read = readMacroSteps(source);
    QCOMPARE(read.status, MacroFileStatus::ok);
    QCOMPARE(read.damagedSteps, 0);
    // The file holds one step of each kind in kind order, so a step's index equals its kind, as
    // the loop checks.
    QCOMPARE(read.steps.size(), kActionKindCount);
    for (int kind = 0; kind < kActionKindCount; ++kind) {
        QCOMPARE(read.steps[kind].kind, kind);
        QVERIFY(read.steps[kind].hasRecord());
    }
    const StepList &s = read.steps;
    QCOMPARE(s[0].as<MouseMoveData>()->target, QPoint(300, 400));
    QCOMPARE(s[1].as<MouseClickData>()->modifiers, (QList<int> { Qt::Key_Control, Qt::Key_Alt }));
    QCOMPARE(s[3].as<KeysetClideData>()->modifiers, QList<int> { Qt::Key_Shift });
    QCOMPARE(s[4].as<KeysetInputData>()->text, QStringLiteral("你好，世界 hello"));
    const QImage picture = s[6].as<FindPictureData>()->picture;
    QCOMPARE(picture.size(), QSize(3, 2));
    // The picture's pixel (2, 1) holds the same colour, 18, 52, 86, that the colour step stores.
    QCOMPARE(picture.pixel(2, 1), qRgb(18, 52, 86));
    QCOMPARE(s[7].as<FindColorData>()->colour.toQColor(), QColor(18, 52, 86));
    QCOMPARE(s[8].as<LanguageData>()->text, QStringLiteral("确定"));
    QCOMPARE(s[12].as<MousePlaybackData>()->path, QStringLiteral("/home/用户/录制/第一次"));
    QCOMPARE(s[13].as<InsertMacroData>()->path, QStringLiteral("/home/用户/宏/子宏.tvmc"));
    // A maxJumps of -1 is read back unchanged rather than clamped.
    QCOMPARE(s[15].as<JumpIndexData>()->maxJumps, -1);
    QCOMPARE(s[16].as<IfjumpIndexData>()->failMacro, QStringLiteral("/home/用户/宏/失败.tvmc"));
    QCOMPARE(s[18].as<ExeData>()->arguments, (QStringList { "-title", "测试 窗口" }));
    QCOMPARE(s[19].as<WebData>()->url, QStringLiteral("https://www.example.org/?q=宏&x=1"));
    QCOMPARE(s[20].as<FileData>()->path, QStringLiteral("/home/用户/文档/a.b.txt"));
    QCOMPARE(s[21].as<ComputerData>()->action, quint8(3));

    // Written back, the file is the same byte for byte but for "newtime" (gap and placeholder
    // bytes included).
    MacroEditInfo info;
    info.path = path("copy.tvmc");
    info.created = at("2023/01/02-03:04:05");
    info.name = QStringLiteral("全部步骤");
    // The new save moment is swapped back to the source file's own "newtime" below, so the
    // comparison covers every other byte.
    QCOMPARE(saveMacroFile(s, info, at("2030/01/01-00:00:00")), MacroFileStatus::ok);
    const QByteArray original = readAll(source);
    QByteArray written = readAll(info.path);
    QVERIFY(written.contains("\"newtime\": \"2030/01/01-00:00:00\""));
    written.replace("2030/01/01-00:00:00", "2024/05/06-07:08:09");
    QCOMPARE(QString::fromUtf8(written), QString::fromUtf8(original));
}

void TestMacroFile::fileStatus_data()
{
    // When exists is false no file is written, so the "missing" row finds none in the fresh
    // directory.
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("steps");

    const int ok = int(MacroFileStatus::ok);
    const int damaged = int(MacroFileStatus::damaged);
    QTest::newRow("missing") << false << QByteArray() << int(MacroFileStatus::cannotOpen) << 0;
    QTest::newRow("not JSON") << true << QByteArray("{\"data\": [") << damaged << 0;
    QTest::newRow("binary") << true << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << damaged << 0;
    QTest::newRow("root array") << true << QByteArray("[{\"ST\": 1}]") << damaged << 0;
    QTest::newRow("data not array") << true << QByteArray("{\"data\": {\"ST\": 1}}") << damaged << 0;
    QTest::newRow("no data") << true << QByteArray("{\"name\": \"x\"}") << damaged << 0;
    // An empty or all-white-space file is an empty macro with status ok, not damaged like broken
    // JSON.
    QTest::newRow("empty file") << true << QByteArray() << ok << 0;
    QTest::newRow("white space") << true << QByteArray(" \r\n\t") << ok << 0;
    QTest::newRow("no steps") << true << QByteArray("{\"data\": []}") << ok << 0;
    // Keys in any order, no indentation and CR LF still read; the bare 5 still counts as a step,
    // giving two.
    QTest::newRow("compact, other order, CR LF")
        << true
        << QByteArray("{\"name\":\"x\",\r\n\"data\":[{\"data_QString\":\"a\",\"data\":\"\",\"ST\":4},5]}")
        << ok << 2;
}

void TestMacroFile::fileStatus()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(int, steps);

    const QString file = path("m.tvmc");
    if (exists)
        QVERIFY(writeAll(file, content));
    // readMacroSteps is the reader whose status the others are checked against.
    QCOMPARE(int(readMacroSteps(file).status), status);

    // Page reader: a list only for a readable macro, so nothing runs over a damaged one.
    const std::optional<StepList> page = readMacroFile(file);
    // For the page reader, damaged and cannotOpen both mean no list at all.
    QCOMPARE(page.has_value(), status == int(MacroFileStatus::ok));
    if (page)
        QCOMPARE(page->size(), steps);
    // Nested reader: always a list, empty unless readable.
    QCOMPARE(loadMacroSteps(file).size(), steps);
    // Editor reader: the steps and the status that tells it why there are none.
    int inserted = 0;
    // The status is compared as int so every row can use one integer column.
    QCOMPARE(int(loadMacroFile(file, [&](const MacroDialogNode &) { ++inserted; })), status);
    QCOMPARE(inserted, steps);
}

void TestMacroFile::oddSteps_data()
{
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("hasRecord");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QByteArray>("bytes");

    // The expected bytes of a complete kind-10 record, 12 bytes long; rows whose data yields at
    // least these bytes expect exactly them.
    const QByteArray full = QByteArray("\x05\x00\x00\x00\x01\x00\x00\x00\x03\x00\x00\x00", 12);
    QTest::newRow("complete") << QByteArray(R"({"ST": 10, "data": "BQAAAAEAAAADAAAA"})") << 10 << true
                              << false << full;
    // Bytes beyond the record's length are dropped and the step is not counted as damaged.
    QTest::newRow("longer data ignored")
        << QByteArray(R"({"ST": 10, "data": "BQAAAAEAAAADAAAA/////w=="})") << 10 << true << false << full;
    // Characters outside the base64 alphabet, newline included, are skipped before decoding.
    QTest::newRow("junk characters skipped")
        << QByteArray(R"({"ST": 10, "data": "BQAA*AAEA\nAAAD.AAAA"})") << 10 << true << false << full;
    // Data shorter than the record keeps its 5 bytes and is zero-filled up to 12, and the step
    // counts as damaged.
    QTest::newRow("short data zero-filled")
        << QByteArray(R"({"ST": 10, "data": "BQAAAAE="})") << 10 << true << true
        << QByteArray("\x05\x00\x00\x00\x01", 5) + QByteArray(7, '\0');
    // A step without usable data gets its kind's record all zero (one byte for kinds 21 and 17)
    // and counts as damaged.
    QTest::newRow("no data") << QByteArray(R"({"ST": 21})") << 21 << true << true << QByteArray(1, '\0');
    QTest::newRow("data not a string")
        << QByteArray(R"({"ST": 17, "data": 5})") << 17 << true << true << QByteArray(1, '\0');
    // A missing, fractional or string ST falls back to kind 0, with its 40-byte zero record.
    QTest::newRow("missing ST") << QByteArray(R"({"data": ""})") << 0 << true << true << QByteArray(40, '\0');
    QTest::newRow("ST not whole") << QByteArray(R"({"ST": 2.5})") << 0 << true << true
                                  << QByteArray(40, '\0');
    QTest::newRow("ST a string") << QByteArray(R"({"ST": "3"})") << 0 << true << true << QByteArray(40, '\0');
    // An out-of-range kind keeps its number (1e300 becomes -1) but gets no record and no bytes.
    QTest::newRow("ST 22") << QByteArray(R"({"ST": 22, "data": "AA=="})") << 22 << false << true
                           << QByteArray();
    QTest::newRow("ST negative") << QByteArray(R"({"ST": -1})") << -1 << false << true << QByteArray();
    QTest::newRow("ST huge") << QByteArray(R"({"ST": 1e300})") << -1 << false << true << QByteArray();
    // An element that is not an object reads like an empty object: kind 0, damaged.
    QTest::newRow("not an object") << QByteArray("[]") << 0 << true << true << QByteArray(40, '\0');
}

void TestMacroFile::oddSteps()
{
    QFETCH(QByteArray, step);
    QFETCH(int, kind);
    QFETCH(bool, hasRecord);
    QFETCH(bool, damaged);
    QFETCH(QByteArray, bytes);

    // One step in a minimal file; the file status stays ok because damage is counted per step in
    // damagedSteps.
    const MacroReadResult read = parseMacroText("{\"data\": [" + step + "]}");
    QCOMPARE(read.status, MacroFileStatus::ok);
    QCOMPARE(read.steps.size(), 1);
    const MacroDialogNode node = read.steps[0];
    QCOMPARE(node.kind, kind);
    QCOMPARE(node.hasRecord(), hasRecord);
    QCOMPARE(read.damagedSteps, damaged ? 1 : 0);
    // Hex with spaces so a mismatch shows byte by byte.
    QCOMPARE(actionDataBytes(node).toHex(' '), bytes.toHex(' '));

    // A node without record still saves and reads back as the same unknown step kind.
    if (!hasRecord) {
        // Such a step's JSON holds only its kind, so saving it writes "ST" alone.
        QCOMPARE(stepsJson(read.steps).at(0).toObject(), QJsonObject({ { "ST", kind } }));
    }
}

void TestMacroFile::pictures()
{
    // Kind 13 reads only "data_path", kind 12 only "data_Path"; odd list elements read as "".
    const MacroReadResult read = parseMacroText(R"({"data": [
        {"ST": 13, "data": "AAAAAAAAAAA=", "data_Path": "/wrong"},
        {"ST": 12, "data": "AAAAAAAAAAA=", "data_path": "/wrong", "data_Path": "/right"},
        {"ST": 18, "data": "", "data_strList": ["a", 5, null, "b"]},
        {"ST": 6, "data": "", "data_photo": "bm90IGFuIGltYWdl"},
        {"ST": 6, "data": "", "data_photo": ""},
        {"ST": 6, "data": ""}
    ]})");
    QCOMPARE(read.status, MacroFileStatus::ok);
    QCOMPARE(read.steps[0].as<InsertMacroData>()->path, QString());
    QCOMPARE(read.steps[1].as<MousePlaybackData>()->path, QStringLiteral("/right"));
    QCOMPARE(read.steps[2].as<ExeData>()->arguments, (QStringList { "a", "", "", "b" }));
    for (int i = 3; i < 6; ++i)
        QVERIFY(read.steps[i].as<FindPictureData>()->picture.isNull());
    // A picture that did not decode saves as an empty "data_photo", not as the original text.
    QCOMPARE(actionToJson(read.steps[3])["data_photo"].toString(), QString());

    // A picture comes back pixel for pixel.
    QImage image(5, 4, QImage::Format_ARGB32);
    image.fill(QColor(1, 2, 3, 200));
    image.setPixel(4, 3, qRgba(250, 128, 0, 255));
    // Converted back to ARGB32 because the decoded image may come in another format; pixels, alpha
    // included, must match.
    QCOMPARE(decodePicture(encodePicture(image)).convertToFormat(QImage::Format_ARGB32), image);

    // A picture far larger than a screen is refused before it is decoded.
    QImage wide(16385, 1, QImage::Format_RGB32);
    wide.fill(Qt::white);
    QVERIFY(decodePicture(encodePicture(wide)).isNull());
    wide = QImage(16384, 1, QImage::Format_RGB32);
    wide.fill(Qt::white);
    QCOMPARE(decodePicture(encodePicture(wide)).size(), QSize(16384, 1));
}

void TestMacroFile::neverSavesOverDamagedFile()
{
    MacroEditInfo info;
    info.path = path("damaged.tvmc");
    info.name = QStringLiteral("x");
    // Cut off inside a string, so the JSON does not parse and the file reads as damaged.
    const QByteArray damaged = "{\"data\": [{\"ST\": 1, \"data\": \"AAAA";
    QVERIFY(writeAll(info.path, damaged));

    int inserted = 0;
    QCOMPARE(
        loadMacroFile(info.path, [&](const MacroDialogNode &) { ++inserted; }), MacroFileStatus::damaged);
    QCOMPARE(inserted, 0);
    // Neither the empty list the editor now holds nor new steps replace the damaged file.
    QCOMPARE(saveMacroFile({}, info), MacroFileStatus::damaged);
    QCOMPARE(saveMacroFile(sampleSteps(), info), MacroFileStatus::damaged);
    QCOMPARE(readAll(info.path), damaged);
    // No temporary or backup file is left beside it either.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList { "damaged.tvmc" });

    // An empty file is an empty macro and may be saved over.
    QVERIFY(writeAll(info.path, QByteArray()));
    // Unlike damaged text, an empty file reads as ok, so saving over it is allowed.
    QCOMPARE(saveMacroFile(sampleSteps(), info), MacroFileStatus::ok);
    QCOMPARE(readMacroSteps(info.path).steps.size(), 5);
}

void TestMacroFile::saveFailures()
{
    MacroEditInfo info;
    info.path = path("no/such/folder/m.tvmc");
    // The test fails unless this warning appears; a missing folder is not created.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Couldn't open the file for writing\\."));
    QCOMPARE(saveMacroFile(sampleSteps(), info), MacroFileStatus::cannotOpen);
    QVERIFY(!QFile::exists(info.path));

    // Replacing a readable macro leaves no temporary file behind.
    info.path = path("m.tvmc");
    QCOMPARE(saveMacroFile(sampleSteps(), info), MacroFileStatus::ok);
    // Saving an empty list over a readable macro is allowed and leaves a macro with no steps.
    QCOMPARE(saveMacroFile({}, info), MacroFileStatus::ok);
    QCOMPARE(readMacroSteps(info.path).steps.size(), 0);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList { "m.tvmc" });
}

// Needs no windows: pictures are handled through QImage only.
QTEST_GUILESS_MAIN(TestMacroFile)
#include "test_macro_file.moc"
