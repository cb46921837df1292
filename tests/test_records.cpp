// The action records: every kind's stored bytes, defaults, copies and the kind table.
#include "engine/action_kinds.h"
#include "engine/action_records.h"
#include "support/expected_bytes.h"

#include <QtTest>

#include <functional>

// Registers the builder type with Qt's meta-type system so it can be a QtTest data column;
// addColumn<Builder> and QFETCH(Builder, ...) in storedBytes need this.
Q_DECLARE_METATYPE(std::function<MacroDialogNode()>)

using testsupport::Bytes;

namespace {

using Builder = std::function<MacroDialogNode()>;

// Adds one storedBytes row. The kind goes in as an int and the expected bytes as a QByteArray, so
// each value's type matches its column in storedBytes_data. QtTest fails a row whose types do not
// match.
void addRow(const char *name, ActionKind kind, const char *recordName, Builder build, const Bytes &expected)
{
    QTest::newRow(name) << int(kind) << QString::fromLatin1(recordName) << build << expected.data();
}

} // namespace

// Each private slot is a separate QtTest function. A slot with a matching _data slot runs once per
// row of that table, and no slot depends on state left by another.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void storedBytes_data();
    void storedBytes();
    void defaults();
    void cloneOwnsHandles_data();
    void cloneOwnsHandles();
    void badKinds();
    void assignKeepsIdentity();
    void shortAndLongBytes();
    void colourConversion();
};

