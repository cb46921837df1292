// Every file the user can lose is saved whole or not at all: on a file system that runs out of
// room in the middle of a save, the old file stays as it was and the save reports the failure.
// The short file system is a child process under a file size limit, so this holds as root too.
#include "app/state_file.h"
#include "engine/macro_file.h"
#include "engine/macro_list.h"
#include "installer/install_target.h"
#include "platform/registry_store.h"
#include "platform/save_file.h"
#include "recorder/recording_capture.h"
#include "recorder/recording_edits.h"
#include "recorder/recording_list.h"
#include "services/game_page.h"
#include "services/login_state.h"
#include "support/app_data.h"
#include "support/recording_files.h"
#include "support/size_limit.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempAppData;

namespace {

// Small enough that the new content fits in Qt's write buffer: the failure only shows when the
// buffer is flushed, which is what a save must not miss.
constexpr qint64 kLimit = 1024;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One kind of save: where it writes and how it writes a small (0) or a larger (1) content.
struct Saver
{
    std::function<QString(const TempAppData &)> path;
    std::function<bool(const TempAppData &, int size, QString *error)> save;
};

QString big(int size, QChar c)
{
    return size ? QString(4000, c) : QString(8, c);
}

QString storeHivePath(const TempAppData &d)
{
    return platform::RegistryStore(d.root() + "/registry", false).hiveFile(platform::RegHive::CurrentUser);
}

// A write to the per-user registry store; whileLocked runs once the store holds its lock, just
// before it writes the file.
bool saveToStore(const TempAppData &d, int size, QString *error, const std::function<void()> &whileLocked)
{
    platform::RegistryStore store(d.root() + "/registry", false);
    return store.modify(
        platform::RegHive::CurrentUser,
        [&](platform::RegHiveData &hive) {
            platform::RegKeyData &key = platform::regEnsureKey(hive, "SOFTWARE\\Plenvo");
            key.values[platform::regFold("v")] = { "v", platform::RegType::Sz, big(size, 'v') };
            if (whileLocked)
                whileLocked();
        },
        error);
}

QMap<QString, Saver> savers()
{
    QMap<QString, Saver> all;
    all["state file"] = { [](const TempAppData &) { return MyDefine::stateFilePath(); },
        [](const TempAppData &, int size, QString *) {
            QList<RecordingFileEntry> tasks;
            for (int i = 0; i < (size ? 10 : 0); ++i)
                tasks << RecordingFileEntry();
            return statefile::save(MyDefine::stateFilePath(), statefile::serialize(SetUpRecord(), tasks));
        } };
    all["macro file"] = { [](const TempAppData &d) { return d.appDataPath() + "/m.tvmc"; },
        [](const TempAppData &d, int size, QString *) {
            MacroEditInfo info;
            info.path = d.appDataPath() + "/m.tvmc";
            info.name = big(size, 'm');
            return saveMacroFile({}, info) == MacroFileStatus::ok;
        } };
    all["macro list"] = { [](const TempAppData &) { return macroListPath(); },
        [](const TempAppData &d, int size, QString *) {
            return saveMacroList({ { "m", d.appDataPath() + "/" + big(size, 'p') + ".tvmc" } });
        } };
    all["recording list"] = { [](const TempAppData &) { return MyDefine::recordingListPath(); },
        [](const TempAppData &, int size, QString *error) {
            QList<RecordingRow> rows;
            for (int i = 0; i < (size ? 10 : 1); ++i)
                rows << RecordingRow { QString::number(i), "/r", 1 };
            return recordinglist::save(MyDefine::recordingListPath(),
                recordinglist::toBytes(recordinglist::entriesFromRows(rows)), error);
        } };
    all["recording"] = { [](const TempAppData &d) { return d.appDataPath() + "/r.tvmr"; },
        [](const TempAppData &d, int size, QString *error) {
            QList<MouseEventRecord> events;
            for (int i = 0; i < (size ? 200 : 2); ++i)
                events << testsupport::mouseEvent(0x200, 10, i, i);
            return recedit::writeRecording(d.appDataPath() + "/r.tvmr", events, error);
        } };
    all["registry store"] = { storeHivePath,
        [](const TempAppData &d, int size, QString *error) { return saveToStore(d, size, error, {}); } };
    all["log-in file"] = { [](const TempAppData &) { return loginFilePath(); },
        [](const TempAppData &, int size, QString *) {
            return saveLoginFile({ { "token", big(size, 't') } });
        } };
    all["download settings"] = { [](const TempAppData &d) { return d.appDataPath() + "/Event4.data"; },
        [](const TempAppData &, int size, QString *) {
            return MyGame::saveDownloadFolder("/" + big(size, 'd'));
        } };
    all["installer payload"] = { [](const TempAppData &d) { return d.root() + "/opt/Plenvo/p.bin"; },
        [](const TempAppData &d, int size, QString *error) {
            InstallTarget target;
            target.set(d.root() + "/opt/Plenvo/", "Plenvo");
            installer::PayloadEntry entry;
            entry.fileName = "p.bin";
            entry.mode = 0755;
            entry.bytes = big(size, 'b').toUtf8();
            // As the installation does: a failed write is undone, a good one stands.
            const bool written = target.extractResource(entry, error);
            if (written)
                target.commit();
            else
                target.rollback();
            return written;
        } };
    all["shared writer"] = { [](const TempAppData &d) { return d.appDataPath() + "/plain.txt"; },
        [](const TempAppData &d, int size, QString *error) {
            return platform::saveFileWhole(d.appDataPath() + "/plain.txt", big(size, 'w').toUtf8(), error);
        } };
    return all;
}

// Every saver, and a recording as it is made: written line by line into a partial file that
// replaces the target when the recording ends.
QMap<QString, Saver> saversWithRecordingInProgress()
{
    QMap<QString, Saver> all = savers();
    all["recording in progress"] = { [](const TempAppData &d) { return d.appDataPath() + "/live.tvmr"; },
        [](const TempAppData &d, int size, QString *) {
            SetUpRecord settings;
            settings.recordMoves = 1;
            RecordingCapture capture(&settings);
            if (!capture.open(d.appDataPath() + "/live.tvmr", false))
                return false;
            capture.begin(0);
            for (int i = 0; i < (size ? 200 : 2); ++i)
                capture.writeMouseLine(MoveEvent, QPoint(i, i), quint32(i));
            return capture.close();
        } };
    // The store makes its folder owner-only before each write, which gives back a read right
    // taken before the save: the larger save takes it again while the store holds its lock.
    all["registry store"] = { storeHivePath, [](const TempAppData &d, int size, QString *error) {
                                 const QByteArray folder
                                     = QFile::encodeName(QFileInfo(storeHivePath(d)).path());
                                 bool unreadable = !size;
                                 const bool saved = saveToStore(d, size, error, [&] {
                                     if (size && ::chmod(folder.constData(), 0333) == 0) {
                                         const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
                                         unreadable = fd < 0;
                                         if (fd >= 0)
                                             ::close(fd);
                                     }
                                 });
                                 if (!unreadable && error)
                                     *error = QStringLiteral("the store's folder could still be read");
                                 return saved && unreadable;
                             } };
    return all;
}

// Modes hold for root only as far as it chooses: as root, the rest of the scope runs with the
// rights of user "nobody", who then owns folder and what is in it. The folders from it up to
// top (a temporary folder) let that user pass.
class RightsOfAUser
{
public:
    RightsOfAUser(const QString &folder, const QString &top)
    {
        if (::geteuid() != 0)
            return;
        const QByteArray native = QFile::encodeName(folder);
        bool owned = ::chown(native.constData(), kNobody, kNobody) == 0;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            owned
                = owned && ::chown(QFile::encodeName(folder + '/' + name).constData(), kNobody, kNobody) == 0;
        // Every folder on the way must let that user pass.
        const QString topPath = QDir(top).canonicalPath();
        QDir up(QDir(folder).canonicalPath());
        while (owned && up.cdUp() && (up.path() == topPath || up.path().startsWith(topPath + '/')))
            owned = ::chmod(QFile::encodeName(up.path()).constData(), 0755) == 0;
        m_switched = owned && ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
        m_failed = !m_switched;
    }
    ~RightsOfAUser()
    {
        if (m_switched && (::seteuid(0) != 0 || ::setegid(0) != 0))
            qFatal("could not take back the rights of root");
    }
    bool failed() const { return m_failed; }

private:
    static constexpr uid_t kNobody = 65534;
    bool m_switched = false;
    bool m_failed = false;
};

QStringList folderListing(const QString &path)
{
    return QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestFileSaves : public QObject
{
    Q_OBJECT
private slots:
    void shortFileSystemKeepsTheOldFile_data();
    void shortFileSystemKeepsTheOldFile();
    void sharedWriterKeepsPermissions();
    void saveInFolderThatCannotBeListedIsDone_data();
    void saveInFolderThatCannotBeListedIsDone();
};

void TestFileSaves::shortFileSystemKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("kind");
    // Whether the save hands back a reason beside its false.
    QTest::addColumn<bool>("namesError");
    for (const QString &kind : savers().keys()) {
        const bool namesError = kind == "recording list" || kind == "recording" || kind == "registry store"
            || kind == "installer payload" || kind == "shared writer";
        QTest::newRow(kind.toUtf8().constData()) << kind << namesError;
    }
}

void TestFileSaves::shortFileSystemKeepsTheOldFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, namesError);
    const Saver saver = savers().value(kind);
    TempAppData appData;
    QString error;
    QVERIFY2(saver.save(appData, 0, &error), qPrintable(error));
    const QString path = saver.path(appData);
    const QByteArray old = readFile(path);
    QVERIFY(!old.isEmpty());
    QVERIFY(old.size() < kLimit);
    const QStringList before = folderListing(path);

    const testsupport::LimitedSave limited = testsupport::saveUnderFileSizeLimit(
        kLimit, [&](QString *why) { return saver.save(appData, 1, why); });
    QVERIFY(limited.finished);
    QVERIFY2(!limited.saved, "a cut file was reported as saved");
    if (namesError)
        QVERIFY(!limited.error.isEmpty());
    QCOMPARE(readFile(path), old);
    QCOMPARE(folderListing(path), before); // no temporary file left behind

    // The same content saves where there is room.
    QVERIFY2(saver.save(appData, 1, &error), qPrintable(error));
    QVERIFY(readFile(path).size() > kLimit);
}

