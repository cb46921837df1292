// What an installer cut short leaves behind: the real Quorel killed half-way, then run again,
// leaves one copy of each file; the sweep takes the copies of installers that no longer run and
// nothing else; a file size limit fails the installation instead of ending the installer.
#include "installer/install_reporter.h"
#include "installer/staged_files.h"
#include "support/helper_programs.h"
#include "support/installer_runs.h"
#include "support/loopback_server.h"
#include "support/size_limit.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

using testsupport::LoopbackServer;
using testsupport::ScriptedReply;

namespace {

// Every file below folder (links too), relative to it and sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

QStringList manifestFiles()
{
    QStringList files;
    for (const testsupport::PayloadFile &file : testsupport::payloadManifest())
        files << file.relativePath;
    files.sort();
    return files;
}

void answerReports(LoopbackServer &server)
{
    server.script(
        InstallReporter::startInstallPath(), ScriptedReply::json(R"({"code":200,"data":{"token":"t"}})"));
    server.script(InstallReporter::installCompletePath(), ScriptedReply::json(R"({"code":200})"));
    server.script(InstallReporter::dataStatsPath(), ScriptedReply::json(R"({"code":200})"));
}

// The applications-menu folder the installer writes its launcher into (system-wide as root).
QString launcherFolder(const QString &base)
{
    return ::geteuid() == 0 ? base + QStringLiteral("/sysshare/applications")
                            : base + QStringLiteral("/home/.local/share/applications");
}

// The pid of a process that has ended.
qint64 endedPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), QStringList());
    if (!p.waitForStarted(10000))
        return 0;
    const qint64 pid = p.processId();
    p.waitForFinished(10000);
    return pid;
}

bool makeFile(const QString &path)
{
    QFile f(path);
    return QDir().mkpath(QFileInfo(path).path()) && f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

} // namespace

class TestInstallerLeftovers : public QObject
{
    Q_OBJECT

private slots:
    void killedInstallerLeavesOneCopy_data();
    void killedInstallerLeavesOneCopy();
    void sweepTakesOnlyLeftovers();
    void fileSizeLimitFailsTheInstall();
};

void TestInstallerLeftovers::killedInstallerLeavesOneCopy_data()
{
    QTest::addColumn<bool>("inLauncherFolder"); // where the first sign of the second run is awaited
    QTest::newRow("killed while it writes the programs") << false;
    QTest::newRow("killed once the menu launcher is replaced") << true;
}

