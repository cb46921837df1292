// The scheduler end to end: the real Plenvo program finds a task in its state file, plays the
// task's recording when its time comes (the clicks reach a window of this test), marks it done,
// and leaves the task list byte for byte as it was, across a restart.
#include "app/state_file.h"
#include "app/task_schedule.h"
#include "platform/input.h"
#include "platform/registry_settings.h"
#include "recorder/recording_list.h"
#include "support/app_process.h"
#include "support/loopback_server.h"
#include "support/probe_window.h"
#include "support/recording_files.h"
#include "support/x11_windows.h"

#include <QtTest>

using testsupport::AppProcess;
using testsupport::AppSandbox;
using testsupport::mouseEvent;
using testsupport::ProbeEvent;
using testsupport::ProbeWindow;
using testsupport::X11Window;

namespace {

const QString kTitle = QStringLiteral("Tavrin鼠标连点器");
const QRect kArea(1000, 600, 900, 460);
// From the start of the program to the task's time: the program is up well before, also when
// a sanitized build starts it on a busy machine.
constexpr int kLeadSecs = 12;

RecordingFileEntry task(int id, const QString &path, const QDateTime &start, int mode)
{
    RecordingFileEntry e;
    e.id = std::uint8_t(id);
    MyDefine::setFieldText(e.name, sizeof e.name, QFileInfo(path).fileName());
    MyDefine::setFieldText(e.path, sizeof e.path, path);
    e.triggerSecs = schedule::triggerSecsOf(start);
    e.repeatMode = mode;
    return e;
}

int pressesAt(const ProbeWindow &probe, QPoint p)
{
    // A second press at one place soon after the first reaches the probe as a double click.
    int n = 0;
    for (const ProbeEvent &e : probe.events())
        n += (e.kind == ProbeEvent::Press || e.kind == ProbeEvent::DoubleClick) && e.globalPos == p;
    return n;
}

// Clicks at a point of a window and waits for the window that click opens to be painted.
std::optional<X11Window> openByClick(AppProcess &app, const X11Window &from, QPoint at, const QString &title)
{
    testsupport::clickInWindow(from, at);
    std::optional<X11Window> opened = app.waitForWindow(title, 5000);
    if (opened)
        QTest::qWait(300);
    return opened;
}

const QPoint kTasksEntry(35, 480); // in the main window
const QPoint kCreateButton(744, 83); // in the scheduler

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSchedulerAppX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void scheduledRecordingPlays();
    void playbackKeyEndsTheRunForceStopDoesNot();
    void autoClickerIsStoppedForTheRun();
    void createdTaskOutlivesAKill();

private:
    SetUpRecord programSettings() const;
    std::unique_ptr<AppProcess> start();
    // Closes the main window by its close button: the program saves and ends.
    bool closeProgram(AppProcess &app);

    AppSandbox m_sandbox;
    testsupport::LoopbackServer m_server;
    std::unique_ptr<ProbeWindow> m_probe;
};

void TestSchedulerAppX11::initTestCase()
{
    QVERIFY(m_sandbox.isValid());
    qputenv("PLENVO_REGISTRY_ROOT", m_sandbox.registryRoot().toLocal8Bit());
    platform::RegistrySettings product(platform::kProductKeyPath);
    product.setValue(QStringLiteral("deviceCode"), QStringLiteral("S-1-5-21-1-2-3KWZT"));
    QVERIFY(product.sync());
    QVERIFY(m_server.isListening());
    m_sandbox.setServerBase(m_server.baseUrl());
    QVERIFY(QDir().mkpath(m_sandbox.appDataPath()));
    m_probe = std::make_unique<ProbeWindow>(kArea);
    QVERIFY(m_probe->showAndWait());
}

void TestSchedulerAppX11::cleanup()
{
    platform::input().releaseAll();
}

SetUpRecord TestSchedulerAppX11::programSettings() const
{
    SetUpRecord settings = statefile::withFirstStartDefaults(SetUpRecord(), m_sandbox.appDataPath() + "/out");
    settings.closeToTray = 0; // closing ends the program
    settings.autoHideMainWindow = 0;
    settings.fixedDelayMs = 10;
    return settings;
}

