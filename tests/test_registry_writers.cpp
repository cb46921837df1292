// Many programs writing one registry store at once. ctest runs each row as a test of its own,
// several times (tests/CMakeLists.txt): one row takes minutes under the sanitizers, and QtTest's
// watchdog times a test function with all its rows together.
#include "platform/registry_settings.h"
#include "platform/registry_store.h"
#include "support/helper_programs.h"
#include "support/tied_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <csignal>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

using namespace platform;

namespace {

const QString kKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Plenvo");

bool onTmpfs(const QString &folder)
{
    struct statfs fs;
    return ::statfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

// A temporary folder on a memory file system (tmpfs) or on a disk; null when there is none.
std::unique_ptr<QTemporaryDir> storeFolderOn(bool inMemory)
{
    const QStringList candidates = inMemory ? QStringList { QStringLiteral("/dev/shm"), QDir::tempPath() }
                                            : QStringList { QCoreApplication::applicationDirPath(),
                                                  QDir::tempPath(), QStringLiteral("/var/tmp") };
    for (const QString &place : candidates) {
        if (onTmpfs(place) != inMemory || !QFileInfo(place).isWritable())
            continue;
        auto dir = std::make_unique<QTemporaryDir>(place + QStringLiteral("/registry-XXXXXX"));
        if (dir->isValid())
            return dir;
    }
    return nullptr;
}

// A process, told apart from a later one of the same pid by its start time.
struct ProcessId
{
    qint64 pid = 0;
    QByteArray started;
    bool operator==(const ProcessId &o) const { return pid == o.pid && started == o.started; }
};

// Its parent, state and start time from /proc/<pid>/stat; false when it is gone.
bool readStat(qint64 pid, qint64 *parent, char *state, QByteArray *started)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = f.readAll();
    // The name in parentheses may hold spaces: fields are counted after its end.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return false;
    *state = fields[0].at(0);
    *parent = fields[1].toLongLong();
    *started = fields[19];
    return true;
}

// The running children of parent whose command line holds word.
QList<ProcessId> childrenOf(qint64 parent, const QByteArray &word)
{
    QList<ProcessId> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        qint64 ppid = 0;
        char state = 0;
        QByteArray started;
        if (!number || !readStat(pid, &ppid, &state, &started) || ppid != parent || state == 'Z')
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(word))
            found.append({ pid, started });
    }
    return found;
}

bool stillRunning(const ProcessId &p)
{
    qint64 parent = 0;
    char state = 0;
    QByteArray started;
    return readStat(p.pid, &parent, &state, &started) && started == p.started && state != 'Z';
}

} // namespace

class TestRegistryWriters : public QObject
{
    Q_OBJECT

private slots:
    // Many programs writing one key at the same moment, each value in a write of its own: every
    // write that reported success is there afterwards, and the value that was there before too.
    // On a memory file system writes are quick and overlap the most; on the disk each waits for
    // its syncs.
    void manyWritersLoseNothing_data()
    {
        QTest::addColumn<bool>("inMemory");
        QTest::newRow("tmpfs") << true;
        QTest::newRow("disk") << false;
    }