// Declares the four columns in the order that addRow streams its values, one row per kind from 0
// to 21.
void TestRecords::storedBytes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("recordName");
    QTest::addColumn<Builder>("build");
    QTest::addColumn<QByteArray>("expected");

    // Each expected Bytes starts as zeros of the record's size, so any byte not set here must be
    // zero or a constructor default. Every mouseMove field is set to a non-default value, so the
    // row shows the layout: one-byte flags at 0, 1, 20, 21 and 32, the point at 4, and 32-bit
    // numbers at 12, 16, 24, 28 and 36.
    addRow(
        "0 mouseMove", ActionKind::mouseMove, "MouseMoveData",
        [] {
            MouseMoveData r;
            r.relative = 1;
            r.useSavedPoint = 1;
            r.target = QPoint(100, -2);
            r.duration = 1500;
            r.tickMs = 10;
            r.autoTick = 1;
            r.jitter = 1;
            r.jitterX = 3;
            r.jitterY = 4;
            r.delayUnit = 1;
            r.delayValue = 7;
            return makeActionNode(r);
        },
        Bytes(40)
            .u8(0, 1)
            .u8(1, 1)
            .point(4, 100, -2)
            .i32(12, 1500)
            .i32(16, 10)
            .u8(20, 1)
            .u8(21, 1)
            .i32(24, 3)
            .i32(28, 4)
            .u8(32, 1)
            .i32(36, 7));

    // The two modifier keys leave no trace in the 32 bytes. Bytes 12 and 16 hold 100 and 10
    // although this builder never sets them; they are the constructor defaults that defaults()
    // also expects.
    addRow(
        "1 mouseClick", ActionKind::mouseClick, "MouseClickData",
        [] {
            MouseClickData r;
            r.position = QPoint(1920, 1080);
            r.moveFirst = 1;
            r.button = 2;
            r.action = 1;
            r.modifiers = { Qt::Key_Control, Qt::Key_Alt };
            r.delayUnit = 3;
            r.delayValue = 2;
            return makeActionNode(r);
        },
        Bytes(32)
            .point(0, 1920, 1080)
            .u8(8, 1)
            .u8(9, 2)
            .u8(10, 1)
            .i32(12, 100)
            .i32(16, 10)
            .u8(24, 3)
            .i32(28, 2));

    // delayUnit 0 leaves byte 16 zero. Duration 250 at offset 12 replaces the constructor's -1.
    addRow(
        "2 mouseRoller", ActionKind::mouseRoller, "MouseRollerData",
        [] {
            MouseRollerData r;
            r.horizontal = 1;
            r.direction = 1;
            r.steps = 3;
            r.deltaPerStep = 120;
            r.duration = 250;
            r.delayUnit = 0;
            r.delayValue = 10;
            return makeActionNode(r);
        },
        Bytes(24).u8(0, 1).u8(1, 1).i32(4, 3).i32(8, 120).i32(12, 250).i32(20, 10));

    // The key code is a full 32-bit int at 0, reserved keeps its sign as -9 at 8, and the Shift
    // modifier adds no bytes.
    addRow(
        "3 keysetclide", ActionKind::keysetclide, "KeysetClideData",
        [] {
            KeysetClideData r;
            r.key = Qt::Key_F5;
            r.action = 2;
            r.reserved = -9;
            r.modifiers = { Qt::Key_Shift };
            r.delayUnit = 1;
            r.delayValue = 5;
            return makeActionNode(r);
        },
        Bytes(24).i32(0, Qt::Key_F5).u8(4, 2).i32(8, -9).u8(16, 1).i32(20, 5));

    // The text is not part of the stored bytes: bytes 0 to 3 stay zero and repeat starts at offset
    // 4.
    addRow(
        "4 keysetInput", ActionKind::keysetInput, "KeysetInputData",
        [] {
            KeysetInputData r;
            r.text = QStringLiteral("你好");
            r.repeat = 3;
            r.delayUnit = 2;
            r.delayValue = 1;
            return makeActionNode(r);
        },
        Bytes(16).i32(4, 3).u8(8, 2).i32(12, 1));

    // The shortcut and delayUnit sit in adjacent bytes 0 and 1, and 300 needs a 32-bit slot at 4.
    addRow(
        "5 keysetKey", ActionKind::keysetKey, "KeysetKeyData",
        [] {
            KeysetKeyData r;
            r.shortcut = 6;
            r.delayUnit = 1;
            r.delayValue = 300;
            return makeActionNode(r);
        },
        Bytes(8).u8(0, 6).u8(1, 1).i32(4, 300));

    // The 4 by 3 red image leaves bytes 0 to 15 zero. untilFound 0 leaves byte 44 zero next to
    // intervalUnit at 45. foundStep 127 fits one byte at 56, while missingStep 300 is a 32-bit int
    // at 68. Byte 73 is the constructor's 1.
    addRow(
        "6 findPicture", ActionKind::findPicture, "FindPictureData",
        [] {
            FindPictureData r;
            r.picture = QImage(4, 3, QImage::Format_ARGB32);
            r.picture.fill(Qt::red);
            r.useArea = 1;
            r.areaTopLeft = QPoint(10, 20);
            r.areaBottomRight = QPoint(-30, 40);
            r.similarity = 90;
            r.fixedCount = 1;
            r.count = 5;
            r.untilFound = 0;
            r.intervalUnit = 1;
            r.intervalValue = 2;
            r.onFound = 1;
            r.mouseAction = 7;
            r.clickPoint = 5;
            r.foundNext = 3;
            r.foundStep = 127;
            r.onMissing = 1;
            r.missingUnit = 2;
            r.missingValue = 6;
            r.missingNext = 3;
            r.missingStep = 300;
            r.macroMode = 1;
            return makeActionNode(r);
        },
        Bytes(76)
            .u8(16, 1)
            .point(20, 10, 20)
            .point(28, -30, 40)
            .u8(36, 90)
            .u8(37, 1)
            .i32(40, 5)
            .u8(45, 1)
            .i32(48, 2)
            .u8(52, 1)
            .u8(53, 7)
            .u8(54, 5)
            .u8(55, 3)
            .u8(56, 127)
            .u8(57, 1)
            .u8(58, 2)
            .i32(60, 6)
            .u8(64, 3)
            .i32(68, 300)
            .u8(72, 1)
            .u8(73, 1));

    // The colour fills bytes 0 to 15. foundStep -1 is cut to a single byte, so it reads back as
    // 0xFF at 55. reportEach 0 clears byte 67, which the constructor sets to 1.
    addRow(
        "7 findColor", ActionKind::findColor, "FindColorData",
        [] {
            FindColorData r;
            r.colour = StoredColor::fromQColor(QColor(255, 128, 1));
            r.useArea = 1;
            r.areaTopLeft = QPoint(1, 2);
            r.areaBottomRight = QPoint(3, 4);
            r.tolerance = 100;
            r.fixedCount = 1;
            r.count = 9;
            r.untilFound = 1;
            r.intervalUnit = 3;
            r.intervalValue = 11;
            r.onFound = 1;
            r.mouseAction = 4;
            r.foundNext = 2;
            r.foundStep = -1;
            r.onMissing = 1;
            r.missingUnit = 1;
            r.missingValue = 12;
            r.missingNext = 3;
            r.missingStep = 42;
            r.macroMode = 1;
            r.reportEach = 0;
            return makeActionNode(r);
        },
        Bytes(68)
            .rgb(0, 255, 128, 1)
            .u8(16, 1)
            .point(20, 1, 2)
            .point(28, 3, 4)
            .u8(36, 100)
            .u8(37, 1)
            .i32(40, 9)
            .u8(44, 1)
            .u8(45, 3)
            .i32(48, 11)
            .u8(52, 1)
            .u8(53, 4)
            .u8(54, 2)
            .u8(55, 0xFF)
            .u8(56, 1)
            .u8(57, 1)
            .i32(60, 12)
            .u8(64, 3)
            .u8(65, 42)
            .u8(66, 1)
            .u8(67, 0));

    // The text does not show in the bytes, which start at useArea, offset 4. Byte 56 is a
    // constructor default of 1. Setting missingValue before missingUnit changes nothing, since
    // each field has its own offset.
    addRow(
        "8 language", ActionKind::language, "LanguageData",
        [] {
            LanguageData r;
            r.text = QStringLiteral("确定");
            r.useArea = 1;
            r.areaTopLeft = QPoint(5, 6);
            r.areaBottomRight = QPoint(700, 800);
            r.similarity = 80;
            r.fixedCount = 1;
            r.count = 2;
            r.untilFound = 0;
            r.intervalUnit = 2;
            r.intervalValue = 3;
            r.onFound = 1;
            r.mouseAction = 1;
            r.clickPoint = 2;
            r.foundNext = 1;
            r.foundStep = 4;
            r.onMissing = 1;
            r.missingValue = 13;
            r.missingUnit = 3;
            r.missingNext = 2;
            r.missingStep = 8;
            r.macroMode = 1;
            return makeActionNode(r);
        },
        Bytes(60)
            .u8(4, 1)
            .point(8, 5, 6)
            .point(16, 700, 800)
            .u8(24, 80)
            .u8(25, 1)
            .i32(28, 2)
            .u8(33, 2)
            .i32(36, 3)
            .u8(40, 1)
            .u8(41, 1)
            .u8(42, 2)
            .u8(43, 1)
            .u8(44, 4)
            .u8(45, 1)
            .i32(48, 13)
            .u8(52, 3)
            .u8(53, 2)
            .u8(54, 8)
            .u8(55, 1)
            .u8(56, 1));

    // A single point at 16 replaces the search area. fixedCount 0 and onMissing 0 leave bytes 25
    // and 44 zero, and the trailing 1s at 54 and 55 come from the constructor.
    addRow(
        "9 matchColor", ActionKind::matchColor, "MatchColorData",
        [] {
            MatchColorData r;
            r.colour = StoredColor::fromQColor(QColor(0, 255, 17));
            r.point = QPoint(-5, 9);
            r.tolerance = 200;
            r.fixedCount = 0;
            r.count = 1;
            r.untilFound = 1;
            r.intervalUnit = 0;
            r.intervalValue = 500;
            r.onFound = 1;
            r.mouseAction = 6;
            r.foundNext = 3;
            r.foundStep = 2;
            r.onMissing = 0;
            r.missingUnit = 3;
            r.missingValue = 14;
            r.missingNext = 1;
            r.missingStep = 3;
            return makeActionNode(r);
        },
        Bytes(56)
            .rgb(0, 0, 255, 17)
            .point(16, -5, 9)
            .u8(24, 200)
            .i32(28, 1)
            .u8(32, 1)
            .i32(36, 500)
            .u8(40, 1)
            .u8(41, 6)
            .u8(42, 3)
            .u8(43, 2)
            .u8(45, 3)
            .i32(48, 14)
            .u8(52, 1)
            .u8(53, 3)
            .u8(54, 1)
            .u8(55, 1));

    addRow(
        "10 stop", ActionKind::stop, "StopData",
        [] {
            StopData r;
            r.timed = 1;
            r.value = 45;
            r.unit = 1;
            return makeActionNode(r);
        },
        Bytes(12).u8(0, 1).i32(4, 45).u8(8, 1));

    // Two value and unit pairs, each a 32-bit value followed by a one-byte unit.
    addRow(
        "11 randomStop", ActionKind::randomStop, "RandomStopData",
        [] {
            RandomStopData r;
            r.firstValue = 1;
            r.firstUnit = 1;
            r.secondValue = 2;
            r.secondUnit = 2;
            return makeActionNode(r);
        },
        Bytes(16).i32(0, 1).u8(4, 1).i32(8, 2).u8(12, 2));

    // Only the list index is stored; the path leaves the other seven bytes zero.
    addRow(
        "12 mousePlayback", ActionKind::mousePlayback, "MousePlaybackData",
        [] {
            MousePlaybackData r;
            r.fileListIndex = 4;
            r.path = QStringLiteral("/home/u/录制/a");
            return makeActionNode(r);
        },
        Bytes(8).u8(0, 4));

    // 255 checks that the index keeps its top value as an unsigned byte.
    addRow(
        "13 insertMacro", ActionKind::insertMacro, "InsertMacroData",
        [] {
            InsertMacroData r;
            r.fileListIndex = 255;
            r.path = QStringLiteral("/home/u/m/b.tvmc");
            return makeActionNode(r);
        },
        Bytes(8).u8(0, 255));

    addRow(
        "14 cycle", ActionKind::cycle, "CycleData",
        [] {
            CycleData r;
            r.loopStart = 2;
            r.loopForever = 1;
            r.passes = 10;
            r.afterLoop = 3;
            r.afterStep = 7;
            return makeActionNode(r);
        },
        Bytes(20).i32(0, 2).u8(4, 1).i32(8, 10).u8(12, 3).i32(16, 7));

    // maxJumps -1 is stored as a full 32-bit -1, unlike the one-byte steps of findColor.
    addRow(
        "15 jumpIndex", ActionKind::jumpIndex, "JumpIndexData",
        [] {
            JumpIndexData r;
            r.target = 5;
            r.returnBack = 1;
            r.returnSteps = 4;
            r.maxJumps = -1;
            r.afterMax = 2;
            r.afterStep = 1;
            return makeActionNode(r);
        },
        Bytes(24).i32(0, 5).u8(4, 1).i32(8, 4).i32(12, -1).u8(16, 2).i32(20, 1));

    // Neither macro path appears in the 36 bytes; only the judge step, the two jump flags, their
    // steps and the two run flags do.
    addRow(
        "16 IfjumpIndex", ActionKind::IfjumpIndex, "IfjumpIndexData",
        [] {
            IfjumpIndexData r;
            r.judgeStep = 3;
            r.okJump = 1;
            r.okStep = 6;
            r.okRunMacro = 1;
            r.okMacro = QStringLiteral("/m/ok.tvmc");
            r.failJump = 1;
            r.failStep = 9;
            r.failRunMacro = 1;
            r.failMacro = QStringLiteral("/m/no.tvmc");
            return makeActionNode(r);
        },
        Bytes(36).i32(0, 3).u8(4, 1).i32(8, 6).u8(12, 1).u8(20, 1).i32(24, 9).u8(28, 1));

    addRow(
        "17 stopMacro", ActionKind::stopMacro, "StopMacroData",
        [] {
            StopMacroData r;
            r.scope = 1;
            return makeActionNode(r);
        },
        Bytes(1).u8(0, 1));

    // Path, name and arguments are absent, so bytes 2 to 15 stay zero between programIndex and
    // delayUnit.
    addRow(
        "18 exe", ActionKind::exe, "ExeData",
        [] {
            ExeData r;
            r.start = 1;
            r.programIndex = 3;
            r.path = QStringLiteral("/usr/bin/xterm");
            r.name = QStringLiteral("终端");
            r.arguments = QStringList { "-e", "true" };
            r.delayUnit = 1;
            r.delayValue = 2;
            return makeActionNode(r);
        },
        Bytes(24).u8(0, 1).u8(1, 3).u8(16, 1).i32(20, 2));

    addRow(
        "19 web", ActionKind::web, "WebData",
        [] {
            WebData r;
            r.url = QStringLiteral("https://example.org/");
            r.delayUnit = 2;
            r.delayValue = 3;
            return makeActionNode(r);
        },
        Bytes(12).u8(4, 2).i32(8, 3));

    addRow(
        "20 file", ActionKind::file, "FileData",
        [] {
            FileData r;
            r.path = QStringLiteral("/tmp/a.txt");
            r.delayUnit = 3;
            r.delayValue = 4;
            return makeActionNode(r);
        },
        Bytes(12).u8(4, 3).i32(8, 4));

    addRow(
        "21 computer", ActionKind::computer, "ComputerData",
        [] {
            ComputerData r;
            r.action = 3;
            return makeActionNode(r);
        },
        Bytes(1).u8(0, 3));
}

