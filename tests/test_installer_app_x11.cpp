// The program as the installer leaves it: Quorel installs silently into a temporary folder,
// then the installed Plenvo starts from there on the X server and finds its device code,
// version and channel in the registry entries the installer wrote.
#include "installer/install_constants.h"
#include "installer/install_reporter.h"
#include "support/app_process.h"
#include "support/helper_programs.h"
#include "support/loopback_server.h"
#include "support/probe_window.h"
#include "platform/input.h"
#include "platform/lock_file.h"
#include "support/x11_windows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

using testsupport::AppProcess;
using testsupport::AppSandbox;
using testsupport::LoopbackServer;
using testsupport::ProbeEvent;
using testsupport::ScriptedReply;

namespace {

constexpr int kF9 = 0x78;
const QString kProductKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Plenvo");

// A value as a fresh reader in another process finds it: "<REG_TYPE> <data>" or "missing".
QString storedValue(const AppSandbox &sandbox, const QString &name)
{
    QProcess p;
    p.setProcessEnvironment(sandbox.environment());
    p.start(AppProcess::programPath(QStringLiteral("registry_tool")),
        { QStringLiteral("get"), kProductKey, name });
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Waits, looking as fast as the X server answers, until the window is off the screen.
bool leftTheScreen(unsigned long window, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const std::optional<testsupport::X11Window> w = testsupport::windowInfo(window);
        if (!w || !w->viewable)
            return true;
        if (deadline.hasExpired())
            return false;
        ::usleep(200);
    }
}

} // namespace

class TestInstallerAppX11 : public QObject
{
    Q_OBJECT

private slots:
    void installedProgramStarts();
    void runScriptStartsTheInstalledProgram();
    void closingWhileWaitingInstallsNothing_data();
    void closingWhileWaitingInstallsNothing();
};

void TestInstallerAppX11::installedProgramStarts()
{
    AppSandbox sandbox;
    LoopbackServer server;
    QVERIFY(sandbox.isValid() && server.isListening());
    server.script(
        InstallReporter::startInstallPath(), ScriptedReply::json(R"({"code":107,"data":{"token":"tok-i"}})"));
    server.script(InstallReporter::installCompletePath(), ScriptedReply::json(R"({"code":200})"));
    server.script(InstallReporter::dataStatsPath(), ScriptedReply::json(R"({"code":200})"));
    server.script("/index.php/api/Index/bootRecord", ScriptedReply::json("{}"));
    server.script("/index.php/api/index/begin", ScriptedReply::json("{}"));
    server.script("/index.php/api/index/renew", ScriptedReply::json(R"({"code":200,"msg":"更新完成！"})"));
    server.script("/index.php/api/Login/wxCode", ScriptedReply::json(R"({"code":400})"));
    sandbox.setServerBase(server.baseUrl());
    // A system-wide install (as root) puts its launcher below the first data folder.
    sandbox.setEnv(QStringLiteral("XDG_DATA_DIRS"), sandbox.root() + QStringLiteral("/sysshare"));

    QProcessEnvironment silent = sandbox.environment();
    silent.remove(QStringLiteral("DISPLAY"));
    silent.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess install;
    install.setProcessEnvironment(silent);
    install.setProcessChannelMode(QProcess::MergedChannels);
    const QString target = sandbox.root() + QStringLiteral("/inst");
    install.start(AppProcess::programPath(QStringLiteral("Quorel")),
        { QStringLiteral("/S"), QStringLiteral("/d=") + target, QStringLiteral("/t=678") });
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
        install.readAll().constData());
    const QString program = target + QStringLiteral("/Plenvo/Plenvo");
    QVERIFY(QFileInfo(program).isExecutable());
    const QString deviceCode = storedValue(sandbox, QStringLiteral("deviceCode")).section(' ', 1);
    QVERIFY(!deviceCode.isEmpty());
    QCOMPARE(storedValue(sandbox, QStringLiteral("channelID")), QStringLiteral("REG_SZ 678"));

    AppProcess app(sandbox, program);
    QVERIFY(app.start());
    const auto window = app.waitForWindow(QStringLiteral("Tavrin鼠标连点器"));
    QVERIFY(window);
    QCOMPARE(window->geometry.size(), QSize(931, 580));
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(app.pid())).symLinkTarget(), program);
    // It draws nothing with OpenGL and loads no OpenGL driver.
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(app.pid()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(!mapped.contains("xcb-glx-integration") && !mapped.contains("libLLVM"));
    }

    // The start-up report names the device code and version the installer stored.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/index.php/api/Index/bootRecord").size(), 1, 30000);
    const QJsonObject boot
        = QJsonDocument::fromJson(server.requestsTo("/index.php/api/Index/bootRecord")[0].body).object();
    QCOMPARE(boot.value("deviceCode").toString(), deviceCode);
    QCOMPARE(boot.value("deviceAppVersion").toString(), QStringLiteral("1.6.9.4"));
    // The update check carries the device code and the token of the installer's 107 reply.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/index.php/api/index/renew").size(), 1, 30000);
    const QJsonObject renew
        = QJsonDocument::fromJson(server.requestsTo("/index.php/api/index/renew")[0].body).object();
    QCOMPARE(renew.value("device_code").toString(), deviceCode);
    QCOMPARE(renew.value("token").toString(), QStringLiteral("tok-i"));
    // The log-in's code request names the channel: agree to the disclaimer, click the avatar.
    const auto disclaimer = app.waitForWindowOfSize(QSize(440, 329));
    QVERIFY(disclaimer);
    testsupport::clickInWindow(*disclaimer, QPoint(344, 285));
    QVERIFY(testsupport::waitForViewable(disclaimer->id, false, 30000));
    testsupport::clickInWindow(*window, QPoint(662, 22));
    QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/index.php/api/Login/wxCode").size(), 1, 30000);
    const auto code = server.requestsTo("/index.php/api/Login/wxCode")[0];
    QCOMPARE(code.header("channelNo"), QByteArray("678"));
    QCOMPARE(code.header("Device-App-Version"), QByteArray("1.6.9.4"));
    // With its device code found, the program keeps its settings: the state file is written.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sandbox.stateFilePath()), 30000);
    QVERIFY(app.isRunning());
}

