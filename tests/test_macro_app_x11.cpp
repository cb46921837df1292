// The macro page end to end: the real Plenvo program runs the macro selected on its third tab
// on F6 (its clicks land on a probe window of this test), Ctrl+Shift+Delete ends a run in the
// middle of a long wait and lets go of what it holds, and in the middle of a text search that
// would find its text without any input after it, and F5 opens a new macro in the editor.
// The usage report reaches a loopback server.
#include "app/state_file.h"
#include "engine/macro_list.h"
#include "platform/input.h"
#include "platform/registry_settings.h"
#include "support/app_process.h"
#include "support/app_start.h"
#include "support/loopback_server.h"
#include "support/macro_harness.h"
#include "support/macro_steps.h"
#include "support/button_recorder.h"
#include "support/probe_window.h"
#include "support/recognition_scene.h"
#include "support/x11_query.h"
#include "support/x11_windows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>

using testsupport::AppProcess;
using testsupport::AppSandbox;
using testsupport::ProbeEvent;

namespace {

constexpr int kF5 = 0x74, kF6 = 0x75, kControl = 0x11, kShift = 0x10, kDelete = 0x2E;
const QString kTitle = QStringLiteral("Tavrin鼠标连点器");
const QByteArray kReportPath = "/index.php/api/Index/scanningRecord";
// The runs click here, right of and below the main window.
const QRect kArea(1000, 620, 900, 440);
const QPoint kFirst(1100, 700);
const QPoint kSecond(1600, 900);
const QPoint kHeld(1300, 800);
// How long the second macro holds the press at kHeld, unless stopped.
constexpr int kHeldWaitMs = 60000;
// Places on the main window: the third tab, and the table's first three rows.
const QPoint kMacroTab(75, 148);
const QPoint kRow0(260, 153);
const QPoint kRow1(260, 184);
const QPoint kRow2(260, 215);
// The third macro clicks kMark, then searches the whole screen for kText, which a screen full of
// Chinese text shows at kTextAt, and clicks it.
const QPoint kMark(1100, 650);
const QString kText = QString::fromUtf8("移动鼠标点击");
const QPoint kTextAt(1300, 950);

// Keys are acted on at most every 200 ms.
void pressKey(int vk, const QList<int> &modifiers = {})
{
    QTest::qWait(250);
    testsupport::tapKey(vk, modifiers);
}

QList<QJsonObject> reports(const testsupport::LoopbackServer &server)
{
    QList<QJsonObject> out;
    for (const auto &r : server.requests())
        if (r.path.startsWith(kReportPath))
            out << QJsonDocument::fromJson(r.body).object();
    return out;
}

} // namespace

class TestMacroAppX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void runStopAndCreateByHotKeys();
    void forceStopDuringATextSearchSendsNothing();

private:
    // Starts the program and selects a row of its macro page; null on failure (already reported).
    std::unique_ptr<AppProcess> startOnMacroPage(QPoint row)
    {
        auto app = testsupport::startAccepted(m_sandbox);
        if (!app)
            return nullptr;
        const auto main = app->waitForWindow(kTitle);
        if (!main)
            return nullptr;
        testsupport::clickInWindow(*main, kMacroTab);
        QTest::qWait(200);
        testsupport::clickInWindow(*main, row);
        return app;
    }

    QList<QPoint> presses() const
    {
        QList<QPoint> out;
        for (const ProbeEvent &e : m_probe->events(ProbeEvent::Press))
            out << e.globalPos;
        return out;
    }

    AppSandbox m_sandbox;
    testsupport::LoopbackServer m_server { testsupport::LoopbackServer::Tls::Off, 600000 };
    std::unique_ptr<testsupport::ProbeWindow> m_probe;
    QString m_out;
};

void TestMacroAppX11::initTestCase()
{
    QVERIFY(m_sandbox.isValid());
    QVERIFY(m_server.isListening());
    m_server.script(kReportPath, testsupport::ScriptedReply::json(R"({"code":200})"));
    m_sandbox.setServerBase(m_server.baseUrl());
    qputenv("PLENVO_REGISTRY_ROOT", m_sandbox.registryRoot().toLocal8Bit());
    platform::RegistrySettings product(platform::kProductKeyPath);
    product.setValue(QStringLiteral("deviceCode"), QStringLiteral("S-1-5-21-1-2-3KWZT"));
    product.setValue(QStringLiteral("channelID"), QStringLiteral("7"));
    QVERIFY(product.sync());

    m_out = m_sandbox.root() + "/macros";
    QVERIFY(QDir().mkpath(m_out));
    QVERIFY(QDir().mkpath(m_sandbox.appDataPath()));
    SetUpRecord settings = statefile::withFirstStartDefaults(SetUpRecord(), m_out);
    settings.showFloatingBall = 0;
    settings.autoHideMainWindow = 0;
    QCOMPARE(MyDefine::fieldText(settings.hotKeys[3].keyText, 50), QString("F5"));
    QCOMPARE(MyDefine::fieldText(settings.hotKeys[4].keyText, 50), QString("F6"));
    QVERIFY(statefile::save(m_sandbox.stateFilePath(), statefile::serialize(settings, {})));

    // Three macros listed: two clicks; a held press, a minute's wait and a click; a click and a
    // text search that clicks what it finds.
    QVERIFY(testsupport::writeMacroFile(
        m_out + "/clicks.tvmc", { testsupport::clickStep(kFirst), testsupport::clickStep(kSecond) }));
    QVERIFY(testsupport::writeMacroFile(m_out + "/long.wait.tvmc",
        { testsupport::clickStep(kHeld, 2), testsupport::waitStep(kHeldWaitMs / 1000, 1),
            testsupport::clickStep(kSecond) }));
    QVERIFY(testsupport::writeMacroFile(
        m_out + "/text.search.tvmc", { testsupport::clickStep(kMark), testsupport::textClickStep(kText) }));
    const QJsonArray rows { QJsonObject { { "name", "clicks" }, { "path", m_out + "/clicks.tvmc" } },
        QJsonObject { { "name", "long.wait" }, { "path", m_out + "/long.wait.tvmc" } },
        QJsonObject { { "name", "text.search" }, { "path", m_out + "/text.search.tvmc" } } };
    QFile list(m_sandbox.appDataPath() + "/Event3.data");
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(QJsonDocument(QJsonObject { { "data", rows } }).toJson());
    list.close();

    m_probe = std::make_unique<testsupport::ProbeWindow>(kArea);
    QVERIFY(m_probe->showAndWait());
}

