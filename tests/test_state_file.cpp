// The state file: the settings record's bytes, the task list behind it, the size rule, the
// first-start defaults, atomic saves and what happens to a file that cannot be read.
#include "app/state_file.h"
#include "platform/save_file.h"
#include "support/app_data.h"
#include "support/expected_bytes.h"
#include "support/helper_programs.h"
#include "support/size_limit.h"
#include "support/unopenable_file.h"

#include <QtTest>

#include <csignal>
#include <cstring>
#include <random>

using testsupport::Bytes;
using testsupport::TempAppData;

namespace {

// Checks the binary state file against fixed byte offsets: a 564-byte settings record followed by
// any number of 320-byte task entries, with no other length accepted. Records are built in memory
// and compared byte for byte through their raw object bytes. They are then serialized, written
// into a temporary app-data folder and read back through statefile::read, whose status and
// kept-aside path are checked. Files that are bad or cannot be opened must be renamed aside, never
// overwritten. statefile::save is driven into failures (a file size limit, a read-only folder, a
// killed helper process) to show that the previous file survives whole.
template <class T> QByteArray bytesOf(const T &value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), int(sizeof value));
}

// Builds a task entry whose texts go through the same fixed-field writer the app uses, so a name
// too long for its field is cut at a character boundary, as fieldTexts checks; the id is narrowed
// to one byte.
RecordingFileEntry task(int id, const QString &name, const QString &path, qint64 secs, int mode)
{
    RecordingFileEntry e;
    e.id = std::uint8_t(id);
    MyDefine::setFieldText(e.name, sizeof e.name, name);
    MyDefine::setFieldText(e.path, sizeof e.path, path);
    e.triggerSecs = secs;
    e.repeatMode = mode;
    return e;
}

// True only when the file opens and every byte is written, so a short write fails the caller's
// QVERIFY.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// An unopenable file and an empty one both give an empty array, so callers compare against known
// contents.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestStateFile : public QObject
{
    Q_OBJECT
private slots:
    void recordLayout();
    void firstStartDefaults();
    void fieldTexts_data();
    void fieldTexts();
    void sizeRule_data();
    void sizeRule();
    void roundTripWithTasks();
    void unreadableFileIsKeptAside();
    void unopenedFileIsNotSavedOver_data();
    void unopenedFileIsNotSavedOver();
    void failedSaveKeepsTheOldFile();
    void killedSaverLeavesAWholeFile();
};

// Gives every named field a distinct value and compares the raw bytes with hand-written offsets,
// so any change in field order, size or packing fails here rather than in saved files.
void TestStateFile::recordLayout()
{
    SetUpRecord r;
    r.pressMs = 0x01020304;
    r.randomIntervalOn = 1;
    r.randomIntervalMaxMs = -7;
    r.jitterOn = 1;
    r.jitterXpx = 11;
    r.jitterYpx = 12;
    r.clickCountdownS = 13;
    r.recordClicks = 1;
    r.recordWheel = 2;
    r.recordMoves = 3;
    r.keepIntervals = 4;
    r.randomPlaybackDelayOn = 5;
    r.editorJitterOn = 6;
    r.editorJitterXpx = 21;
    r.editorJitterYpx = 22;
    r.recordCountdownS = 23;
    // Each of the five hot keys takes 60 bytes from offset 56: key text at the start, modifier at
    // +52 and key code at +56, so the array ends at 56 + 5 × 60 = 356.
    for (int i = 0; i < 5; ++i) {
        std::strcpy(r.hotKeys[i].keyText, QByteArray("K" + QByteArray::number(i)).constData());
        r.hotKeys[i].modifier = 0x04000000;
        r.hotKeys[i].key = 0x01000030 + i;
    }
    r.showFloatingBall = 7;
    r.autoHideMainWindow = 8;
    r.closeToTray = 9;
    std::strcpy(r.outputDir, "/out");
    r.fixedDelayMs = 31;

    Bytes expected(564);
    expected.i32(0, 0x01020304).u8(4, 1).i32(8, -7).u8(12, 1).i32(16, 11).i32(20, 12).i32(24, 13);
    expected.u8(28, 1).u8(29, 2).u8(30, 3).u8(31, 4).u8(32, 5).u8(40, 6).i32(44, 21).i32(48, 22).i32(52, 23);
    for (int i = 0; i < 5; ++i)
        expected.text(56 + 60 * i, "K" + QByteArray::number(i))
            .i32(56 + 60 * i + 52, 0x04000000)
            .i32(56 + 60 * i + 56, 0x01000030 + i);
    expected.u8(356, 7).u8(357, 8).u8(358, 9).text(359, "/out").i32(560, 31);
    QCOMPARE(bytesOf(r), expected.data());

    // A task entry is 320 bytes: a one-byte id at 0, name from 1, path from 101, an 8-byte trigger
    // time at 304, then repeat mode and start number as 4-byte values at 312 and 316.
    RecordingFileEntry e = task(5, "名字", "/a/b", -2, 2);
    e.startNum = -1;
    QCOMPARE(bytesOf(e),
        Bytes(320).u8(0, 5).text(1, "名字").text(101, "/a/b").i64(304, -2).i32(312, 2).i32(316, -1).data());
}