void TestFileSaves::sharedWriterKeepsPermissions()
{
    TempAppData appData;
    const QString path = appData.appDataPath() + "/secret";
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QString error;
    QVERIFY2(platform::saveFileWhole(path, "x", &error, mode), qPrintable(error));
    QCOMPARE(readFile(path), QByteArray("x"));
    QCOMPARE(QFile::permissions(path) & 0x7077, mode); // owner, group and others
    QVERIFY(platform::saveFileWhole(path, QByteArray()));
    QCOMPARE(QFileInfo(path).size(), 0);
    QVERIFY(!platform::saveFileWhole(appData.appDataPath() + "/no/such/folder/f", "x", &error));
    QVERIFY(!error.isEmpty());
}

// A folder that can be written but not read cannot be synced after the rename. The new file is
// in place all the same: the save is done, and says so.
void TestFileSaves::saveInFolderThatCannotBeListedIsDone_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : saversWithRecordingInProgress().keys())
        QTest::newRow(kind.toUtf8().constData()) << kind;
}

void TestFileSaves::saveInFolderThatCannotBeListedIsDone()
{
    QFETCH(QString, kind);
    const Saver saver = saversWithRecordingInProgress().value(kind);
    TempAppData appData;
    QString error;
    QVERIFY2(saver.save(appData, 0, &error), qPrintable(error));
    const QString path = saver.path(appData);
    const QByteArray old = readFile(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());

    bool saved = false;
    {
        RightsOfAUser user(QFileInfo(path).path(), appData.root());
        QVERIFY(!user.failed());
        QCOMPARE(::chmod(folder.constData(), 0333), 0);
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY2(fd < 0, "the folder can still be read");
        saved = saver.save(appData, 1, &error);
    }
    QCOMPARE(::chmod(folder.constData(), 0755), 0);
    QVERIFY2(saved, qPrintable(error));
    const QByteArray now = readFile(path);
    QVERIFY(now != old);
    QVERIFY(now.size() > old.size());
}

QTEST_MAIN(TestFileSaves)
#include "test_file_saves.moc"