std::unique_ptr<AppProcess> TestSchedulerAppX11::start()
{
    auto app = std::make_unique<AppProcess>(m_sandbox);
    if (!app->start() || !app->waitForWindow(kTitle))
        return nullptr;
    return testsupport::agreeToDisclaimer(*app) ? std::move(app) : nullptr;
}

bool TestSchedulerAppX11::closeProgram(AppProcess &app)
{
    const std::optional<X11Window> main = app.waitForWindow(kTitle);
    if (!main)
        return false;
    testsupport::clickInWindow(*main, QPoint(884 + 14, 8 + 14));
    return app.waitForExit(10000) && app.exitCode() == 0;
}

void TestSchedulerAppX11::scheduledRecordingPlays()
{
    // A left click and a right click in the probe, 150 ms apart.
    const QString folder = m_sandbox.appDataPath() + QStringLiteral("/录制");
    QVERIFY(QDir().mkpath(folder));
    const QString recording = folder + QStringLiteral("/早上");
    const QPoint a = kArea.topLeft() + QPoint(100, 100), b = kArea.topLeft() + QPoint(400, 200);
    QVERIFY(testsupport::writeRecording(recording + ".tvmr",
        { mouseEvent(MoveEvent, 0, a.x(), a.y()), mouseEvent(LeftDownEvent, 10, a.x(), a.y()),
            mouseEvent(LeftUpEvent, 30, a.x(), a.y()), mouseEvent(MoveEvent, 150, b.x(), b.y()),
            mouseEvent(RightDownEvent, 10, b.x(), b.y()), mouseEvent(RightUpEvent, 30, b.x(), b.y()) }));

    // The recording page lists it too: the task dialog offers it.
    const QList<RecordingRow> rows = { { QStringLiteral("早上"), folder, 1 } };
    QVERIFY(recordinglist::save(m_sandbox.appDataPath() + "/Event2.tvmr",
        recordinglist::toBytes(recordinglist::entriesFromRows(rows)), nullptr));

    const SetUpRecord settings = programSettings();
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime due = now.addSecs(kLeadSecs).addMSecs(-now.time().msec());
    QList<RecordingFileEntry> tasks = { task(0, recording, due.addDays(-1), 1), task(1, recording, due, 1),
        task(2, recording, due.addDays(1), 2) };
    tasks[2].pad0[0] = 0x33; // bytes the program does not use travel unchanged
    const QByteArray stored = statefile::serialize(settings, tasks);
    QVERIFY(statefile::save(m_sandbox.stateFilePath(), stored));

    auto app = start();
    QVERIFY(app);
    QVERIFY2(QDateTime::currentDateTime() < due, "the program took longer to start than the task's lead");
    m_probe->clear();
    // The task's time on the probe's clock.
    const qint64 dueOnProbe = m_probe->elapsed() + QDateTime::currentDateTime().msecsTo(due);
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 2, 30000));
    const QList<ProbeEvent> presses = m_probe->events(ProbeEvent::Press);
    // At its time: not before, and not a timer's round (10 s) later.
    QVERIFY2(presses.value(0).msecs >= dueOnProbe,
        qPrintable(QString::number(presses.value(0).msecs - dueOnProbe)));
    QVERIFY2(presses.value(0).msecs < dueOnProbe + 5000,
        qPrintable(QString::number(presses.value(0).msecs - dueOnProbe)));
    QCOMPARE(presses.size(), 2);
    QCOMPARE(presses[0].button, Qt::LeftButton);
    QCOMPARE(presses[0].globalPos, a);
    QCOMPARE(presses[1].button, Qt::RightButton);
    QCOMPARE(presses[1].globalPos, b);
    QTRY_VERIFY_WITH_TIMEOUT(app->output().contains("定时任务 1 已执行"), 30000);

    // The table, looked at.
    if (!qEnvironmentVariableIsEmpty("PLENVO_SHOTS")) {
        const std::optional<X11Window> main = app->waitForWindow(kTitle);
        QVERIFY(main);
        const std::optional<X11Window> tasksWindow
            = openByClick(*app, *main, kTasksEntry, QStringLiteral("定时任务"));
        QVERIFY(tasksWindow);
        testsupport::grabWindow(*tasksWindow).save(qEnvironmentVariable("PLENVO_SHOTS") + "/scheduler.png");
        const std::optional<X11Window> dialog
            = openByClick(*app, *tasksWindow, kCreateButton, QStringLiteral("添加定时任务"));
        QVERIFY(dialog);
        testsupport::grabWindow(*dialog).save(qEnvironmentVariable("PLENVO_SHOTS") + "/task_dialog.png");
        testsupport::clickInWindow(*dialog, QPoint(10 + 560 - 30 - 92 - 10 - 46, 10 + 385 - 26));
        QVERIFY(testsupport::waitForViewable(dialog->id, false, 3000));
        testsupport::clickInWindow(*tasksWindow, QPoint(818, 23));
        QVERIFY(testsupport::waitForViewable(tasksWindow->id, false, 3000));
    }

    QVERIFY(closeProgram(*app));
    QCOMPARE(readFile(m_sandbox.stateFilePath()).mid(564), stored.mid(564));

    // After a restart the played once task stays in the list (now "无效") and nothing plays.
    m_probe->clear();
    app = start();
    QVERIFY(app);
    QTest::qWait(1000);
    QVERIFY(m_probe->events(ProbeEvent::Press).isEmpty());
    QVERIFY(closeProgram(*app));
    QCOMPARE(readFile(m_sandbox.stateFilePath()).mid(564), stored.mid(564));
    QCOMPARE(readFile(m_sandbox.stateFilePath()), stored);
}