void TestStateFile::firstStartDefaults()
{
    SetUpRecord base; // all zero but fixedDelayMs
    base.randomPlaybackDelayOn = 1; // fields the defaults do not name keep their value
    base.editorJitterXpx = 4;
    const QString folder = QStringLiteral("/home/u/.local/share/Plenvo/Tavrin鼠标连点器");
    // Defaults are laid over the given record rather than replacing it, so the two fields set
    // above come back unchanged, at offsets 32 and 44 in the expectation.
    const SetUpRecord r = statefile::withFirstStartDefaults(base, folder);

    Bytes expected(564);
    // Press and fixed delay become 10, both countdowns 5 and the record flags 1; hot keys get text
    // and code but a zero modifier.
    expected.i32(0, 10).i32(24, 5).u8(28, 1).u8(29, 1).u8(30, 1).u8(31, 1).u8(32, 1).i32(44, 4).i32(52, 5);
    const QByteArray keys[] = { "F9", "F10", "F11", "F5", "F6" };
    const qint32 codes[] = { 0x01000038, 0x01000039, 0x0100003A, 0x01000034, 0x01000035 };
    for (int i = 0; i < 5; ++i)
        expected.text(56 + 60 * i, keys[i]).i32(56 + 60 * i + 56, codes[i]);
    expected.u8(356, 1).u8(357, 1).u8(358, 1).text(359, folder.toUtf8()).i32(560, 10);
    QCOMPARE(bytesOf(r), expected.data());

    // A folder that does not fit its field is not stored at all: cut, it would name another.
    const QString fits = "/" + QString(66, QChar(0x5f55)); // 199 bytes
    // A slash and 66 three-byte characters make 199 bytes, which still fits; one more byte makes
    // 200, the whole folder is dropped with a warning, and the other defaults such as pressMs
    // still apply.
    QCOMPARE(statefile::withFirstStartDefaults(base, fits).outputDirText(), fits);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("output folder longer than its field"));
    const SetUpRecord tooLong = statefile::withFirstStartDefaults(base, fits + "x");
    QCOMPARE(tooLong.outputDirText(), QString());
    QCOMPARE(tooLong.pressMs, 10);
}