// For one kind, checks its table entry and size, the builder's bytes, a base64 round trip into a
// default record and a clone. Bytes are compared as spaced hex so that a failure shows the
// differing offset.
void TestRecords::storedBytes()
{
    QFETCH(int, kind);
    QFETCH(QString, recordName);
    QFETCH(Builder, build);
    QFETCH(QByteArray, expected);

    // actionKindInfo gives null for unknown kinds (see badKinds), so the QVERIFY stops the row
    // before info is dereferenced.
    const ActionKindInfo *info = actionKindInfo(kind);
    QVERIFY(info);
    QCOMPARE(int(info->kind), kind);
    QCOMPARE(QString::fromLatin1(info->recordName), recordName);
    // The table's size and actionRecordSize must both equal the length of the expected bytes, so a
    // field added to a record without updating the row shows up here.
    QCOMPARE(info->size, expected.size());
    QCOMPARE(actionRecordSize(kind), expected.size());

    const MacroDialogNode node = build();
    QCOMPARE(node.kind, kind);
    const QByteArray bytes = actionDataBytes(node);
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));

    // Base64 and back into a fresh record gives the same bytes.
    const QByteArray base64 = bytes.toBase64();
    // Loading into a default record has to overwrite every default. For example, mouseMove's
    // duration -1 must become 1500, or this comparison fails.
    QCOMPARE(QByteArray::fromBase64(base64), bytes);
    MacroDialogNode fresh = createActionData(kind);
    QVERIFY(fresh.hasRecord());
    // Returns true here because the data is exactly the record's size; shortAndLongBytes covers
    // the shorter and longer cases.
    QVERIFY(loadActionDataBytes(fresh.record.get(), kind, QByteArray::fromBase64(base64)));
    QCOMPARE(actionDataBytes(fresh).toHex(' '), expected.toHex(' '));

    // A clone carries the same bytes.
    const MacroDialogNode copy = cloneActionData(node);
    QCOMPARE(copy.kind, kind);
    // A different record pointer proves the clone made a new record rather than sharing the
    // source's.
    QVERIFY(copy.record != node.record);
    QCOMPARE(actionDataBytes(copy), bytes);
}