// Two tasks due together: F11 ends the first as if it had finished and the second follows;
// Ctrl+Shift+Delete frees the lock but lets the second play to its end.
void TestSchedulerAppX11::playbackKeyEndsTheRunForceStopDoesNot()
{
    constexpr int kF11 = 0x7A, kControl = 0x11, kShift = 0x10, kDelete = 0x2E;
    const QString recording = m_sandbox.appDataPath() + QStringLiteral("/两下");
    const QPoint a = kArea.topLeft() + QPoint(150, 150), b = kArea.topLeft() + QPoint(600, 300);
    QVERIFY(testsupport::writeRecording(recording + ".tvmr",
        { mouseEvent(MoveEvent, 0, a.x(), a.y()), mouseEvent(LeftDownEvent, 10, a.x(), a.y()),
            mouseEvent(LeftUpEvent, 30, a.x(), a.y()), mouseEvent(MoveEvent, 5000, b.x(), b.y()),
            mouseEvent(LeftDownEvent, 10, b.x(), b.y()), mouseEvent(LeftUpEvent, 30, b.x(), b.y()) }));
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime due = now.addSecs(kLeadSecs).addMSecs(-now.time().msec());
    QVERIFY(statefile::save(m_sandbox.stateFilePath(),
        statefile::serialize(programSettings(), { task(0, recording, due, 1), task(1, recording, due, 1) })));

    auto app = start();
    QVERIFY(app);
    m_probe->clear();
    QTRY_COMPARE_WITH_TIMEOUT(pressesAt(*m_probe, a), 1, 30000);
    QTest::qWait(250); // keys are acted on at most every 200 ms
    testsupport::tapKey(kF11);
    QTRY_COMPARE_WITH_TIMEOUT(pressesAt(*m_probe, a), 2, 30000); // the second task
    QCOMPARE(pressesAt(*m_probe, b), 0);
    // Both are due in one second: either may go first.
    QTRY_VERIFY_WITH_TIMEOUT(app->output().contains("已执行"), 30000);
    QTest::qWait(250);
    testsupport::tapKey(kDelete, { kControl, kShift });
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 3, 30000));
    QCOMPARE(pressesAt(*m_probe, b), 1);
    QTRY_VERIFY_WITH_TIMEOUT(app->output().contains("定时任务 0 已执行"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(app->output().contains("定时任务 1 已执行"), 30000);
    QVERIFY(closeProgram(*app));
}

// A task due while the auto-clicker runs: the clicker is asked to stop and the recording plays
// alone; afterwards nothing clicks.
void TestSchedulerAppX11::autoClickerIsStoppedForTheRun()
{
    constexpr int kF9 = 0x78;
    const QString recording = m_sandbox.appDataPath() + QStringLiteral("/一下");
    const QPoint a = kArea.topLeft() + QPoint(700, 350), clicker = kArea.topLeft() + QPoint(200, 300);
    QVERIFY(testsupport::writeRecording(recording + ".tvmr",
        { mouseEvent(MoveEvent, 300, a.x(), a.y()), mouseEvent(LeftDownEvent, 10, a.x(), a.y()),
            mouseEvent(LeftUpEvent, 30, a.x(), a.y()) }));
    SetUpRecord settings = programSettings();
    settings.clickCountdownS = 0;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime due = now.addSecs(kLeadSecs).addMSecs(-now.time().msec());
    QVERIFY(statefile::save(
        m_sandbox.stateFilePath(), statefile::serialize(settings, { task(0, recording, due, 1) })));

    auto app = start();
    QVERIFY(app);
    m_probe->clear();
    platform::input().moveTo(clicker);
    QTest::qWait(250);
    testsupport::tapKey(kF9); // the default form: a click every 100 ms where the cursor is
    QTRY_VERIFY_WITH_TIMEOUT(pressesAt(*m_probe, clicker) >= 3, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(pressesAt(*m_probe, a), 1, 30000);
    const int clicks = m_probe->events(ProbeEvent::Press).size();
    QTest::qWait(1000);
    QCOMPARE(m_probe->events(ProbeEvent::Press).size(), clicks);
    QTRY_VERIFY_WITH_TIMEOUT(app->output().contains("定时任务 0 已执行"), 30000);
    QVERIFY(closeProgram(*app));
}

// A task made in the dialog is in the state file at once: a program that ends without being
// closed (a logout, a kill) keeps it.
void TestSchedulerAppX11::createdTaskOutlivesAKill()
{
    const QString folder = m_sandbox.appDataPath() + QStringLiteral("/录制");
    QVERIFY(QDir().mkpath(folder));
    const QString recording = folder + QStringLiteral("/晚上");
    const QPoint p = kArea.topLeft() + QPoint(50, 50);
    QVERIFY(testsupport::writeRecording(recording + ".tvmr", { mouseEvent(MoveEvent, 0, p.x(), p.y()) }));
    const QList<RecordingRow> rows = { { QStringLiteral("晚上"), folder, 1 } };
    QVERIFY(recordinglist::save(m_sandbox.appDataPath() + "/Event2.tvmr",
        recordinglist::toBytes(recordinglist::entriesFromRows(rows)), nullptr));
    QVERIFY(statefile::save(m_sandbox.stateFilePath(), statefile::serialize(programSettings(), {})));

    auto app = start();
    QVERIFY(app);
    const std::optional<X11Window> main = app->waitForWindow(kTitle);
    QVERIFY(main);
    const std::optional<X11Window> tasksWindow = openByClick(*app, *main, kTasksEntry, QStringLiteral("定时任务"));
    QVERIFY(tasksWindow);
    const std::optional<X11Window> dialog
        = openByClick(*app, *tasksWindow, kCreateButton, QStringLiteral("添加定时任务"));
    QVERIFY(dialog);
    testsupport::clickInWindow(*dialog, QPoint(10 + 560 - 30 - 46, 10 + 385 - 26)); // 确定
    QVERIFY(testsupport::waitForViewable(dialog->id, false, 3000));

    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_sandbox.stateFilePath()).size(), 564 + 320, 30000);
    app->kill();
    const std::optional<statefile::Contents> saved = statefile::parse(readFile(m_sandbox.stateFilePath()));
    QVERIFY(saved);
    QCOMPARE(saved->tasks.size(), 1);
    QCOMPARE(saved->tasks[0].pathText(), recording);
}

QTEST_MAIN(TestSchedulerAppX11)
#include "test_scheduler_app_x11.moc"