void TestStateFile::fieldTexts_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("whole");
    const QString han49 = QString(16, QChar(0x9F20)) + "x"; // 16 x 3 bytes + 1 = 49 bytes
    QTest::newRow("short") << 50 << "F9"
                           << "F9" << true;
    QTest::newRow("49 bytes in 50") << 50 << QString(49, 'k') << QString(49, 'k') << true;
    // The last byte of a field is always the terminator, so a 50-byte field keeps at most 49 text
    // bytes; 50 ASCII bytes lose one and report false.
    QTest::newRow("50 bytes in 50") << 50 << QString(50, 'k') << QString(49, 'k') << false;
    QTest::newRow("49 bytes of Han") << 50 << han49 << han49 << true;
    // 17 three-byte characters are 51 bytes; the 17th would need bytes 48 to 50, so only 16 (48
    // bytes) are kept.
    QTest::newRow("Han cut at a character")
        << 50 << QString(17, QChar(0x9F20)) << QString(16, QChar(0x9F20)) << false;
    // In a 5-byte field only 4 bytes are usable, so the 4-byte character after "a" is dropped
    // whole rather than split.
    QTest::newRow("4-byte character cut whole")
        << 5 << QString::fromUtf8("a\xF0\x9F\x98\x80") << "a" << false;
    QTest::newRow("empty") << 10 << ""
                           << "" << true;
}

void TestStateFile::fieldTexts()
{
    QFETCH(int, size);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QFETCH(bool, whole);
    QByteArray field(size + 1, '\x7f'); // the byte past the field must stay
    std::memset(field.data(), 'z', size_t(size)); // the old text must go
    QCOMPARE(MyDefine::setFieldText(field.data(), size_t(size), text), whole);
    QCOMPARE(MyDefine::fieldText(field.constData(), size_t(size)), stored);
    QCOMPARE(field.at(size - 1), '\0');
    QCOMPARE(field.at(size), '\x7f');
    // Every byte after the stored text up to the field's end must be NUL, so no tail of the
    // earlier 'z' fill can be read back as text.
    QVERIFY(field.mid(stored.toUtf8().size(), size - stored.toUtf8().size()).count('\0')
        == size - stored.toUtf8().size());
}

void TestStateFile::sizeRule_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("tasks"); // -1: not a state file
    // Only 564 + 320 × n passes: 884 holds one task, while 600 or 885 leave part of an entry and
    // are rejected.
    QTest::newRow("0") << 0 << -1;
    QTest::newRow("308") << 308 << -1;
    QTest::newRow("563") << 563 << -1;
    QTest::newRow("564") << 564 << 0;
    QTest::newRow("600") << 600 << -1;
    QTest::newRow("564 + 320") << 884 << 1;
    QTest::newRow("564 + 320 + 1") << 885 << -1;
    QTest::newRow("564 + 3 x 320") << 1524 << 3;
}

void TestStateFile::sizeRule()
{
    QFETCH(int, size);
    QFETCH(int, tasks);
    QCOMPARE(statefile::validSize(size), tasks >= 0);
    // Every byte is 0x01, so in these rows the outcome rests on the length alone.
    const std::optional<statefile::Contents> parsed = statefile::parse(QByteArray(size, '\x01'));
    QCOMPARE(bool(parsed), tasks >= 0);
    if (parsed)
        QCOMPARE(parsed->tasks.size(), tasks);

    // The same lengths read from disk: a rejected length reports Invalid, not Missing, even at
    // zero bytes.
    TempAppData appData;
    const QString path = MyDefine::stateFilePath();
    QVERIFY(writeFile(path, QByteArray(size, '\x01')));
    const statefile::ReadResult read = statefile::read(path);
    QCOMPARE(read.status, tasks >= 0 ? statefile::ReadStatus::Loaded : statefile::ReadStatus::Invalid);
}

void TestStateFile::roundTripWithTasks()
{
    TempAppData appData;
    SetUpRecord settings = statefile::withFirstStartDefaults(SetUpRecord(), statefile::defaultOutputFolder());
    settings.reserved0[3] = 0x5a; // reserved and padding bytes travel unchanged
    settings.pad3[0] = 0x11;
    settings.editorJitterOn = 1;
    QList<RecordingFileEntry> tasks
        = { task(0, "早", "/r/a", 1000, 1), task(3, "中", "/r/b", 2000, 2), task(1, "晚", "/r/c", 3000, 1) };
    tasks[1].pad0[1] = 0x22;
    const QByteArray file = statefile::serialize(settings, tasks);
    // 564 + 3 × 320 = 1524 bytes, with no header or trailer.
    QCOMPARE(file.size(), 564 + 3 * 320);

    const QString path = MyDefine::stateFilePath();
    QVERIFY(writeFile(path, file));
    const statefile::ReadResult read = statefile::read(path);
    QCOMPARE(read.status, statefile::ReadStatus::Loaded);
    QCOMPARE(read.contents.tasks.size(), 3);
    QCOMPARE(read.contents.tasks[1].nameText(), QStringLiteral("中"));
    // Serializing what was read and saving it must reproduce the file byte for byte, the reserved
    // and padding bytes set above included.
    QVERIFY(statefile::save(path, statefile::serialize(read.contents.settings, read.contents.tasks)));
    QCOMPARE(readFile(path), file);
}

