// Many programs writing one registry store at once. ctest runs each row as a test of its own,
// several times (tests/CMakeLists.txt): one row takes minutes under the sanitizers, and QtTest's
// watchdog times a test function with all its rows together.
#include "platform/registry_settings.h"
#include "platform/registry_store.h"
#include "support/helper_programs.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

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
        QProcess seed;
        seed.setProcessEnvironment(env);
        seed.start(tool, { "set", kKey, "before", "sz", "kept" });
        QVERIFY(seed.waitForFinished(20000));
        QCOMPARE(seed.exitCode(), 0);

        std::vector<std::unique_ptr<QProcess>> writers;
        for (int w = 0; w < kWriters; ++w) {
            writers.push_back(std::make_unique<QProcess>());
            writers.back()->setProcessEnvironment(env);
            writers.back()->start(
                tool, { "write", kKey, QStringLiteral("w%1_").arg(w), QString::number(kWrites) });
        }
        QSet<QString> failed;
        for (auto &writer : writers) {
            QVERIFY(writer->waitForFinished(600000));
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
};

QTEST_MAIN(TestRegistryWriters)
#include "test_registry_writers.moc"