void TestRecords::defaults()
{
    // Every constructor's defaults, as stored bytes.
    QCOMPARE(actionDataBytes(createActionData(0)), Bytes(40).i32(12, -1).data());
    // mouseClick's defaults are 100 at offset 12 and 10 at 16; every other byte is zero.
    QCOMPARE(actionDataBytes(createActionData(1)), Bytes(32).i32(12, 100).i32(16, 10).data());
    QCOMPARE(actionDataBytes(createActionData(2)), Bytes(24).i32(12, -1).data());
    const QByteArray invalidColour = Bytes(16).u16(4, 0xFFFF).data();
    // findPicture's default has only byte 73 set; byte 72, macroMode, is written as 0 to state it
    // explicitly.
    QCOMPARE(actionDataBytes(createActionData(6)), Bytes(76).u8(72, 0).u8(73, 1).data());
    QCOMPARE(actionDataBytes(createActionData(7)).left(16), invalidColour);
    // findColor ends with macroMode 0 and reportEach 1; language (531) and matchColor (533) have
    // their own trailing defaults.
    QCOMPARE(actionDataBytes(createActionData(7)).mid(66), QByteArray("\x00\x01", 2));
    QCOMPARE(actionDataBytes(createActionData(8)).mid(55, 2), QByteArray("\x00\x01", 2));
    QCOMPARE(actionDataBytes(createActionData(9)).left(16), invalidColour);
    QCOMPARE(actionDataBytes(createActionData(9)).mid(54), QByteArray("\x01\x01", 2));

    QVERIFY(!StoredColor().toQColor().isValid());
    // Handle members start empty: a null image, no modifiers, no arguments and empty text.
    QVERIFY(createActionData(6).as<FindPictureData>()->picture.isNull());
    QVERIFY(createActionData(1).as<MouseClickData>()->modifiers.isEmpty());
    QVERIFY(createActionData(18).as<ExeData>()->arguments.isEmpty());
    QVERIFY(createActionData(4).as<KeysetInputData>()->text.isEmpty());
}

