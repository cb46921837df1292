// The registry store: typed values across processes, names without case, the two views, the
// Win32-shaped calls with their buffer rules, a writer's lock, locks refused or held by others and
// damaged files. Many writers at once: test_registry_writers.
#include "platform/lock_file.h"
#include "platform/registry_api.h"
#include "platform/registry_settings.h"
#include "support/helper_programs.h"
#include "support/refused_locks.h"
#include "support/small_disk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using testsupport::SmallDisk;

namespace {

// The key most tests use. Plain RegistrySettings on it reads what Wow32 writers wrote (see
// perUserStoreIsReadFirst), and the regOpenKeyEx calls reach it as SOFTWARE plus its last part.
const QString kKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Plenvo");

// Result of one run of the helper; an exitCode of -1 means it timed out or did not end normally.
struct ToolResult
{
    int exitCode = -1;
    QString output;
};

// Runs the registry_tool helper as a separate process, so anything it reads was written by another
// program. Waits up to 20 s, gives -1 on a timeout or crash, and trims stdout; stderr is not read.
ToolResult runTool(const QStringList &args)
{
    QProcess p;
    p.start(testsupport::helperProgram(QStringLiteral("registry_tool")), args);
    if (!p.waitForFinished(20000))
        return {};
    return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
        QString::fromUtf8(p.readAllStandardOutput()).trimmed() };
}

// Who holds, or held, the store's lock when a writer comes.
enum class LockOwner { Running, Killed, EarlierVersion };

// Leaves lockPath as a writer of an earlier version left it when it ended without giving its
// lock back: a lock file naming a process that is gone.
bool leaveLockOfEndedProcess(const QString &lockPath)
{
    // The child takes the lock without waiting and leaves through _exit, which skips QLockFile's
    // destructor that would remove the file. The parent returns true only if fork worked and the
    // child reported that it held the lock.
    const pid_t pid = ::fork();
    if (pid == 0) {
        QLockFile lock(lockPath);
        ::_exit(lock.tryLock(0) ? 0 : 1); // no destructor: the lock file stays
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}


} // namespace

// Lets LockOwner be a QtTest data column.
Q_DECLARE_METATYPE(LockOwner)

class TestRegistry : public QObject
{
    Q_OBJECT

private:
    // Root of both stores for the whole run; the directory is removed with the test object.
    QTemporaryDir m_root;
    // The LocalMachine hive file in the store this process writes to, the system one when running
    // as root (see storesLiveBelowTheOverride).
    QString hiveFile() const
    {
        return registryStoreForWriting(RegHive::LocalMachine).hiveFile(RegHive::LocalMachine);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        qputenv("PLENVO_REGISTRY_ROOT", QFile::encodeName(m_root.path()));
    }

    // QtTest calls init before every test function and every data row, so each starts with both
    // stores empty.
    void init()
    {
        for (const QString &sub : { QStringLiteral("system"), QStringLiteral("user") })
            QDir(m_root.filePath(sub)).removeRecursively();
    }

