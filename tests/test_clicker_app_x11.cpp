// The auto-clicker end to end: the real Plenvo program on the X server, driven from outside
// with XTest keys and clicks like a user, its clicks observed by a window of this test.
#include "app/state_file.h"
#include "platform/input.h"
#include "platform/registry_settings.h"
#include "support/app_process.h"
#include "support/loopback_server.h"
#include "support/probe_window.h"
#include "support/x11_query.h"
#include "support/x11_windows.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <X11/keysym.h>

using testsupport::AppProcess;
using testsupport::AppSandbox;
using testsupport::ProbeEvent;
using testsupport::ProbeWindow;
using testsupport::X11Window;

namespace {

constexpr int kF9 = 0x78, kControl = 0x11, kShift = 0x10, kDelete = 0x2E;
constexpr int kDown = 0x28, kUp = 0x26, kReturn = 0x0D, kTab = 0x09;
const QString kTitle = QStringLiteral("Tavrin鼠标连点器");
// How long the program, sanitized on a busy machine, may take to act; nothing that comes in
// time waits for it.
constexpr int kWaitMs = 30000;
// Clicks have stopped once none came for this long: a run clicks every 100 ms.
constexpr int kQuietMs = 1000;

QList<ProbeEvent> presses(const ProbeWindow &probe)
{
    QList<ProbeEvent> out;
    for (const ProbeEvent &e : probe.events())
        if (e.kind == ProbeEvent::Press || e.kind == ProbeEvent::DoubleClick)
            out << e;
    return out;
}

// Keys are acted on at most every 200 ms.
void pressKey(int vk, const QList<int> &modifiers = {})
{
    QTest::qWait(250);
    testsupport::tapKey(vk, modifiers);
}

} // namespace

class TestClickerAppX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void clicksUntilStopped();
    void countLimit();
    void holdingForceStopEndsTheProgram();

private:
    // Starts Plenvo and, unless told otherwise, agrees to the disclaimer.
    std::unique_ptr<AppProcess> start(bool agree = true);
    bool agree(AppProcess &app);
    // Where the auto-click page's white panel starts in the main window.
    QPoint panelOrigin(const X11Window &window);
    void clickPanel(const X11Window &window, QPoint panelPos);

    // The usage reports that reached the statistics server.
    QList<QJsonObject> reports() const;

    AppSandbox m_sandbox;
    testsupport::LoopbackServer m_server;
    std::unique_ptr<ProbeWindow> m_probe;
};

void TestClickerAppX11::initTestCase()
{
    QVERIFY(m_sandbox.isValid());
    // The installer's registry values: with a device code the program reads its state file.
    qputenv("PLENVO_REGISTRY_ROOT", m_sandbox.registryRoot().toLocal8Bit());
    platform::RegistrySettings product(platform::kProductKeyPath);
    product.setValue(QStringLiteral("deviceCode"), QStringLiteral("S-1-5-21-1-2-3KWZT"));
    product.setValue(QStringLiteral("channelID"), QStringLiteral("77"));
    QVERIFY(product.sync());
    QVERIFY(m_server.isListening());
    m_sandbox.setServerBase(m_server.baseUrl());
    m_server.script("/index.php/api/Index/scanningRecord", testsupport::ScriptedReply::json("{}"));

    SetUpRecord settings = statefile::withFirstStartDefaults(SetUpRecord(), m_sandbox.appDataPath() + "/out");
    settings.clickCountdownS = 0;
    settings.showFloatingBall = 0;
    settings.autoHideMainWindow = 0;
    QDir().mkpath(m_sandbox.appDataPath());
    QVERIFY(statefile::save(m_sandbox.stateFilePath(), statefile::serialize(settings, {})));

    // Right of and below the main window, away from the disclaimer's place.
    m_probe = std::make_unique<ProbeWindow>(QRect(1000, 600, 900, 460));
    QVERIFY(m_probe->showAndWait());
}

void TestClickerAppX11::cleanup()
{
    platform::input().releaseAll();
}

std::unique_ptr<AppProcess> TestClickerAppX11::start(bool agreeToDisclaimer)
{
    auto app = std::make_unique<AppProcess>(m_sandbox);
    if (!app->start() || !app->waitForWindow(kTitle))
        return nullptr;
    if (agreeToDisclaimer && !agree(*app))
        return nullptr;
    return app;
}

bool TestClickerAppX11::agree(AppProcess &app)
{
    return testsupport::agreeToDisclaimer(app);
}

QPoint TestClickerAppX11::panelOrigin(const X11Window &window)
{
    const QImage shot = testsupport::grabWindow(window);
    int x = 100;
    while (x < shot.width() && shot.pixel(x, 300) != qRgb(255, 255, 255))
        ++x;
    int y = 40;
    while (y < shot.height() && shot.pixel(x + 300, y) != qRgb(255, 255, 255))
        ++y;
    return QPoint(x, y);
}

QList<QJsonObject> TestClickerAppX11::reports() const
{
    QList<QJsonObject> out;
    for (const auto &r : m_server.requestsTo("/index.php/api/Index/scanningRecord"))
        out << QJsonDocument::fromJson(r.body).object();
    return out;
}

void TestClickerAppX11::clickPanel(const X11Window &window, QPoint panelPos)
{
    testsupport::clickInWindow(window, panelOrigin(window) + panelPos);
    QTest::qWait(150);
}