void TestRecords::cloneOwnsHandles_data()
{
    QTest::addColumn<int>("kind");
    // Lists the kinds whose records hold handle members, Qt containers and images that are not
    // part of the stored bytes. Row names come from the kind table.
    for (int kind : { 1, 3, 4, 6, 8, 12, 13, 16, 18, 19, 20 })
        QTest::newRow(actionKindInfo(kind)->name) << kind;
}

// Checks that a clone holds its own copies of handle members, so changing the clone's never
// reaches the source.
void TestRecords::cloneOwnsHandles()
{
    QFETCH(int, kind);
    QVERIFY(actionKindInfo(kind)->hasHandles);
    const MacroDialogNode source = createActionData(kind);
    const QString original = QStringLiteral("原文");

    // Fill the handle members, clone, then change the clone's.
    auto handles = [](const MacroDialogNode &n) -> QStringList {
        if (auto *r = n.as<MouseClickData>())
            return { QString::number(r->modifiers.size()), QString::number(r->modifiers.value(0)) };
        if (auto *r = n.as<KeysetClideData>())
            return { QString::number(r->modifiers.size()), QString::number(r->modifiers.value(0)) };
        if (auto *r = n.as<KeysetInputData>())
            return { r->text };
        if (auto *r = n.as<FindPictureData>())
            return { QString::number(r->picture.pixel(0, 0), 16) };
        if (auto *r = n.as<LanguageData>())
            return { r->text };
        if (auto *r = n.as<MousePlaybackData>())
            return { r->path };
        if (auto *r = n.as<InsertMacroData>())
            return { r->path };
        if (auto *r = n.as<IfjumpIndexData>())
            return { r->okMacro, r->failMacro };
        if (auto *r = n.as<ExeData>())
            return QStringList { r->path, r->name } + r->arguments;
        if (auto *r = n.as<WebData>())
            return { r->url };
        if (auto *r = n.as<FileData>())
            return { r->path };
        return {};
    };
    // With first true, sets the source's originals. With first false, edits the copy's existing
    // members where they stand, by replacing one list element or refilling the same image, rather
    // than assigning new objects.
    auto change = [&](const MacroDialogNode &n, bool first) {
        const QString s = first ? original : QStringLiteral("changed");
        const QColor c = first ? Qt::blue : Qt::green;
        if (auto *r = n.as<MouseClickData>())
            first ? void(r->modifiers = { Qt::Key_Control, Qt::Key_Alt })
                  : r->modifiers.replace(0, Qt::Key_Meta);
        if (auto *r = n.as<KeysetClideData>())
            first ? void(r->modifiers = { Qt::Key_Control, Qt::Key_Alt })
                  : r->modifiers.replace(0, Qt::Key_Meta);
        if (auto *r = n.as<KeysetInputData>())
            r->text = s;
        if (auto *r = n.as<FindPictureData>()) {
            // Only the first call makes a 2 by 2 image; the second refills the copy's existing
            // image with green, so pixel (0, 0) changes from blue.
            if (first)
                r->picture = QImage(2, 2, QImage::Format_RGB32);
            r->picture.fill(c);
        }
        if (auto *r = n.as<LanguageData>())
            r->text = s;
        if (auto *r = n.as<MousePlaybackData>())
            r->path = s;
        if (auto *r = n.as<InsertMacroData>())
            r->path = s;
        if (auto *r = n.as<IfjumpIndexData>())
            r->okMacro = r->failMacro = s;
        if (auto *r = n.as<ExeData>()) {
            r->path = r->name = s;
            // The first call makes two arguments, so replace(1, s) on the copy has an index 1 to
            // replace.
            first ? void(r->arguments = QStringList { s, s }) : r->arguments.replace(1, s);
        }
        if (auto *r = n.as<WebData>())
            r->url = s;
        if (auto *r = n.as<FileData>())
            r->path = s;
    };

    change(source, true);
    const QStringList before = handles(source);
    QVERIFY(!before.isEmpty());
    // The clone must first equal the source; only then can a change to it be shown not to reach
    // the source.
    const MacroDialogNode copy = cloneActionData(source);
    QCOMPARE(handles(copy), before);
    change(copy, false);
    QVERIFY(handles(copy) != before);
    QCOMPARE(handles(source), before);
}