// scripts/run's last step: the build installed silently, then the installed program started
// with the script's arguments. It finds what the installer stored: its device code and version.
void TestInstallerAppX11::runScriptStartsTheInstalledProgram()
{
    AppSandbox sandbox;
    LoopbackServer server;
    QVERIFY(sandbox.isValid() && server.isListening());
    server.script("/index.php/api/Index/bootRecord", ScriptedReply::json("{}"));
    server.script("/index.php/api/index/renew", ScriptedReply::json(R"({"code":200,"msg":"更新完成！"})"));
    sandbox.setServerBase(server.baseUrl());
    QProcessEnvironment env = sandbox.environment();
    env.insert(QStringLiteral("PLENVO_BUILD_DIR"), QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    const QString place = sandbox.root() + QStringLiteral("/run");
    env.insert(QStringLiteral("PLENVO_RUN_ROOT"), place);
    const QString program = ::geteuid() == 0 ? place + QStringLiteral("/Plenvo/Plenvo")
                                             : sandbox.home() + QStringLiteral("/.local/opt/Plenvo/Plenvo");

    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(testsupport::sourceDir() + QStringLiteral("/scripts/install-and-start"), { QStringLiteral("Show") });
    QVERIFY(run.waitForStarted(10000));
    const auto window = testsupport::waitForWindow(QStringLiteral("Tavrin鼠标连点器"), run.processId(), 90000);
    QVERIFY2(window, run.readAll().constData());
    // The script became the installed program, given the script's argument.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(run.processId())).symLinkTarget(), program);
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(run.processId()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    QCOMPARE(cmdline.readAll().split('\0').value(1), QByteArray("Show"));
    QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/index.php/api/Index/bootRecord").size(), 1, 30000);
    const QJsonObject boot
        = QJsonDocument::fromJson(server.requestsTo("/index.php/api/Index/bootRecord")[0].body).object();
    QVERIFY(!boot.value("deviceCode").toString().isEmpty());
    QCOMPARE(boot.value("deviceAppVersion").toString(), QStringLiteral("1.6.9.4"));

    // A working program: agreed to, F9 starts clicking where the pointer is, F9 stops it.
    std::optional<testsupport::X11Window> disclaimer;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const testsupport::X11Window &w : testsupport::topLevelWindows())
                if (w.pid == run.processId() && w.viewable && w.geometry.size() == QSize(440, 329))
                    disclaimer = w;
            return disclaimer.has_value();
        }(),
        30000);
    testsupport::clickInWindow(*disclaimer, QPoint(344, 285));
    QVERIFY(testsupport::waitForViewable(disclaimer->id, false, 30000));
    testsupport::ProbeWindow probe(QRect(1200, 700, 400, 300));
    QVERIFY(probe.showAndWait());
    platform::input().moveTo(QPoint(1400, 850));
    QTest::qWait(250); // keys are acted on at most every 200 ms
    testsupport::tapKey(kF9);
    QVERIFY(probe.waitForCount(ProbeEvent::Release, 3, 30000));
    QTest::qWait(250);
    testsupport::tapKey(kF9);
    // Stopped: no click comes any more (while the run goes on, one comes every 100 ms).
    QVERIFY(probe.waitForQuiet(ProbeEvent::Press, 1000));
    probe.clear();
    QTest::qWait(500);
    QCOMPARE(probe.events(ProbeEvent::Press).size(), 0);
    run.kill();
    run.waitForFinished(5000);
}