    void manyWritersLoseNothing()
    {
        QFETCH(bool, inMemory);
        constexpr int kWriters = 8;
        constexpr int kWrites = 400;
        const auto folder = storeFolderOn(inMemory);
        if (!folder)
            QSKIP("no memory file system here (/dev/shm, or the right to mount one)");
        QVERIFY(folder->isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLENVO_REGISTRY_ROOT"), folder->path());
        const QString tool = testsupport::helperProgram(QStringLiteral("registry_tool"));
        testsupport::TiedProcess seed;
        seed.setProcessEnvironment(env);
        seed.start(tool, { "set", kKey, "before", "sz", "kept" });
        // 0.2 s quiet, sanitized; up to 8 s was seen at load 25 on 8 cores, all of it waiting
        // for a core.
        QVERIFY(seed.waitForFinished(120000));
        QCOMPARE(seed.exitCode(), 0);

        std::vector<std::unique_ptr<QProcess>> writers;
        for (int w = 0; w < kWriters; ++w) {
            writers.push_back(std::make_unique<testsupport::TiedProcess>());
            writers.back()->setProcessEnvironment(env);
            writers.back()->start(
                tool, { "write", kKey, QStringLiteral("w%1_").arg(w), QString::number(kWrites) });
        }
        // One budget for all the writers, just under the test function's watchdog: their
        // writes take turns through the lock, and beside busy loops the sanitized run needs
        // more than 600 s (164 s quiet).
        const QDeadlineTimer deadline(1100000);
        QSet<QString> failed;
        for (auto &writer : writers) {
            QVERIFY(writer->waitForFinished(int(qMax<qint64>(1, deadline.remainingTime()))));
            QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
            QCOMPARE(writer->exitCode(), 0);
            for (const QString &line :
                QString::fromUtf8(writer->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
                // Only a wait that ran out may fail a write here, and it says so.
                QVERIFY2(line.endsWith(QStringLiteral(": the store is locked by another program")),
                    qPrintable(line));
                failed.insert(line.section(' ', 1, 1).chopped(1));
            }
        }
        if (!failed.isEmpty())
            qInfo("%d of %d writes waited in vain for the lock", int(failed.size()), kWriters * kWrites);
        QVERIFY2(failed.size() < kWriters * kWrites / 10, "writers hardly ever got the lock");

        const RegistryStore store(folder->filePath(::geteuid() == 0 ? "system" : "user"), false);
        const auto hive = store.load(RegHive::LocalMachine);
        QVERIFY(hive);
        const RegKeyData key
            = hive->value(regFold(regMapView(RegHive::LocalMachine, "SOFTWARE\\Plenvo", RegView::Wow32)));
        QStringList lost;
        for (int w = 0; w < kWriters; ++w) {
            for (int i = 0; i < kWrites; ++i) {
                const QString name = QStringLiteral("w%1_%2").arg(w).arg(i);
                const auto v = key.values.constFind(regFold(name));
                const bool there = v != key.values.constEnd() && v->data.toUInt() == uint(i);
                if (there == failed.contains(name))
                    lost << name + (there ? " (reported as failed)" : "");
            }
        }
        QVERIFY2(lost.isEmpty(),
            qPrintable(
                QStringLiteral("%1 writes lost, e.g. %2").arg(lost.size()).arg(lost.mid(0, 8).join(", "))));
        QCOMPARE(key.values.value("before").data.toString(), QStringLiteral("kept"));
    }

    // A write that waited in vain for the lock is reported once and not tried again: a second
    // try doubled the cost of every busy moment (a second 10 s wait) and of its report.
    void failedWriteIsReportedOnce()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLENVO_REGISTRY_ROOT"), folder.path());
        const QString tool = testsupport::helperProgram(QStringLiteral("registry_tool"));
        testsupport::TiedProcess holder;
        holder.setProcessEnvironment(env);
        holder.start(tool, { "hold" });
        QVERIFY(holder.waitForReadyRead(120000));
        QCOMPARE(holder.readAllStandardOutput().trimmed(), QByteArray("holding"));

        testsupport::TiedProcess writer;
        writer.setProcessEnvironment(env);
        writer.start(tool, { "write", kKey, "w", "1" });
        QVERIFY(writer.waitForFinished(120000));
        QCOMPARE(writer.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(writer.readAllStandardOutput()),
            QStringLiteral("failed w0: the store is locked by another program\n"));
        const QString errors = QString::fromLocal8Bit(writer.readAllStandardError());
        QVERIFY2(errors.count(QStringLiteral("not written")) == 1, qPrintable(errors));
    }

    // A run that is killed (as ctest's time-out kills a test) takes its writers with it: left
    // running they went on for minutes, writing and taking the machine from the runs after.
    void killedRunLeavesNoWriters()
    {
        testsupport::TiedProcess run;
        run.setStandardOutputFile(QProcess::nullDevice());
        run.setStandardErrorFile(QProcess::nullDevice());
        run.start(QCoreApplication::applicationFilePath(), { "manyWritersLoseNothing:tmpfs" });
        QVERIFY(run.waitForStarted(120000));
        const qint64 runPid = run.processId();
        QList<ProcessId> writers;
        QTRY_VERIFY_WITH_TIMEOUT((writers = childrenOf(runPid, "write")).size() == 8, 120000);

        QCOMPARE(::kill(pid_t(runPid), SIGKILL), 0);
        QVERIFY(run.waitForFinished(120000));
        const auto running = [&] {
            QList<ProcessId> left;
            for (const ProcessId &w : writers)
                if (stillRunning(w))
                    left.append(w);
            return left;
        };
        const auto endLeftovers = qScopeGuard([&] {
            for (const ProcessId &w : running())
                ::kill(pid_t(w.pid), SIGKILL);
        });
        // A sanitized writer takes a few seconds to end; left running it goes on for minutes.
        QTRY_VERIFY_WITH_TIMEOUT(running().isEmpty(), 60000);
    }
};

QTEST_MAIN(TestRegistryWriters)
#include "test_registry_writers.moc"