void TestClickerAppX11::clicksUntilStopped()
{
    auto app = start(false);
    QVERIFY(app);
    m_probe->clear();
    const QPoint point(1300, 700);
    platform::input().moveTo(point);

    // Before "同意" no key does anything.
    pressKey(kF9);
    QTest::qWait(500);
    QVERIFY(presses(*m_probe).isEmpty());

    QVERIFY(agree(*app));
    platform::input().moveTo(point);
    pressKey(kF9);
    // The default form: left button, single clicks every 100 ms wherever the cursor is.
    QTRY_VERIFY_WITH_TIMEOUT(presses(*m_probe).size() >= 5, kWaitMs);
    m_server.clearLog();
    pressKey(kF9);
    // A run stopped by its key is reported: kind 1, count 0.
    QTRY_COMPARE_WITH_TIMEOUT(reports().size(), 1, kWaitMs);
    QCOMPARE(reports()[0].value("type").toInt(), 1);
    QCOMPARE(reports()[0].value("scanNum").toInt(), 0);
    // And it clicks no more (a running one clicks every 100 ms).
    QVERIFY(m_probe->waitForQuiet(ProbeEvent::Press, kQuietMs));
    const int stoppedAt = presses(*m_probe).size();
    QTest::qWait(500);
    QCOMPARE(presses(*m_probe).size(), stoppedAt);
    for (const ProbeEvent &e : presses(*m_probe)) {
        QCOMPARE(e.button, Qt::LeftButton);
        QCOMPARE(e.globalPos, point);
    }

    // Ctrl+Shift+Delete ends a run (how quickly: bench_stop) and leaves nothing held.
    pressKey(kF9);
    QTRY_VERIFY_WITH_TIMEOUT(presses(*m_probe).size() > stoppedAt + 2, kWaitMs);
    QTest::qWait(250);
    testsupport::tapKey(kDelete, { kControl, kShift });
    QVERIFY(m_probe->waitForQuiet(ProbeEvent::Press, kQuietMs));
    const int forcedAt = presses(*m_probe).size();
    QTest::qWait(600);
    QCOMPARE(presses(*m_probe).size(), forcedAt);
    QCOMPARE(testsupport::serverButtonMask(), 0u);
    QVERIFY(!testsupport::serverKeyDown(XK_Delete));
    QVERIFY(app->isRunning());
    // A forced stop sends no report.
    QCOMPARE(reports().size(), 1);
}

void TestClickerAppX11::countLimit()
{
    auto app = start();
    QVERIFY(app);
    const auto window = app->waitForWindow(kTitle);
    QVERIFY(window);
    // Right button, double click, stop after a count of 3.
    clickPanel(*window, QPoint(280, 30));
    clickPanel(*window, QPoint(240, 90));
    clickPanel(*window, QPoint(340, 285));
    pressKey(kDown);
    pressKey(kReturn);
    pressKey(kTab); // into the count, all of it selected
    testsupport::tapKey('3');
    pressKey(kTab);

    const QPoint point(1500, 800);
    platform::input().moveTo(point);
    m_probe->clear();
    m_server.clearLog();
    pressKey(kF9);
    QTRY_VERIFY_WITH_TIMEOUT(presses(*m_probe).size() >= 6, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_probe->events(ProbeEvent::Release).size() >= 6, kWaitMs);
    QTest::qWait(600);
    const QList<ProbeEvent> pressed = presses(*m_probe);
    QCOMPARE(pressed.size(), 6); // three double clicks
    for (const ProbeEvent &e : pressed) {
        QCOMPARE(e.button, Qt::RightButton);
        QCOMPARE(e.globalPos, point);
    }
    QCOMPARE(m_probe->events(ProbeEvent::Release).size(), 6);
    // A run that reached its limit is reported too.
    QTRY_VERIFY_WITH_TIMEOUT(!reports().isEmpty(), kWaitMs);
    QCOMPARE(reports().last().value("type").toInt(), 1);

    // A count of 0 ends the run at its first tick without a click; the run ended by itself,
    // so the next F9 starts a new one.
    clickPanel(*window, QPoint(340, 285));
    pressKey(kUp);
    pressKey(kDown);
    pressKey(kReturn);
    pressKey(kTab);
    testsupport::tapKey('0');
    pressKey(kTab);
    platform::input().moveTo(point);
    m_probe->clear();
    pressKey(kF9);
    QTest::qWait(800);
    QVERIFY(presses(*m_probe).isEmpty());
    QCOMPARE(testsupport::serverButtonMask(), 0u);

    // That run is over: with a count of 1 the next F9 clicks once more (a double click).
    clickPanel(*window, QPoint(340, 285));
    pressKey(kUp);
    pressKey(kDown);
    pressKey(kReturn);
    pressKey(kTab);
    testsupport::tapKey('1');
    pressKey(kTab);
    platform::input().moveTo(point);
    pressKey(kF9);
    QTRY_COMPARE_WITH_TIMEOUT(presses(*m_probe).size(), 2, kWaitMs);
    QTest::qWait(500);
    QCOMPARE(presses(*m_probe).size(), 2);
}

void TestClickerAppX11::holdingForceStopEndsTheProgram()
{
    auto app = start();
    QVERIFY(app);
    platform::input().moveTo(QPoint(1200, 900));
    m_probe->clear();
    pressKey(kF9);
    QTRY_VERIFY_WITH_TIMEOUT(!presses(*m_probe).isEmpty(), kWaitMs);

    // Held: the X server repeats the key every 40 ms after 660 ms; the 101st quick repeat ends
    // the program with 1, after letting go of everything it held.
    platform::input().keyDown(kControl);
    platform::input().keyDown(kShift);
    platform::input().keyDown(kDelete);
    const bool ended = app->waitForExit(kWaitMs);
    platform::input().releaseAll();
    QVERIFY(ended);
    QCOMPARE(app->exitCode(), 1);
    QCOMPARE(testsupport::serverButtonMask(), 0u);
}

QTEST_MAIN(TestClickerAppX11)
#include "test_clicker_app_x11.moc"