// The window closed while it waits for another installation of the same user (this test holds
// its lock): the program ends, and installs nothing, whether the other lets go once it has ended
// or in the very moment of the close.
void TestInstallerAppX11::closingWhileWaitingInstallsNothing_data()
{
    QTest::addColumn<bool>("otherEndsAtTheClose");
    QTest::newRow("close button, the other ends later") << false;
    QTest::newRow("window manager's close as the other ends") << true;
}

void TestInstallerAppX11::closingWhileWaitingInstallsNothing()
{
    QFETCH(bool, otherEndsAtTheClose);
    AppSandbox sandbox;
    QVERIFY(sandbox.isValid());
    sandbox.setEnv(QStringLiteral("XDG_DATA_DIRS"), sandbox.root() + QStringLiteral("/sysshare"));
    const QString store
        = sandbox.registryRoot() + (::geteuid() == 0 ? QStringLiteral("/system") : QStringLiteral("/user"));
    QVERIFY(QDir().mkpath(store));
    platform::LockFile other(store + QStringLiteral("/install.lock"));
    QCOMPARE(other.lock(0), platform::LockFile::Result::Locked);

    const QString target = sandbox.root() + QStringLiteral("/inst");
    AppProcess quorel(sandbox, QStringLiteral("Quorel"), { QStringLiteral("/d=") + target });
    QVERIFY(quorel.start());
    const auto window = quorel.waitForWindow(installer::kProductName);
    QVERIFY(window);
    testsupport::clickInWindow(*window, QPoint(515, 415)); // 立即安装
    QTRY_VERIFY2_WITH_TIMEOUT(quorel.output().contains("waiting for another installation to end"),
        quorel.output().constData(), 20000);
    if (otherEndsAtTheClose) {
        // The window leaves the screen once the program has taken the close in (the close
        // button keeps it up until the program ends), and the other lets go right then: a few
        // milliseconds, well before the wait looks again whether it was called off.
        testsupport::askToClose(window->id);
        QVERIFY(leftTheScreen(window->id, 10000));
        other.unlock();
    } else {
        testsupport::clickInWindow(*window, QPoint(965, 25)); // the window's close button
    }
    QElapsedTimer sinceClose;
    sinceClose.start();

    // It ends within a second; the bound only tells that from a program waiting on.
    const bool ended = quorel.waitForExit(20000);
    qInfo("Quorel ran on %lld ms after its window was closed", static_cast<long long>(sinceClose.elapsed()));
    other.unlock();
    if (!ended)
        quorel.waitForExit(60000);
    QVERIFY2(!QFileInfo::exists(target), "installed after its window was closed");
    QCOMPARE(storedValue(sandbox, QStringLiteral("VersionID")), QStringLiteral("missing"));
    QVERIFY2(ended, "still running after its window was closed");
    QCOMPARE(quorel.exitCode(), 0);
    QVERIFY2(quorel.output().contains("stopped waiting for another installation: nothing installed"),
        quorel.output().constData());
}

QTEST_MAIN(TestInstallerAppX11)
#include "test_installer_app_x11.moc"