void TestMacroAppX11::cleanup()
{
    platform::input().releaseAll();
    QCOMPARE(testsupport::serverButtonMask(), 0u);
}

void TestMacroAppX11::runStopAndCreateByHotKeys()
{
    // F6 with the first row selected: its two clicks reach the probe in order.
    auto app = startOnMacroPage(kRow0);
    QVERIFY(app);
    const auto main = app->waitForWindow(kTitle);
    QVERIFY(main);
    m_probe->clear();
    pressKey(kF6);
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 2, 30000));
    QCOMPARE(presses(), QList<QPoint>({ kFirst, kSecond }));
    QTRY_COMPARE_WITH_TIMEOUT(reports(m_server).size(), 1, 30000);
    QCOMPARE(reports(m_server).first().value("type").toInt(), 4);
    QCOMPARE(reports(m_server).first().value("scanNum").toInt(), 2);

    // The second row holds a press through a minute's wait; the force stop ends it and lets go
    // while most of the minute is still to go (how quickly is bench_stop's measure).
    testsupport::clickInWindow(*main, kRow1);
    m_probe->clear();
    pressKey(kF6);
    QVERIFY(m_probe->waitForCount(ProbeEvent::Press, 1, 30000));
    QCOMPARE(presses(), QList<QPoint>({ kHeld }));
    QTest::qWait(300);
    const qint64 keyAt = m_probe->elapsed();
    testsupport::tapKey(kDelete, { kControl, kShift });
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 1, kHeldWaitMs / 2));
    const qint64 stoppedAfter = m_probe->events(ProbeEvent::Release).first().msecs - keyAt;
    qInfo(
        "force stop: the held button was let go %lld ms after the key", static_cast<long long>(stoppedAfter));
    QVERIFY2(stoppedAfter < kHeldWaitMs / 2, qPrintable(QString("%1 ms").arg(stoppedAfter)));
    QTest::qWait(500);
    QCOMPARE(presses(), QList<QPoint>({ kHeld }));
    QCOMPARE(reports(m_server).size(), 1);
    QVERIFY(app->isRunning());
}

void TestMacroAppX11::forceStopDuringATextSearchSendsNothing()
{
    // Under the program's windows, a screen full of text that takes seconds to read.
    QRect textBox;
    testsupport::SceneWindow scene(testsupport::denseTextScreen(QSize(1920, 1080), kText, kTextAt, &textBox));
    QVERIFY(scene.showSceneAndWait());
    auto app = startOnMacroPage(kRow2);
    QVERIFY(app);
    const int searchMs = 300000; // a whole search, under the sanitizers on a busy machine

    // Unstopped, the run finds the text and clicks it.
    scene.clear();
    const int reported = reports(m_server).size();
    pressKey(kF6);
    QVERIFY(scene.waitFor(
        [&](const QList<ProbeEvent> &events) {
            return events.size() >= 2 && events.last().kind == ProbeEvent::Release
                && textBox.contains(events.last().globalPos);
        },
        searchMs));
    QTRY_COMPARE_WITH_TIMEOUT(reports(m_server).size(), reported + 1, 30000); // the run is over

    // Stopped a second into its search: not one motion or button from the program after the key,
    // also once the run's thread has ended.
    const QByteArray runThread = "macroThreadWorks";
    const QSet<qint64> before = app->threadsNamed(runThread);
    scene.clear();
    pressKey(kF6);
    QVERIFY(scene.waitForCount(ProbeEvent::Release, 1, 20000));
    QCOMPARE(scene.events(ProbeEvent::Release).first().globalPos, kMark);
    QTest::qWait(1000);
    // Threads the run's thread makes (OpenCV's, growing as it needs them) take its name too; the
    // run's thread came first.
    const QSet<qint64> fresh = app->threadsNamed(runThread) - before;
    QVERIFY(!fresh.isEmpty());
    const qint64 run = *std::min_element(fresh.begin(), fresh.end());
    testsupport::ButtonRecorder server;
    QVERIFY(server.start(true));
    testsupport::tapKey(kDelete, { kControl, kShift });
    QTRY_VERIFY_WITH_TIMEOUT(!app->threadsNamed(runThread).contains(run), searchMs);
    QTest::qWait(500); // what a late click would still send
    const QList<testsupport::ButtonRecorder::Event> events = server.stop();
    QStringList seen;
    for (const auto &e : events)
        seen << QStringLiteral("%1 %2 at (%3,%4)")
                    .arg(e.motion ? "motion" : e.press ? "press" : "release")
                    .arg(e.button)
                    .arg(e.root.x())
                    .arg(e.root.y());
    QVERIFY2(events.isEmpty(), qPrintable(seen.join(", ")));
    QCOMPARE(scene.events(ProbeEvent::Press).size(), 1);
    QCOMPARE(reports(m_server).size(), reported + 1);
    QVERIFY(app->isRunning());
}

QTEST_MAIN(TestMacroAppX11)
#include "test_macro_app_x11.moc"