    // Both stores sit directly below the override, and a write goes to the system store only when
    // the effective user is root. The inner block ends the key, which writes it, so afterwards the
    // hive file exists and only one store folder has been made.
    void storesLiveBelowTheOverride()
    {
        QCOMPARE(systemRegistryStore().folder(), m_root.filePath("system"));
        QCOMPARE(userRegistryStore().folder(), m_root.filePath("user"));
        {
            RegistrySettings key(kKey);
            key.setValue("deviceCode", QStringLiteral("S-1-5-21-1-2-3KWZT"));
        }
        const QString expected = m_root.filePath(::geteuid() == 0 ? "system" : "user");
        QVERIFY(QFile::exists(expected + "/HKEY_LOCAL_MACHINE.json"));
        QCOMPARE(QDir(m_root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }

    // shown is what the tool prints for get: the type name, a space and the data, trimmed, so an
    // empty REG_SZ shows as the type alone. The two max rows are 2^32-1 and 2^64-1, binary is hex
    // with zero bytes inside, and multi-string parts are joined by '|'.
    void valueTypesCrossProcesses_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("shown");
        QTest::newRow("REG_SZ") << "sz"
                                << "Tavrin鼠标连点器 1.6"
                                << "REG_SZ Tavrin鼠标连点器 1.6";
        QTest::newRow("REG_SZ empty") << "sz"
                                      << ""
                                      << "REG_SZ";
        QTest::newRow("REG_EXPAND_SZ") << "expand_sz"
                                       << "%ProgramFiles%\\x"
                                       << "REG_EXPAND_SZ %ProgramFiles%\\x";
        QTest::newRow("REG_DWORD") << "dword"
                                   << "152"
                                   << "REG_DWORD 152";
        QTest::newRow("REG_DWORD max") << "dword"
                                       << "4294967295"
                                       << "REG_DWORD 4294967295";
        QTest::newRow("REG_QWORD") << "qword"
                                   << "18446744073709551615"
                                   << "REG_QWORD 18446744073709551615";
        QTest::newRow("REG_BINARY with zeros") << "binary"
                                               << "00ff0010"
                                               << "REG_BINARY 00ff0010";
        QTest::newRow("REG_MULTI_SZ") << "multi_sz"
                                      << "a|b c|中"
                                      << "REG_MULTI_SZ a|b c|中";
    }

    // Written by one program, read by another: the type survives, not only the text.
    void valueTypesCrossProcesses()
    {
        // One tool process writes and a second reads, so the value crosses processes through the
        // file only.
        QFETCH(QString, type);
        QFETCH(QString, data);
        QFETCH(QString, shown);
        QCOMPARE(runTool({ "set", kKey, "Value", type, data }).exitCode, 0);
        const ToolResult got = runTool({ "get", kKey, "Value" });
        QCOMPARE(got.exitCode, 0);
        QCOMPARE(got.output, shown);

        // And written here, read there.
        const auto v = RegistrySettings(kKey).typedValue("Value");
        QVERIFY(v);
        RegistrySettings again(kKey);
        again.setValue("Copy", v->type, v->data);
        QVERIFY(again.sync());
        QCOMPARE(runTool({ "get", kKey, "Copy" }).output, shown);
    }

    // The QVariant's type picks the stored type: int becomes REG_DWORD, QString REG_SZ and
    // QByteArray REG_BINARY. The end of the block writes all three.
    void qvariantTypesChooseTheRegistryType()
    {
        {
            RegistrySettings key(kKey);
            key.setValue("VersionID", 152);
            key.setValue("DisplayVersion", QStringLiteral("1.6.9.4"));
            key.setValue("Blob", QByteArray("\0\1", 2));
        }
        RegistrySettings key(kKey);
        QCOMPARE(key.typedValue("VersionID")->type, RegType::Dword);
        QCOMPARE(key.value("VersionID").toUInt(), 152u);
        QCOMPARE(key.text("VersionID"), QStringLiteral("152"));
        QCOMPARE(key.typedValue("DisplayVersion")->type, RegType::Sz);
        QCOMPARE(key.typedValue("Blob")->type, RegType::Binary);
        // A missing value reads as empty text, an invalid QVariant, or the given default, 7.
        QCOMPARE(key.text("missing"), QString());
        QVERIFY(!key.value("missing").isValid());
        QCOMPARE(key.value("missing", 7).toInt(), 7);
    }

    // Key paths and value names match without case; HKLM and forward slashes are accepted for the
    // hive and separators. A name keeps the spelling it was first written with.
    void namesIgnoreCaseAndKeepIt()
    {
        {
            RegistrySettings key("HKEY_LOCAL_MACHINE\\SOFTWARE\\Plenvo\\MyKey");
            key.setValue("DisplayVersion", QStringLiteral("1"));
        }
        {
            RegistrySettings key("hklm\\software\\PLENVO\\mykey");
            QCOMPARE(key.text("DISPLAYVERSION"), QStringLiteral("1"));
            // Writing "displayversion" replaces the existing value but keeps its spelling, which
            // childKeys then reports as "DisplayVersion".
            key.setValue("displayversion", QStringLiteral("2"));
        }
        RegistrySettings key("HKEY_LOCAL_MACHINE/SOFTWARE/Plenvo/MYKEY");
        QCOMPARE(key.text("DisplayVersion"), QStringLiteral("2"));
        QCOMPARE(key.childKeys(), QStringList { "DisplayVersion" });
        QCOMPARE(RegistrySettings(kKey).childGroups(), QStringList { "MyKey" });
    }

    // Each row writes v under writePath in one view and checks whether readPath in another view
    // sees it.
    void views_data()
    {
        QTest::addColumn<int>("writeView");
        QTest::addColumn<QString>("writePath");
        QTest::addColumn<int>("readView");
        QTest::addColumn<QString>("readPath");
        QTest::addColumn<bool>("visible");
        const int n = int(RegView::Native), w = int(RegView::Wow32);
        const QString sw = "HKEY_LOCAL_MACHINE\\SOFTWARE\\X",
                      wow = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\X";
        QTest::newRow("32-bit write, 32-bit read") << w << sw << w << sw << true;
        // A Wow32 write to SOFTWARE\X is stored at SOFTWARE\WOW6432Node\X in the native view.
        QTest::newRow("32-bit write lies below WOW6432Node") << w << sw << n << wow << true;
        QTest::newRow("32-bit write is not native") << w << sw << n << sw << false;
        QTest::newRow("native write is not 32-bit") << n << sw << w << sw << false;
        QTest::newRow("native WOW6432Node path is the 32-bit key") << n << wow << w << sw << true;
        // A path that already names WOW6432Node is not redirected again under Wow32.
        QTest::newRow("explicit WOW6432Node is not doubled") << w << wow << n << wow << true;
        // Only HKLM\SOFTWARE is split between views; SYSTEM and HKCU keys are the same in both.
        QTest::newRow("other folders are shared") << w << "HKLM\\SYSTEM\\X" << n << "HKLM\\SYSTEM\\X" << true;
        QTest::newRow("current user is shared")
            << w << "HKCU\\SOFTWARE\\X" << n << "HKCU\\SOFTWARE\\X" << true;
    }

    void views()
    {
        QFETCH(int, writeView);
        QFETCH(QString, writePath);
        QFETCH(int, readView);
        QFETCH(QString, readPath);
        QFETCH(bool, visible);
        {
            // The block ends the key, which writes v before the reading key is made.
            RegistrySettings key(writePath, RegView(writeView));
            key.setValue("v", QStringLiteral("here"));
        }
        QCOMPARE(RegistrySettings(readPath, RegView(readView)).contains("v"), visible);
    }

    // Reading merges both stores: a value in the user store wins over the system one (token),
    // system values absent from the user store still show (channelID), and a System-scope key
    // reads only the system store.
    void perUserStoreIsReadFirst()
    {
        {
            RegistrySettings sys(kKey, RegView::Wow32, RegScope::System);
            sys.setValue("token", QStringLiteral("system"));
            sys.setValue("channelID", QStringLiteral("sys-channel"));
            RegistrySettings sub(kKey + "\\FromSystem", RegView::Wow32, RegScope::System);
            sub.setValue("a", 1);
            RegistrySettings usr(kKey, RegView::Wow32, RegScope::User);
            usr.setValue("token", QStringLiteral("user"));
            RegistrySettings usub(kKey + "\\fromsystem", RegView::Wow32, RegScope::User);
            usub.setValue("b", 2);
            RegistrySettings usub2(kKey + "\\FromUser", RegView::Wow32, RegScope::User);
            usub2.setValue("c", 3);
        }
        RegistrySettings key(kKey);
        QCOMPARE(key.text("token"), QStringLiteral("user"));
        QCOMPARE(key.text("channelID"), QStringLiteral("sys-channel"));
        // Subkey names merge without case: the user store's "fromsystem" replaces the system's
        // "FromSystem", and the list is ordered without case.
        QCOMPARE(key.childGroups(), (QStringList { "fromsystem", "FromUser" }));
        QCOMPARE(
            RegistrySettings(kKey, RegView::Wow32, RegScope::System).text("token"), QStringLiteral("system"));
    }

    // Changes wait in the RegistrySettings object until sync. Its own reads see them at once, but
    // another process does not.
    void pendingChangesAreSeenAndWrittenTogether()
    {
        RegistrySettings key(kKey);
        key.setValue("a", QStringLiteral("1"));
        key.setValue("b", QStringLiteral("2"));
        key.remove("a");
        QVERIFY(!key.contains("a"));
        QCOMPARE(key.text("b"), QStringLiteral("2"));
        // The tool prints "missing" for an absent value; "b" is absent here because nothing is
        // written before sync.
        QCOMPARE(runTool({ "get", kKey, "b" }).output, QStringLiteral("missing"));
        QVERIFY(key.sync());
        QCOMPARE(runTool({ "get", kKey, "b" }).output, QStringLiteral("REG_SZ 2"));
        QCOMPARE(runTool({ "get", kKey, "a" }).output, QStringLiteral("missing"));

        // removeKey deletes the whole key, which sync must remove from its parent's subkey list.
        key.removeKey();
        QVERIFY(key.sync());
        QVERIFY(!RegistrySettings("HKEY_LOCAL_MACHINE\\SOFTWARE").childGroups().contains("Plenvo"));
    }

    // The Win32-shaped calls: a missing key or value gives kErrorFileNotFound, and a handle closed
    // once is invalid for a second close and for any other call.
    void openMissingKeyAndValue()
    {
        RegKey h = 0;
        QCOMPARE(regOpenKeyEx(kHkeyLocalMachine, "SOFTWARE\\Nothing", 0, kKeyRead, &h), kErrorFileNotFound);
        RegistrySettings(kKey).setValue("x", 1);
        QCOMPARE(regOpenKeyEx(kHkeyLocalMachine, "SOFTWARE\\Plenvo", 0, kKeyRead, &h), kErrorSuccess);
        quint32 size = 4;
        quint8 buf[4];
        QCOMPARE(regQueryValueEx(h, "nothing", nullptr, buf, &size), kErrorFileNotFound);
        QCOMPARE(regCloseKey(h), kErrorSuccess);
        QCOMPARE(regCloseKey(h), kErrorInvalidHandle);
        QCOMPARE(regEnumKeyEx(h, 0, reinterpret_cast<char *>(buf), &size), kErrorInvalidHandle);
    }

    // Subkeys come by index in an order without case, then ERROR_NO_MORE_ITEMS; a name that
    // does not fit with its zero gives ERROR_MORE_DATA and leaves the buffer alone.
    void enumerateSubkeys()
    {
        // Makes three subkeys, each with one value, with mixed case and one name ten characters
        // long.
        for (const char *name : { "beta", "Alpha", "gamma12345" })
            RegistrySettings(kKey + "\\" + name).setValue("v", 1);
        RegKey h = 0;
        QCOMPARE(regOpenKeyEx(kHkeyLocalMachine, "SOFTWARE\\Plenvo", 0, kKeyRead, &h), kErrorSuccess);
        QStringList names;
        char buf[255];
        for (quint32 i = 0;; ++i) {
            quint32 chars = sizeof buf;
            const long r = regEnumKeyEx(h, i, buf, &chars);
            if (r == kErrorNoMoreItems)
                break;
            QCOMPARE(r, kErrorSuccess);
            QCOMPARE(chars, quint32(std::strlen(buf)));
            names << QString::fromLocal8Bit(buf);
            // Stops the loop if the end-of-items result never comes.
            QVERIFY(i < 10);
        }
        QCOMPARE(names, (QStringList { "Alpha", "beta", "gamma12345" }));

        // Fills the buffer with 'z' so that any write on the failing call would show at buf[0].
        std::memset(buf, 'z', sizeof buf);
        quint32 chars = 10; // "gamma12345" needs 11 with its zero
        QCOMPARE(regEnumKeyEx(h, 2, buf, &chars), kErrorMoreData);
        QCOMPARE(buf[0], 'z');
        chars = 11;
        QCOMPARE(regEnumKeyEx(h, 2, buf, &chars), kErrorSuccess);
        QCOMPARE(chars, 10u);
        chars = sizeof buf;
        QCOMPARE(regEnumKeyEx(h, 3, buf, &chars), kErrorNoMoreItems);
        regCloseKey(h);
    }

    // room is the caller's buffer size in bytes and sizeAfter is the size the call reports. With
    // 99 characters plus the zero, 100 fits; 100 characters need 101 and fail. Empty text still
    // needs one byte for its zero.
    void queryValueSizes_data()
    {
        QTest::addColumn<int>("textLength");
        QTest::addColumn<quint32>("room");
        QTest::addColumn<long>("result");
        QTest::addColumn<quint32>("sizeAfter");
        QTest::newRow("fits with its zero") << 99 << 100u << kErrorSuccess << 100u;
        QTest::newRow("zero does not fit") << 100 << 100u << kErrorMoreData << 101u;
        QTest::newRow("far too long") << 500 << 100u << kErrorMoreData << 501u;
        QTest::newRow("empty text is one zero") << 0 << 100u << kErrorSuccess << 1u;
    }

    void queryValueSizes()
    {
        QFETCH(int, textLength);
        QFETCH(quint32, room);
        QFETCH(long, result);
        QFETCH(quint32, sizeAfter);
        RegistrySettings(kKey).setValue("DisplayIcon", QString(textLength, QLatin1Char('a')));
        RegKey h = 0;
        QCOMPARE(regOpenKeyEx(kHkeyLocalMachine, "SOFTWARE\\Plenvo", 0, kKeyRead, &h), kErrorSuccess);
        // Sixteen '#' bytes past the room catch any write beyond what the caller allowed.
        QByteArray buffer(int(room) + 16, '#');
        quint32 size = room;
        quint32 type = 0;
        // The lower-case name "displayicon" finds DisplayIcon, since names match without case.
        QCOMPARE(regQueryValueEx(h, "displayicon", &type, reinterpret_cast<quint8 *>(buffer.data()), &size),
            result);
        QCOMPARE(size, sizeAfter);
        QCOMPARE(type, quint32(RegType::Sz));
        // Nothing is ever written past the room the caller gave.
        QCOMPARE(buffer.mid(int(room)), QByteArray(16, '#'));
        if (result == kErrorSuccess)
            QCOMPARE(QByteArray(buffer.constData()), QByteArray(textLength, 'a'));
        else
            QCOMPARE(buffer.left(int(room)), QByteArray(int(room), '#'));
        // Asking for the size alone.
        size = 0;
        // A null data pointer asks only for the size, which is the text length plus its zero.
        QCOMPARE(regQueryValueEx(h, "DisplayIcon", nullptr, nullptr, &size), kErrorSuccess);
        QCOMPARE(size, quint32(textLength + 1));
        regCloseKey(h);
    }

    // A REG_DWORD comes back as four little-endian bytes: 0x01020304 as 04 03 02 01. The type is
    // 4, and the size is 4 though 8 bytes were offered.
    void queryDwordIsLittleEndian()
    {
        RegistrySettings(kKey).setValue("VersionID", 0x01020304);
        RegKey h = 0;
        QCOMPARE(regOpenKeyEx(kHkeyLocalMachine, "SOFTWARE\\Plenvo", 0, kKeyRead, &h), kErrorSuccess);
        quint8 buf[8] = {};
        quint32 size = sizeof buf;
        quint32 type = 0;
        QCOMPARE(regQueryValueEx(h, "VersionID", &type, buf, &size), kErrorSuccess);
        QCOMPARE(type, 4u);
        QCOMPARE(size, 4u);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(buf), 4), QByteArray("\x04\x03\x02\x01", 4));
        regCloseKey(h);
    }

    // A Wow32 write cannot be reached in the 64-bit view under its plain path, only under
    // Wow6432Node, spelled here in other case. A subkey opens relative to an open handle, in lower
    // case.
    void openInViews()
    {
        RegistrySettings(kKey, RegView::Wow32).setValue("v", 1);
        RegKey h = 0;
        QCOMPARE(regOpenKeyEx(kHkeyLocalMachine, "SOFTWARE\\Plenvo", 0, kKeyRead | kKeyWow64_64Key, &h),
            kErrorFileNotFound);
        QCOMPARE(regOpenKeyEx(
                     kHkeyLocalMachine, "SOFTWARE\\Wow6432Node\\Plenvo", 0, kKeyRead | kKeyWow64_64Key, &h),
            kErrorSuccess);
        regCloseKey(h);
        QCOMPARE(regOpenKeyEx(kHkeyLocalMachine, "SOFTWARE", 0, kKeyRead, &h), kErrorSuccess);
        RegKey sub = 0;
        QCOMPARE(regOpenKeyEx(h, "plenvo", 0, kKeyRead, &sub), kErrorSuccess);
        regCloseKey(sub);
        regCloseKey(h);
    }

    // The store's lock lasts exactly as long as the program holding it: a live holder makes a
    // writer wait and then fail, saying why; a holder killed in the middle of its write blocks
    // nobody; a lock file an earlier version left behind is simply used.
    void lockLastsAsLongAsItsHolder_data()
    {
        // One row per kind of lock holder that a writer can meet.
        QTest::addColumn<LockOwner>("owner");
        QTest::newRow("holder still running") << LockOwner::Running;
        QTest::newRow("holder killed while it held the lock") << LockOwner::Killed;
        QTest::newRow("lock file of an earlier version, its writer ended") << LockOwner::EarlierVersion;
    }

    void lockLastsAsLongAsItsHolder()
    {
        QFETCH(LockOwner, owner);
        // The lock sits next to the hive file with ".lock" appended. Its folder is made first so
        // that the helper or the forked child can create it.
        const QString lockPath = hiveFile() + ".lock";
        QVERIFY(QDir().mkpath(QFileInfo(lockPath).path()));
        QProcess holder;
        if (owner == LockOwner::EarlierVersion) {
            QVERIFY(leaveLockOfEndedProcess(lockPath));
        } else {
            holder.start(testsupport::helperProgram(QStringLiteral("registry_tool")), { "hold" });
            // The helper prints "holding" only once it has the lock, so the read waits for that
            // moment.
            QVERIFY(holder.waitForReadyRead(20000));
            QCOMPARE(holder.readAllStandardOutput().trimmed(), QByteArray("holding"));
            if (owner == LockOwner::Killed) {
                // A kill ends the holder without giving the lock back, which is the Killed case.
                holder.kill();
                QVERIFY(holder.waitForFinished(20000));
            }
        }
        RegistrySettings key(kKey);
        key.setValue("token", QStringLiteral("after"));
        QElapsedTimer clock;
        clock.start();
        // Against a live holder, sync fails after about 10 s with AccessError and its message.
        // Once the holder is killed, the same pending change writes.
        if (owner == LockOwner::Running) {
            // The warning is declared expected, so QtTest does not fail on it.
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression("not written: the store is locked by another program"));
            QVERIFY(!key.sync());
            QVERIFY(clock.elapsed() >= 9000); // it waited for the writer
            QCOMPARE(key.errorString(), QStringLiteral("the store is locked by another program"));
            QCOMPARE(key.status(), RegistrySettings::AccessError);
            holder.kill();
            QVERIFY(holder.waitForFinished(20000));
            QVERIFY2(key.sync(), qPrintable(key.errorString())); // once it has gone, the write goes
            QCOMPARE(RegistrySettings(kKey).text("token"), QStringLiteral("after"));
            return;
        }
        // In the other two rows the lock is free at once, so the write must go through.
        QVERIFY2(key.sync(), qPrintable(key.errorString()));
        // Waiting for the gone writer would take the whole 10 s wait for the lock.
        QVERIFY2(clock.elapsed() < 5000, "it waited for a writer that was gone");
        QCOMPARE(RegistrySettings(kKey).text("token"), QStringLiteral("after"));
    }

    // A full disk is reported as a full disk, whether the lock file or the store file no longer
    // fits, and leaves no part of a store file behind.
    void fullDiskIsReportedAsSuch_data()
    {
        // free is the number of bytes left free on the small disk; noNewFile also uses up the room
        // for new file names.
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("noNewFile");
        QTest::newRow("nothing free") << qint64(0) << false;
        QTest::newRow("one page free") << qint64(4096) << false;
        QTest::newRow("no room for a lock file") << qint64(0) << true;
    }

    void fullDiskIsReportedAsSuch()
    {
        QFETCH(qint64, free);
        QFETCH(bool, noNewFile);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SmallDisk disk(dir.path());
        // The test is skipped when no small file system can be mounted.
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("no small file system can be mounted here: ") + disk.error()));
        RegistryStore store(dir.filePath(QStringLiteral("store")), false);
        QVERIFY(QDir().mkpath(store.folder()));
        // Leaves 0 or 4096 bytes free, too little for the 8000-character value written below.
        QVERIFY(disk.fill(free));
        if (noNewFile)
            QVERIFY(disk.fillNames());

        QString error;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not written"));
        const bool written = store.modify(
            RegHive::LocalMachine,
            [](RegHiveData &hive) {
                regEnsureKey(hive, QStringLiteral("SOFTWARE\\Plenvo"))
                    .values.insert(
                        QStringLiteral("big"), { QStringLiteral("big"), RegType::Sz, QString(8000, 'x') });
            },
            &error);
        QVERIFY(!written);
        // The error must carry the system's own ENOSPC text and never claim a lock. Only when no
        // file can be made does it start with the lock-file message.
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("locked")), qPrintable(error));
        QCOMPARE(error.startsWith(QStringLiteral("cannot create the lock file")), noNewFile);
        // The lock file may stay (it always does); nothing else may.
        const QStringList left
            = QDir(store.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The listing includes hidden entries, so a leftover partial or temporary store file would
        // make the list non-empty.
        QVERIFY2(left.isEmpty() || left == QStringList { "HKEY_LOCAL_MACHINE.json.lock" },
            qPrintable(left.join(", ")));
    }

    // Each row is a hive file that does not parse as a store: stray bytes, cut-off JSON, nothing
    // at all, a DWORD with text as its data, and JSON without the store's marker.
    void damagedFileIsReportedNeverEmptied_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("\x7f"
                                               "ELF not a store");
        QTest::newRow("truncated") << QByteArray(
            "{\"plenvo-registry\": 1, \"keys\": [{\"path\": \"SOFTWARE\"");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("wrong type of data") << QByteArray(
            "{\"plenvo-registry\": 1, \"keys\": [{\"path\": \"SOFTWARE\\\\WOW6432Node\\\\Plenvo\", "
            "\"values\": [{\"name\": \"VersionID\", \"type\": \"REG_DWORD\", \"data\": \"x\"}]}]}");
        QTest::newRow("other format") << QByteArray("{\"keys\": []}");
    }

    // A damaged hive reads as empty with a warning, refuses every write, and is never overwritten.
    void damagedFileIsReportedNeverEmptied()
    {
        QFETCH(QByteArray, content);
        const QString file = hiveFile();
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("registry store .* cannot be read"));
        RegistrySettings key(kKey);
        QCOMPARE(key.text("VersionID"), QString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not written: the file is damaged"));
        key.setValue("token", QStringLiteral("t"));
        QVERIFY(!key.sync());
        QCOMPARE(key.status(), RegistrySettings::FormatError);
        // The tool also refuses with exit code 1, so other processes do not write over the damaged
        // file either.
        QCOMPARE(runTool({ "set", kKey, "token", "sz", "t" }).exitCode, 1);

        RegKey h = 0;
        // The Win32-shaped open reports corruption, not a missing key.
        QCOMPARE(regOpenKeyEx(kHkeyLocalMachine, "SOFTWARE\\Plenvo", 0, kKeyRead, &h), kErrorRegistryCorrupt);

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file's bytes must be exactly those written before the test.
        QCOMPARE(f.readAll(), content);
        f.close();
        QFile::remove(file); // the key writes its change into a fresh file when it goes
    }

    // The system store's hive file can be read by other users; the user store's cannot be read by
    // group or others.
    void storeFilesHaveTheirModes()
    {
        RegistrySettings(kKey, RegView::Wow32, RegScope::System).setValue("a", 1);
        RegistrySettings(kKey, RegView::Wow32, RegScope::User).setValue("a", 1);
        const auto sys = QFile::permissions(systemRegistryStore().hiveFile(RegHive::LocalMachine));
        const auto usr = QFile::permissions(userRegistryStore().hiveFile(RegHive::LocalMachine));
        QVERIFY(sys & QFileDevice::ReadOther);
        QVERIFY(!(usr & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
    }

    // Where the file system refuses locks (an NFS mount without its lock service), writes go on
    // without the lock and read back; the program says so once, naming the lock and the reason.
    void writesWhereLocksAreRefused_data()
    {
        // The three errno values the lock call can fail with where a file system refuses locks.
        QTest::addColumn<int>("refusal");
        QTest::newRow("ENOLCK") << ENOLCK;
        QTest::newRow("EOPNOTSUPP") << EOPNOTSUPP;
        QTest::newRow("ENOSYS") << ENOSYS;
    }

    void writesWhereLocksAreRefused()
    {
        QFETCH(int, refusal);
        QVERIFY(QDir().mkpath(QFileInfo(hiveFile()).path()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Sets up the child's environment so that lock calls below the store root fail with the
        // given errno.
        testsupport::refuseLocksBelow(env, m_root.path(), refusal);
        QProcess writer;
        writer.setProcessEnvironment(env);
        writer.start(
            testsupport::helperProgram(QStringLiteral("registry_tool")), { "write", kKey, "v", "3" });
        QVERIFY(writer.waitForFinished(20000));
        const QString errors = QString::fromLocal8Bit(writer.readAllStandardError());
        // An empty stdout from the tool means none of its writes failed.
        QCOMPARE(QString::fromUtf8(writer.readAllStandardOutput()), QString()); // no write failed
        QCOMPARE(writer.exitCode(), 0);
        const QString warning = QStringLiteral("cannot lock %1.lock: %2")
                                    .arg(hiveFile(), QString::fromLocal8Bit(std::strerror(refusal)));
        // Exactly one "cannot lock" warning, naming the lock file and the errno's text, although
        // several values are written.
        QVERIFY2(
            errors.count(QStringLiteral("cannot lock")) == 1 && errors.contains(warning), qPrintable(errors));
        // The loop expects values v0, v1 and v2 holding 0, 1 and 2, read back by separate
        // processes.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(runTool({ "get", kKey, QStringLiteral("v%1").arg(i) }).output,
                QStringLiteral("REG_DWORD %1").arg(i));
    }

    // 50 waits that give up against a live holder leave at most one thread and one descriptor
    // (the wait that goes on for the next caller), and the holder's end frees those too.
    void timedOutWaitsLeaveNothingBehind()
    {
        // Counts the entries of a /proc folder: this process's threads for task and its open
        // descriptors for fd.
        auto count = [](const char *folder) {
            return QDir(QString::fromLatin1(folder))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                .size();
        };
        const QString lockPath = hiveFile() + ".lock";
        const int threadsBefore = count("/proc/self/task");
        const int filesBefore = count("/proc/self/fd");
        QProcess holder;
        holder.start(testsupport::helperProgram(QStringLiteral("registry_tool")), { "hold" });
        QVERIFY(holder.waitForReadyRead(20000));
        QCOMPARE(holder.readAllStandardOutput().trimmed(), QByteArray("holding"));
        // The baseline is taken again after the holder starts, because its QProcess adds threads
        // and descriptors of its own.
        const int threads = count("/proc/self/task");
        const int files = count("/proc/self/fd");
        for (int i = 0; i < 50; ++i) {
            LockFile lock(lockPath);
            // Each wait gives up after 20 ms against the live holder and must report Busy.
            QCOMPARE(lock.lock(20), LockFile::Result::Busy);
        }
        QVERIFY2(count("/proc/self/task") <= threads + 1,
            qPrintable(QStringLiteral("%1 threads, %2 before").arg(count("/proc/self/task")).arg(threads)));
        QVERIFY2(count("/proc/self/fd") <= files + 1,
            qPrintable(QStringLiteral("%1 descriptors, %2 before").arg(count("/proc/self/fd")).arg(files)));

        holder.kill();
        QVERIFY(holder.waitForFinished(20000));
        // close releases the QProcess's own pipes, so the counts can return all the way to the
        // values before the holder started.
        holder.close();
        QTRY_COMPARE_WITH_TIMEOUT(count("/proc/self/task"), threadsBefore, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(count("/proc/self/fd"), filesBefore, 5000);
        // And a wait still gets a lock that is given back meanwhile.
        LockFile lock(lockPath);
        // Once the holder is gone, a wait of 0 ms takes the lock.
        QCOMPARE(lock.lock(0), LockFile::Result::Locked);
    }

    // A lock file of another user at the name, which we cannot open (left by a write with
    // sudo -E), is replaced, and the write goes; root writing in a user's store makes its lock
    // files that user's, so the two never see each other's as foreign.
    void lockFileOfAnotherUserIsReplaced()
    {
        // The test needs root to make files and run the helper as another user.
        if (::geteuid() != 0)
            QSKIP("needs root, to write as another user");
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QVERIFY(!testsupport::shareFolderWithOtherUsers(tmp.path()).isEmpty());
        const QString userStore = tmp.filePath("registry/user");
        QVERIFY(QDir().mkpath(userStore));
        QVERIFY(QFile::setPermissions(tmp.filePath("registry"), QFileDevice::Permissions(0x7755)));
        const QByteArray store = QFile::encodeName(userStore);
        // The user store is owned by uid and gid 65534 with mode 0700. The lock file root creates
        // there is owned by root with mode 0600, so that user cannot open it.
        QCOMPARE(::chown(store.constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(store.constData(), 0700), 0);
        const QByteArray rootsLock = store + "/HKEY_LOCAL_MACHINE.json.lock";
        const int fd = ::open(rootsLock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLENVO_REGISTRY_ROOT"), tmp.filePath("registry"));
        // Runs the helper as root or, through setpriv, as 65534 with its groups cleared. Returns
        // stdout followed by the exit code, trimmed, so empty output reads "(exit 0)".
        auto runAs = [&](bool asNobody, const QStringList &args) {
            QProcess p;
            p.setProcessEnvironment(asNobody ? testsupport::environmentForOtherUser(env, tmp.path()) : env);
            const QString tool = testsupport::helperProgram(QStringLiteral("registry_tool"));
            if (asNobody)
                p.start(QStringLiteral("setpriv"),
                    QStringList { "--reuid=65534", "--regid=65534", "--clear-groups", tool } + args);
            else
                p.start(tool, args);
            p.waitForFinished(20000);
            return QStringLiteral("%1 (exit %2)")
                .arg(QString::fromUtf8(p.readAllStandardOutput()).trimmed())
                .arg(p.exitCode())
                .trimmed();
        };
        QCOMPARE(runAs(true, { "set", kKey, "token", "sz", "mine" }), QStringLiteral("(exit 0)"));
        QCOMPARE(runAs(true, { "get", kKey, "token" }), QStringLiteral("REG_SZ mine (exit 0)"));
        struct stat st;
        // After the write, the lock file has been replaced by one owned by 65534 with mode 0600.
        QCOMPARE(::stat(rootsLock.constData(), &st), 0);
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(int(st.st_mode & 07777), 0600);

        // Root writing HKCU in that user's store must leave a new lock file owned by the store's
        // user, not by root.
        QCOMPARE(runAs(false, { "set", "HKEY_CURRENT_USER\\Software\\Plenvo", "token", "sz", "root's" }),
            QStringLiteral("(exit 0)"));
        QCOMPARE(::stat(store + "/HKEY_CURRENT_USER.json.lock", &st), 0);
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(int(st.st_mode & 07777), 0600);
    }
};

// Makes a main that runs TestRegistry without a GUI application.
QTEST_GUILESS_MAIN(TestRegistry)
#include "test_registry.moc"