// Kinds outside the table get no info, size 0, no record and empty bytes, but the node keeps the
// kind number it was given.
void TestRecords::badKinds()
{
    const MacroDialogNode node = createActionData(0);
    // -1 is below the table, 22 is one past computer at 21, and 1000 is far above.
    for (int kind : { -1, 22, 1000 }) {
        QVERIFY(!actionKindInfo(kind));
        QCOMPARE(actionRecordSize(kind), 0);
        // Cloning a valid mouseMove record under a bad kind still gives no record; the kind
        // argument, not the record, decides.
        const MacroDialogNode clone = cloneActionData(node.record.get(), kind);
        QVERIFY(!clone.hasRecord());
        QCOMPARE(clone.kind, kind);
        QVERIFY(!createActionData(kind).hasRecord());
        QVERIFY(actionDataBytes(node.record.get(), kind).isEmpty());
    }
    // A null source record gives a node with no record but the requested kind 3.
    const MacroDialogNode none = cloneActionData(nullptr, 3);
    QVERIFY(!none.hasRecord());
    QCOMPARE(none.kind, 3);
    // as<T> checks the node's kind, so a kind-0 node asked for the kind-1 MouseClickData type
    // gives null.
    QVERIFY(!node.as<MouseClickData>());
}

// Assignment copies field values into the existing record and only between records of one kind.
void TestRecords::assignKeepsIdentity()
{
    KeysetClideData clide;
    clide.key = Qt::Key_A;
    const MacroDialogNode from = makeActionNode(clide);
    KeysetInputData input;
    input.text = QStringLiteral("keep");
    input.repeat = 2;
    const MacroDialogNode onto = makeActionNode(input);
    const QByteArray ontoBytes = actionDataBytes(onto);

    // keysetclide onto keysetInput is refused with false, and every byte and the text of the
    // target stay as they were.
    QVERIFY(!assignActionData(onto, from));
    QCOMPARE(actionDataBytes(onto), ontoBytes);
    QCOMPARE(onto.as<KeysetInputData>()->text, QStringLiteral("keep"));

    KeysetInputData other;
    other.text = QStringLiteral("new");
    other.repeat = 5;
    const MacroDialogNode source = makeActionNode(other);
    void *address = onto.record.get();
    QVERIFY(assignActionData(onto, source));
    // The target keeps its record address, so anything holding that pointer sees the new values.
    QCOMPARE(onto.record.get(), address);
    QCOMPARE(onto.as<KeysetInputData>()->text, QStringLiteral("new"));
    QCOMPARE(onto.as<KeysetInputData>()->repeat, 5);
    // Still separate records.
    source.as<KeysetInputData>()->text = QStringLiteral("later");
    QCOMPARE(onto.as<KeysetInputData>()->text, QStringLiteral("new"));

    // Nodes with no record and an unknown kind make assignment return false.
    QVERIFY(!assignActionData(MacroDialogNode { nullptr, 22 }, MacroDialogNode { nullptr, 22 }));
}