void TestStateFile::unreadableFileIsKeptAside()
{
    TempAppData appData;
    const QString path = MyDefine::stateFilePath();
    // With nothing at the path the read reports Missing.
    QCOMPARE(statefile::read(path).status, statefile::ReadStatus::Missing);
    // A link to nothing is no first start either; it goes aside as it is.
    QVERIFY(QFile::link(path + ".gone", path));
    statefile::ReadResult unopened = statefile::read(path);
    QCOMPARE(unopened.status, statefile::ReadStatus::Unreadable);
    QCOMPARE(unopened.keptAsidePath, path + ".bad");
    // The link itself is renamed, not followed: .bad still points at the same target and the
    // original path is left empty.
    QCOMPARE(QFileInfo(path + ".bad").symLinkTarget(), path + ".gone");
    QVERIFY(platform::nothingAt(path));
    // Removed so the next bad file lands at .bad again.
    QVERIFY(QFile::remove(path + ".bad"));

    const QByteArray first(600, 'a'), second(563, 'b');
    QVERIFY(writeFile(path, first));
    statefile::ReadResult read = statefile::read(path);
    // A bad length is Invalid, and the file is moved aside rather than copied, so the path is free
    // for a new save.
    QCOMPARE(read.status, statefile::ReadStatus::Invalid);
    QCOMPARE(read.keptAsidePath, path + ".bad");
    QVERIFY(!QFile::exists(path));
    QCOMPARE(readFile(path + ".bad"), first);

    // A later bad file does not replace the one kept earlier.
    QVERIFY(writeFile(path, second));
    read = statefile::read(path);
    // The next free name is .bad2, and .bad keeps its first contents.
    QCOMPARE(read.keptAsidePath, path + ".bad2");
    QCOMPARE(readFile(path + ".bad"), first);
    QCOMPARE(readFile(path + ".bad2"), second);

    // An empty file holds nothing worth keeping.
    QVERIFY(writeFile(path, QByteArray()));
    read = statefile::read(path);
    QCOMPARE(read.status, statefile::ReadStatus::Invalid);
    // An empty file is still Invalid, but keptAsidePath stays empty because nothing is moved
    // aside.
    QVERIFY(read.keptAsidePath.isEmpty());
}

// Something there that cannot be opened is no first start, and the save that follows the read
// does not go over it.
void TestStateFile::unopenedFileIsNotSavedOver_data()
{
    testsupport::addUnopenableRows();
}

void TestStateFile::unopenedFileIsNotSavedOver()
{
    QFETCH(testsupport::Unopenable, unopenable);
    TempAppData appData;
    const QString path = MyDefine::stateFilePath();
    SetUpRecord mine = statefile::withFirstStartDefaults(SetUpRecord(), QStringLiteral("/mine"));
    const QByteArray old = statefile::serialize(mine, { task(1, "a", "/a", 0, 1) });
    // The old bytes are placed at the path in the form the row names; readUnopenable later gets
    // them back from the kept-aside copy.
    QVERIFY(testsupport::placeUnopenable(path, unopenable, old));

    const statefile::ReadResult read = statefile::read(path);
    QCOMPARE(read.status, statefile::ReadStatus::Unreadable);
    QCOMPARE(read.keptAsidePath, path + ".bad");
    const QByteArray fresh
        = statefile::serialize(statefile::withFirstStartDefaults(SetUpRecord(), "/new"), {});
    // After an Unreadable read the save writes a new file at the path, while the renamed old one
    // still holds its earlier settings and task.
    QVERIFY(statefile::save(path, fresh));
    QCOMPARE(readFile(path), fresh);
    QCOMPARE(testsupport::readUnopenable(path + ".bad", unopenable), old);
}