// An installation over an earlier one is killed (SIGKILL) as soon as it has begun to replace
// files; the next installation runs to its end and leaves exactly the installed files.
void TestInstallerLeftovers::killedInstallerLeavesOneCopy()
{
    QFETCH(bool, inLauncherFolder);
    const QStringList expected = manifestFiles();
    QVERIFY2(!expected.isEmpty(), "the build wrote no payload list");
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    LoopbackServer server;
    QVERIFY(server.isListening());
    answerReports(server);
    const QProcessEnvironment env = testsupport::installEnvironment(tmp.path(), server);
    const QStringList args { QStringLiteral("/S"),
        QStringLiteral("/d=") + tmp.path() + QStringLiteral("/inst") };
    const QString installDir = tmp.path() + QStringLiteral("/inst/Plenvo");
    const QString launchers = launcherFolder(tmp.path());

    const testsupport::QuorelRun first = testsupport::runQuorel(env, args);
    QVERIFY2(first.exitCode == 0, first.errors.constData());
    QCOMPARE(filesBelow(installDir), expected);
    QCOMPARE(filesBelow(launchers), QStringList { QStringLiteral("Plenvo.desktop") });

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Quorel"), args);
    QVERIFY(second.waitForStarted(10000));
    const qint64 pid = second.processId();
    QElapsedTimer clock;
    clock.start();
    // Any name besides the installed ones: a copy kept aside or a file being written.
    while (inLauncherFolder ? filesBelow(launchers).size() == 1 : filesBelow(installDir) == expected) {
        QVERIFY2(!clock.hasExpired(60000), "the second installation touched nothing");
        QVERIFY2(second.state() == QProcess::Running, "the second installation ended by itself");
        QThread::usleep(500);
    }
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QVERIFY(second.waitForFinished(10000));
    const QStringList left = filesBelow(installDir) + filesBelow(launchers);
    QVERIFY2(left.size() > expected.size() + 1, qPrintable(left.join(QLatin1Char(' '))));

    const testsupport::QuorelRun third = testsupport::runQuorel(env, args);
    QVERIFY2(third.exitCode == 0, third.errors.constData());
    QCOMPARE(filesBelow(installDir), expected);
    QCOMPARE(filesBelow(launchers), QStringList { QStringLiteral("Plenvo.desktop") });
    for (const testsupport::PayloadFile &file : testsupport::payloadManifest()) {
        QFile installed(installDir + QLatin1Char('/') + file.relativePath);
        QFile source(file.source);
        QVERIFY(installed.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
        QVERIFY2(installed.readAll() == source.readAll(), qPrintable(file.relativePath));
    }
}

// Only the staged and kept names of the files an installation writes, and only those of
// installers that no longer run, go.
void TestInstallerLeftovers::sweepTakesOnlyLeftovers()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + QLatin1Char('/');
    const QString dead = QString::number(endedPid());
    QVERIFY(dead != QLatin1String("0"));
    // A running process stands for an installer that still runs.
    QProcess running;
    running.start(testsupport::helperProgram(QStringLiteral("sleeper")), { dir + QStringLiteral("report") });
    QTRY_VERIFY(QFileInfo::exists(dir + QStringLiteral("report")));
    const QString live = QString::number(running.processId());

    const QStringList leftovers { QStringLiteral("Plenvo.~old") + dead, QStringLiteral("Plenvo.~new") + dead,
        QStringLiteral("data/chi_sim.traineddata.~old") + dead,
        QStringLiteral("apps/Plenvo.desktop.~old") + dead };
    const QStringList others { QStringLiteral("Plenvo"), QStringLiteral("Plenvo.~old") + live,
        QStringLiteral("Plenvo.~new") + live, QStringLiteral("Plenvo.~old") + dead + QStringLiteral("x"),
        QStringLiteral("Plenvo.~old0") + dead, QStringLiteral("Plenvo.~old-") + dead,
        QStringLiteral("Plenvo.bak"), QStringLiteral("Other.~old") + dead,
        QStringLiteral("data/Plenvo.~old") + dead, QStringLiteral("apps/other.desktop.~new") + dead,
        QStringLiteral("report") };
    for (const QString &name : leftovers.mid(0, 3) + others) {
        if (name != QLatin1String("report"))
            QVERIFY2(makeFile(dir + name), qPrintable(name));
    }
    // A kept launcher that was a link; a folder under a leftover's name is no leftover.
    QVERIFY(QFile::link(QStringLiteral("/nonexistent"), dir + leftovers[3]));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("data/chi_sim.traineddata.~new") + dead));

    const QStringList removed = installer::sweepLeftovers({ dir + QStringLiteral("Plenvo"),
        dir + QStringLiteral("data/chi_sim.traineddata"), dir + QStringLiteral("apps/Plenvo.desktop") });
    running.kill();
    running.waitForFinished(5000);

    QStringList removedNames;
    for (const QString &file : removed)
        removedNames << QDir(tmp.path()).relativeFilePath(file);
    removedNames.sort();
    QStringList expectedRemoved = leftovers;
    expectedRemoved.sort();
    QCOMPARE(removedNames, expectedRemoved);
    QStringList expectedLeft = others;
    expectedLeft.sort();
    QCOMPARE(filesBelow(tmp.path()), expectedLeft);
    QVERIFY(QFileInfo(dir + QStringLiteral("data/chi_sim.traineddata.~new") + dead).isDir());
}

// Under a file size limit, with SIGXFSZ at its default action, the installer is not ended by the
// signal: the write fails, the installation fails and says why, and nothing stays installed.
void TestInstallerLeftovers::fileSizeLimitFailsTheInstall()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    LoopbackServer server;
    QVERIFY(server.isListening());
    answerReports(server);
    testsupport::SizeLimitedProcess quorel(1 << 20);
    quorel.setProcessEnvironment(testsupport::installEnvironment(tmp.path(), server));
    quorel.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Quorel"),
        { QStringLiteral("/S"), QStringLiteral("/d=") + tmp.path() + QStringLiteral("/inst") });
    QVERIFY(quorel.waitForFinished(60000));
    const QByteArray errors = quorel.readAllStandardError();
    QVERIFY2(quorel.exitStatus() == QProcess::NormalExit, errors.constData());
    QCOMPARE(quorel.exitCode(), 1);
    QVERIFY2(errors.contains(QByteArray(std::strerror(EFBIG))), errors.constData());
    QVERIFY2(!QFileInfo::exists(tmp.path() + QStringLiteral("/inst")), "the install folder stayed");
    QCOMPARE(filesBelow(launcherFolder(tmp.path())), QStringList());
    QCOMPARE(server.requestsTo(InstallReporter::installCompletePath()).size(), 0);
}

QTEST_GUILESS_MAIN(TestInstallerLeftovers)
#include "test_installer_leftovers.moc"