void TestRecords::shortAndLongBytes()
{
    MacroDialogNode node = createActionData(int(ActionKind::cycle));
    // Short data fills what it has and zeroes the rest, even over defaults or old values.
    node.as<CycleData>()->afterStep = 99;
    // Five bytes put 5 in the int at 0 and 1 at byte 4; afterStep 99 at offset 16 is reset to 0.
    // The call returns false because the data is shorter than the record's 20 bytes.
    QVERIFY(!loadActionDataBytes(node.record.get(), node.kind, QByteArray("\x05\x00\x00\x00\x01", 5)));
    QCOMPARE(actionDataBytes(node), Bytes(20).i32(0, 5).u8(4, 1).data());
    // Empty data zeroes the whole record and also returns false.
    QVERIFY(!loadActionDataBytes(node.record.get(), node.kind, QByteArray()));
    QCOMPARE(actionDataBytes(node), QByteArray(20, '\0'));
    // Longer data: the rest is ignored.
    QVERIFY(loadActionDataBytes(node.record.get(), node.kind, QByteArray(64, '\x01')));
    // Only the first 20 of the 64 bytes are taken, so the int at 0 becomes 0x01010101 and every
    // flag byte becomes 1.
    QCOMPARE(actionDataBytes(node), QByteArray(20, '\x01'));
    QVERIFY(node.as<CycleData>()->loopForever); // any non-zero byte is true
}

void TestRecords::colourConversion()
{
    const StoredColor c = StoredColor::fromQColor(QColor(10, 20, 30));
    // colorSpec 1 is QColor's RGB spec and alpha is full 16-bit opaque.
    QCOMPARE(c.colorSpec, 1);
    QCOMPARE(int(c.alpha), 0xFFFF);
    // Each 8-bit channel is widened to 16 bits by multiplying by 0x101, for example 10 becomes
    // 2570, matching QColor's own storage.
    QCOMPARE(int(c.red), 10 * 0x101);
    QCOMPARE(int(c.green), 20 * 0x101);
    QCOMPARE(int(c.blue), 30 * 0x101);
    QCOMPARE(int(c.pad), 0);
    QCOMPARE(c.toQColor(), QColor(10, 20, 30));
    // Colours of other models are stored as RGB.
    QCOMPARE(StoredColor::fromQColor(QColor::fromHsv(0, 255, 255)).toQColor(), QColor(255, 0, 0));
    // An invalid QColor is stored with colorSpec 0, which is why a zeroed default colour reads
    // back invalid.
    QCOMPARE(StoredColor::fromQColor(QColor()).colorSpec, 0);
}

QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