void TestStateFile::failedSaveKeepsTheOldFile()
{
    TempAppData appData;
    const QString path = MyDefine::stateFilePath();
    const QByteArray old = statefile::serialize(SetUpRecord(), {});
    // A 564-byte file with no tasks is the baseline that every failed save below must leave in
    // place.
    QVERIFY(statefile::save(path, old));
    SetUpRecord changed;
    changed.pressMs = 77;
    const QByteArray larger = statefile::serialize(changed,
        QList<RecordingFileEntry>() << task(1, "a", "/a", 0, 1) << task(2, "b", "/b", 0, 1)
                                    << task(3, "c", "/c", 0, 1));

    // The disk fills up in the middle of the save (as root too, where no folder mode stops it).
    const testsupport::LimitedSave limited = testsupport::saveUnderFileSizeLimit(
        old.size() + 100, [&](QString *) { return statefile::save(path, larger); });
    // The limit is 564 + 100 = 664 bytes, below the 1524 bytes of the new file, so the write stops
    // partway and the save must report false.
    QVERIFY(limited.finished);
    QVERIFY2(!limited.saved, "a cut state file was reported as saved");
    QCOMPARE(readFile(path), old);
    // Only the state file remains in the folder, hidden files included, so the failed save leaves
    // nothing partial beside it.
    QCOMPARE(
        QDir(appData.appDataPath()).entryList(QDir::Files | QDir::Hidden), QStringList { "Event1.tvmr" });

    // A folder that takes no new file (only for a user: root writes into read-only folders).
    if (::geteuid() != 0) {
        // Read and execute only: no new file can be created in the folder, and the old file must
        // stay as it was.
        QFile::setPermissions(appData.appDataPath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("无法打开文件以进行写入:"));
        QVERIFY(!statefile::save(path, larger));
        QFile::setPermissions(
            appData.appDataPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(readFile(path), old);
    }
    // With write permission restored, the same save succeeds and replaces the file whole.
    QVERIFY(statefile::save(path, larger));
    QCOMPARE(readFile(path), larger);
}

void TestStateFile::killedSaverLeavesAWholeFile()
{
    TempAppData appData;
    const QString path = appData.appDataPath() + "/Event1.tvmr";
    const int tasks = 200; // about 64 KB, so a kill often lands inside a write
    // A fixed seed makes the kill timings repeat from run to run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(1, 40);
    for (int round = 0; round < 40; ++round) {
        QProcess saver;
        saver.start(testsupport::helperProgram("state_saver"), { path, QString::number(tasks) });
        QVERIFY(saver.waitForStarted());
        // The kill is timed from the helper's first output, plus a pause of 1 to 40 ms.
        QVERIFY(saver.waitForReadyRead(10000));
        QTest::qSleep(pause(random));
        ::kill(pid_t(saver.processId()), SIGKILL);
        QVERIFY(saver.waitForFinished(10000));

        const QByteArray data = readFile(path);
        // Whenever SIGKILL lands, the file must be a whole version of 564 + 200 × 320 = 64564
        // bytes.
        QCOMPARE(data.size(), 564 + tasks * 320);
        const char fill = data.at(564);
        // Only two versions are accepted: tasks filled with 0xA1 and pressMs 1, or 0xB2 and
        // pressMs 2; the fill and the little-endian first field must agree, so a mix of both
        // fails.
        QVERIFY(fill == '\xA1' || fill == '\xB2');
        QCOMPARE(data.mid(564), QByteArray(tasks * 320, fill));
        QCOMPARE(qFromLittleEndian<qint32>(data.constData()), fill == '\xA1' ? 1 : 2);
    }
}

// Runs without a GUI application, since nothing here creates widgets.
QTEST_GUILESS_MAIN(TestStateFile)
#include "test_state_file.moc"
