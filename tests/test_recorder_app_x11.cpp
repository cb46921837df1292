// Mouse recording end to end: the real Plenvo program records a scripted mouse session
// between two F10 presses and plays it back on F11, while a listener of this test watches the
// X server's input on its own connection. The usage reports reach a loopback server. The
// program ended by a signal or killed while it records keeps what it recorded.
#include "app/state_file.h"
#include "engine/recording_reader.h"
#include "platform/input.h"
#include "platform/registry_settings.h"
#include "platform/x11_mouse_hook.h"
#include "recorder/choice_dialog.h"
#include "recorder/partial_recordings.h"
#include "support/app_process.h"
#include "support/loopback_server.h"
#include "support/probe_window.h"
#include "support/x11_query.h"
#include "support/x11_windows.h"
#include "widgets/gui_setup.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <ctime>

using platform::MouseButton;
using platform::MouseHookEvent;
using testsupport::AppProcess;
using testsupport::AppSandbox;

namespace {

constexpr int kF10 = 0x79, kF11 = 0x7A, kControl = 0x11, kShift = 0x10, kDelete = 0x2E;
const QString kTitle = QStringLiteral("Tavrin鼠标连点器");
const QByteArray kReportPath = "/index.php/api/Index/scanningRecord";
constexpr int kSessionEvents = 2000;
constexpr int kGapMs = 10;
// The session stays in the probe's area, right of and below the main window.
const QRect kArea(1000, 600, 900, 460);

// Keys are acted on at most every 200 ms.
void pressKey(int vk, const QList<int> &modifiers = {})
{
    QTest::qWait(250);
    testsupport::tapKey(vk, modifiers);
}

// A step of the scripted session and the line code the recorder writes for it.
struct Step
{
    int code; // MouseEventCode; 0 a wheel notch
    QPoint pos;
    int delta = 0;
};

// Moves along a zigzag, every 25th event a click of one of the three buttons or a notch.
QList<Step> session()
{
    QList<Step> steps;
    QPoint p = kArea.topLeft() + QPoint(50, 50);
    for (int i = 0; steps.size() < kSessionEvents; ++i) {
        if (i % 25 == 24 && steps.size() + 2 <= kSessionEvents) {
            switch ((i / 25) % 4) {
            case 0: steps << Step { LeftDownEvent, p } << Step { LeftUpEvent, p }; break;
            case 1: steps << Step { RightDownEvent, p } << Step { RightUpEvent, p }; break;
            case 2: steps << Step { MiddleDownEvent, p } << Step { MiddleUpEvent, p }; break;
            case 3:
                steps << Step { WheelEvent, p, (i / 100) % 2 ? 120 : -120 }
                      << Step { MoveEvent, p + QPoint(1, 1) };
                break;
            }
            p += QPoint(1, 1);
            continue;
        }
        p = kArea.topLeft() + QPoint(50 + (i * 37) % 800, 50 + (i * 13) % 360);
        steps << Step { MoveEvent, p };
    }
    return steps;
}

void inject(const Step &s)
{
    platform::Input &in = platform::input();
    switch (s.code) {
    case MoveEvent: in.moveTo(s.pos); break;
    case LeftDownEvent: in.press(MouseButton::Left); break;
    case LeftUpEvent: in.release(MouseButton::Left); break;
    case RightDownEvent: in.press(MouseButton::Right); break;
    case RightUpEvent: in.release(MouseButton::Right); break;
    case MiddleDownEvent: in.press(MouseButton::Middle); break;
    case MiddleUpEvent: in.release(MouseButton::Middle); break;
    case WheelEvent: in.wheel(s.delta); break;
    }
}

// The steps, kGapMs apart on an absolute schedule, from a thread of their own.
void playSession(const QList<Step> &steps)
{
    QThread *t = QThread::create([&steps] {
        timespec next;
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (const Step &s : steps) {
            inject(s);
            next.tv_nsec += kGapMs * 1000000L;
            next.tv_sec += next.tv_nsec / 1000000000L;
            next.tv_nsec %= 1000000000L;
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) { }
        }
    });
    t->start();
    while (!t->isFinished())
        QTest::qWait(20);
    t->wait();
    delete t;
}

// What a recorded event looks like to the listener.
bool sameEvent(const MouseEventRecord &r, const MouseHookEvent &e)
{
    if (e.pos != r.pos())
        return false;
    switch (r.code) {
    case MoveEvent: return e.type == MouseHookEvent::Move;
    case WheelEvent: return e.type == MouseHookEvent::Wheel && (e.wheelDelta > 0) == (r.wheelDelta > 0);
    case LeftDownEvent: return e.type == MouseHookEvent::Press && e.button == MouseButton::Left;
    case LeftUpEvent: return e.type == MouseHookEvent::Release && e.button == MouseButton::Left;
    case RightDownEvent: return e.type == MouseHookEvent::Press && e.button == MouseButton::Right;
    case RightUpEvent: return e.type == MouseHookEvent::Release && e.button == MouseButton::Right;
    case MiddleDownEvent: return e.type == MouseHookEvent::Press && e.button == MouseButton::Middle;
    case MiddleUpEvent: return e.type == MouseHookEvent::Release && e.button == MouseButton::Middle;
    }
    return false;
}

// n moves over the probe's area, each to a point of its own.
QList<Step> moves(int n, int seed)
{
    QList<Step> steps;
    for (int i = 0; i < n; ++i)
        steps << Step { MoveEvent, kArea.topLeft() + QPoint(20 + (i * 7 + seed) % 860, 20 + (i * 3 + seed) % 420) };
    return steps;
}

// A recording into the file is over: what it recorded is in the file, no partial file is left.
bool stopped(const QString &file)
{
    return QFileInfo::exists(file) && !QFileInfo::exists(partialrec::partialPath(file));
}

int lineCount(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : -1;
}

// Moves on the top row of the area, where no step goes: they show that the recording has
// begun to capture (see armCapture()).
bool isArmingMove(const MouseEventRecord &r)
{
    return r.code == MoveEvent && r.y == kArea.top() + 5;
}

// The recording without the moves that showed it had begun.
QList<MouseEventRecord> withoutArming(QList<MouseEventRecord> recorded)
{
    while (!recorded.isEmpty() && isArmingMove(recorded.first()))
        recorded.removeFirst();
    return recorded;
}

// The program lists the new recording before its hook is in: moves, each to a place of its
// own, until the partial file shows one, so the steps that follow are all captured however
// long the hook took. How many lines the file has then.
int armCapture(const QString &partial)
{
    for (int i = 0; i < 30; ++i) {
        platform::input().moveTo(kArea.topLeft() + QPoint(5 + i, 5));
        if (QTest::qWaitFor([&] { return lineCount(partial) > 0; }, 2000))
            return lineCount(partial);
    }
    return -1;
}

// The recording holds exactly these moves (after those that showed it had begun).
bool holdsMoves(const QString &path, const QList<Step> &steps)
{
    const auto read = MyDefine::readRecording(path);
    if (!read)
        return false;
    const QList<MouseEventRecord> recorded = withoutArming(*read);
    if (recorded.size() != steps.size())
        return false;
    for (int i = 0; i < steps.size(); ++i)
        if (recorded.at(i).code != MoveEvent || recorded.at(i).pos() != steps[i].pos)
            return false;
    return true;
}

QList<QJsonObject> reports(const testsupport::LoopbackServer &server)
{
    QList<QJsonObject> out;
    for (const auto &r : server.requests())
        if (r.path.startsWith("/index.php/api/Index/scanningRecord"))
            out << QJsonDocument::fromJson(r.body).object();
    return out;
}

} // namespace

class TestRecorderAppX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void recordAndPlayBack();
    void forceStopDuringAHeldPress();
    void signalsEndItAsItsExitDoes();
    void killedRecordingIsKeptAtTheNextStart();
    void secondCopyOnTheSameDataNeverRunsBeside();

private:
    std::unique_ptr<AppProcess> start();
    QList<RecordingFileEntry> listRows() const;
    QString firstRowFile() const { return listRows().value(0).pathText() + ".tvmr"; }
    // F10 while no row is selected: after the countdown of 0 s a new row names the recording,
    // and the steps are played into it. The row's file; empty when no row came.
    QString recordIntoANewRow(const QList<Step> &steps);

    AppSandbox m_sandbox;
    testsupport::LoopbackServer m_server { testsupport::LoopbackServer::Tls::Off, 600000 };
    std::unique_ptr<testsupport::ProbeWindow> m_probe;
};

void TestRecorderAppX11::initTestCase()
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

    SetUpRecord settings = statefile::withFirstStartDefaults(SetUpRecord(), m_sandbox.appDataPath() + "/out");
    settings.recordCountdownS = 0;
    settings.showFloatingBall = 0;
    settings.autoHideMainWindow = 0;
    settings.recordClicks = settings.recordMoves = settings.recordWheel = settings.keepIntervals = 1;
    QDir().mkpath(m_sandbox.appDataPath() + "/out");
    QVERIFY(statefile::save(m_sandbox.stateFilePath(), statefile::serialize(settings, {})));

    // Receives the session's clicks, so they land on nothing else.
    m_probe = std::make_unique<testsupport::ProbeWindow>(kArea);
    QVERIFY(m_probe->showAndWait());
}

void TestRecorderAppX11::cleanup()
{
    platform::input().releaseAll();
    QCOMPARE(testsupport::serverButtonMask(), 0u);
}

std::unique_ptr<AppProcess> TestRecorderAppX11::start()
{
    auto app = std::make_unique<AppProcess>(m_sandbox);
    if (!app->start() || !app->waitForWindow(kTitle))
        return nullptr;
    // The disclaimer: a 440 x 329 window whose "同意" sits at (344, 285).
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        for (const testsupport::X11Window &w : app->viewableWindows()) {
            if (w.geometry.size() == QSize(440, 329)) {
                testsupport::clickInWindow(w, QPoint(344, 285));
                return testsupport::waitForViewable(w.id, false, 3000) ? std::move(app) : nullptr;
            }
        }
        QTest::qWait(50);
    }
    return nullptr;
}

QList<RecordingFileEntry> TestRecorderAppX11::listRows() const
{
    QFile f(m_sandbox.appDataPath() + "/Event2.tvmr");
    return f.open(QIODevice::ReadOnly) ? MyDefine::parseRecordingList(f.readAll())
                                       : QList<RecordingFileEntry>();
}

void TestRecorderAppX11::recordAndPlayBack()
{
    auto app = start();
    QVERIFY(app);
    m_server.clearLog();
    platform::input().moveTo(kArea.center());

    // F10: the countdown of 0 s ends at once and a new row names the recording.
    pressKey(kF10);
    QTRY_COMPARE_WITH_TIMEOUT(listRows().size(), 1, 20000);
    const QString file = listRows().first().pathText() + ".tvmr";
    QVERIFY(armCapture(partialrec::partialPath(file)) > 0);
    const QList<Step> steps = session();
    playSession(steps);
    QTest::qWait(100);
    pressKey(kF10);

    QTRY_VERIFY_WITH_TIMEOUT(stopped(file), 20000);
    const auto recorded = MyDefine::readRecording(file);
    QVERIFY(recorded);
    const QList<MouseEventRecord> captured = withoutArming(*recorded);
    QCOMPARE(captured.size(), steps.size());
    for (int i = 0; i < steps.size(); ++i) {
        const MouseEventRecord &r = captured.at(i);
        QCOMPARE(r.code, steps[i].code);
        if (steps[i].code == MoveEvent)
            QCOMPARE(r.pos(), steps[i].pos);
        QCOMPARE(r.wheelDelta, steps[i].delta);
    }
    QTRY_COMPARE_WITH_TIMEOUT(reports(m_server).size(), 1, 20000);
    QCOMPARE(reports(m_server).first().value("type").toInt(), 2);

    // F11 plays the new row once; the listener sees every event at its recorded time.
    platform::X11MouseHook listener;
    QList<MouseHookEvent> seen;
    listener.setSink([&](const MouseHookEvent &e) { seen << e; });
    platform::input().moveTo(kArea.topLeft() + QPoint(5, 5));
    QVERIFY(listener.install());
    pressKey(kF11);
    QTRY_COMPARE_WITH_TIMEOUT(reports(m_server).size(), 2, 60000);
    QVERIFY(listener.remove());
    const QJsonObject played = reports(m_server).last();
    QCOMPARE(played.value("type").toInt(), 3);
    QCOMPARE(played.value("scanNum").toInt(), 1);

    // Every recorded event, in order, among what the listener saw (the player may move the
    // cursor in small steps between events), and how far from its recorded offset it came.
    QList<qint64> lateness;
    qint64 recordedOffset = 0;
    qint64 firstTime = -1;
    int at = 0;
    for (int i = 0; i < recorded->size(); ++i) {
        const MouseEventRecord &r = recorded->at(i);
        if (i > 0)
            recordedOffset += r.delay;
        while (at < seen.size() && !sameEvent(r, seen[at]))
            ++at;
        QVERIFY2(at < seen.size(),
            qPrintable(QString("event %1 (%2) never played").arg(i).arg(MyDefine::formatRecordLine(r))));
        const qint64 t = seen[at].time;
        if (firstTime < 0)
            firstTime = t;
        lateness << (t - firstTime) - recordedOffset;
        ++at;
    }
    // The whole playback may sit a little later than its first event; what counts is each
    // event against that common offset.
    QList<qint64> sorted = lateness;
    std::sort(sorted.begin(), sorted.end());
    const qint64 common = sorted[sorted.size() / 2];
    QList<qint64> errors;
    for (qint64 l : lateness)
        errors << qAbs(l - common);
    std::sort(errors.begin(), errors.end());
    const qint64 p99 = errors[errors.size() * 99 / 100];
    const qint64 span = seen[at - 1].time - firstTime;
    qInfo("playback: %d events over %lld ms (recorded %lld ms), error median %lld ms, p99 %lld ms, worst "
          "%lld ms",
        int(recorded->size()), static_cast<long long>(span), static_cast<long long>(recordedOffset),
        static_cast<long long>(errors[errors.size() / 2]), static_cast<long long>(p99),
        static_cast<long long>(errors.last()));
    // Lateness of single events depends on how busy the machine is (bench_playback measures
    // it); drift over the whole recording must not appear however busy it is: the events of
    // the last tenth come as late as those of the first, within 0.5 % of the recording. A
    // player that counted each delay from the event before it drifts by seconds on a busy
    // machine (each event's lateness adds up); a busy machine moves the medians by tens of ms.
    auto medianOf = [](QList<qint64> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const int tenth = lateness.size() / 10;
    const qint64 drift = medianOf(lateness.mid(lateness.size() - tenth)) - medianOf(lateness.mid(0, tenth));
    QVERIFY2(qAbs(drift) * 200 <= qMax<qint64>(recordedOffset, 2000),
        qPrintable(QString("drift %1 ms over %2 ms").arg(drift).arg(recordedOffset)));
    QVERIFY(app->isRunning());
}

void TestRecorderAppX11::forceStopDuringAHeldPress()
{
    auto app = start();
    QVERIFY(app);
    m_server.clearLog();
    const int rowsBefore = listRows().size();
    const QPoint point = kArea.center();

    // Record a left press held for 6 s.
    pressKey(kF10);
    QTRY_COMPARE_WITH_TIMEOUT(listRows().size(), rowsBefore + 1, 20000);
    const QString file = listRows().first().pathText() + ".tvmr";
    QVERIFY(armCapture(partialrec::partialPath(file)) > 0);
    platform::input().moveTo(point);
    platform::input().press(MouseButton::Left);
    QTest::qWait(6000);
    platform::input().release(MouseButton::Left);
    QTest::qWait(100);
    pressKey(kF10);
    QTRY_VERIFY_WITH_TIMEOUT(stopped(file), 20000);
    // The recording's own report is in before the log starts again.
    QTRY_VERIFY_WITH_TIMEOUT(
        !reports(m_server).isEmpty() && reports(m_server).last().value("type").toInt() == 2, 20000);
    m_server.clearLog();

    // Play it; during the held press, Ctrl+Shift+Delete.
    pressKey(kF11);
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::serverButtonMask() & 1u, 20000);
    // The press may follow F11 at once: a key within 200 ms of it would be ignored.
    QTest::qWait(250);
    QElapsedTimer stop;
    stop.start();
    testsupport::tapKey(kDelete, { kControl, kShift });
    // Let go well before the recording's own release, seconds later (bench_stop times how soon).
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::serverButtonMask(), 0u, 3000);
    qInfo("force stop: the held button was let go %lld ms after the key",
        static_cast<long long>(stop.elapsed()));
    QTest::qWait(6500); // past where the recording would have let go
    QVERIFY(reports(m_server).isEmpty()); // a force stop sends no report

    // The next playback runs to its end.
    platform::X11MouseHook listener;
    QList<MouseHookEvent> seen;
    listener.setSink([&](const MouseHookEvent &e) { seen << e; });
    QVERIFY(listener.install());
    pressKey(kF11);
    QTRY_COMPARE_WITH_TIMEOUT(reports(m_server).size(), 1, 30000);
    QVERIFY(listener.remove());
    QCOMPARE(reports(m_server).first().value("type").toInt(), 3);
    const auto released = std::count_if(seen.begin(), seen.end(), [&](const MouseHookEvent &e) {
        return e.type == MouseHookEvent::Release && e.button == MouseButton::Left && e.pos == point;
    });
    QCOMPARE(int(released), 1);
    QVERIFY(app->isRunning());
}

QString TestRecorderAppX11::recordIntoANewRow(const QList<Step> &steps)
{
    const int rowsBefore = listRows().size();
    pressKey(kF10);
    if (!QTest::qWaitFor([&] { return listRows().size() == rowsBefore + 1; }, 20000)) {
        qWarning("no new row after F10: %d rows before, %d now", rowsBefore, int(listRows().size()));
        return QString();
    }
    const QString file = firstRowFile();
    if (armCapture(partialrec::partialPath(file)) < 0) {
        qWarning("the recording into %s captured nothing", qPrintable(file));
        return QString();
    }
    playSession(steps);
    return file;
}

// SIGTERM, SIGHUP and SIGINT end the program as its tray's "退出" does: what is being recorded
// goes to its file, a playback lets go of the button it holds, the list is saved and the next
// start is the first copy again.
void TestRecorderAppX11::signalsEndItAsItsExitDoes()
{
    auto app = start();
    QVERIFY(app);
    const int rowsBefore = listRows().size();
    const QList<Step> steps = moves(150, 0);
    const QString file = recordIntoANewRow(steps);
    QVERIFY(!file.isEmpty());
    // Every event is captured (the partial file beside the target holds it) when the signal
    // comes.
    QTRY_VERIFY_WITH_TIMEOUT(holdsMoves(partialrec::partialPath(file), steps), 20000);
    app->terminate();
    QVERIFY(app->waitForExit(15000));
    QCOMPARE(app->exitCode(), 0);
    QVERIFY(holdsMoves(file, steps));
    QVERIFY(!QFileInfo::exists(partialrec::partialPath(file)));
    QCOMPARE(listRows().size(), rowsBefore + 1);
    QCOMPARE(firstRowFile(), file);

    // The lock went with it: the next start is the first copy. It records a held press and
    // plays it back; SIGHUP during the press.
    app = start();
    QVERIFY(app);
    QVERIFY(!recordIntoANewRow({}).isEmpty());
    const QPoint point = kArea.center();
    platform::input().moveTo(point);
    // Held long enough that the playback below still holds it when the signal comes.
    platform::input().press(MouseButton::Left);
    QTest::qWait(4000);
    platform::input().release(MouseButton::Left);
    QTest::qWait(100);
    pressKey(kF10);
    QTRY_VERIFY_WITH_TIMEOUT(stopped(firstRowFile()), 20000);
    pressKey(kF11);
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::serverButtonMask() & 1u, 20000);
    ::kill(pid_t(app->pid()), SIGHUP);
    QVERIFY(app->waitForExit(15000));
    QCOMPARE(app->exitCode(), 0);
    QCOMPARE(testsupport::serverButtonMask(), 0u);

    // And once more, ended by SIGINT while it idles.
    app = start();
    QVERIFY(app);
    ::kill(pid_t(app->pid()), SIGINT);
    QVERIFY(app->waitForExit(15000));
    QCOMPARE(app->exitCode(), 0);
    QCOMPARE(listRows().size(), rowsBefore + 2);
}

// A recording into a file that holds an older one is killed (-9): the next start lists what it
// had recorded under a name of its own, and the older recording is whole.
void TestRecorderAppX11::killedRecordingIsKeptAtTheNextStart()
{
    // Where "覆盖" sits in the choice dialog, laid out as the program lays it out.
    plenvo::installFontSubstitutions();
    plenvo::registerResources();
    RecordChoiceDialog probe;
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe));
    const QSize choiceSize = probe.size();
    const QPoint overwrite = probe.overwriteButton.mapTo(&probe, probe.overwriteButton.rect().center());
    probe.hide();

    auto app = start();
    QVERIFY(app);
    const int rowsBefore = listRows().size();
    const QList<Step> older = moves(60, 1);
    const QString file = recordIntoANewRow(older);
    QVERIFY(!file.isEmpty());
    QTest::qWait(100);
    pressKey(kF10);
    QTRY_VERIFY_WITH_TIMEOUT(holdsMoves(file, older), 20000);

    // F10 again on the same row: "覆盖", a recording, and the program is killed.
    pressKey(kF10);
    const auto choice = app->waitForWindowOfSize(choiceSize);
    QVERIFY(choice);
    testsupport::clickInWindow(*choice, overwrite);
    const QString partial = partialrec::partialPath(file);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(partial), 20000);
    QVERIFY(armCapture(partial) > 0);
    const QList<Step> newer = moves(80, 2);
    playSession(newer);
    QTRY_VERIFY_WITH_TIMEOUT(holdsMoves(partial, newer), 20000);
    app->kill();
    QVERIFY(app->crashed());
    QVERIFY(holdsMoves(file, older));

    app = start();
    QVERIFY(app);
    QTRY_COMPARE_WITH_TIMEOUT(listRows().size(), rowsBefore + 2, 20000);
    const QString kept = firstRowFile();
    QCOMPARE(QFileInfo(kept).fileName(), QFileInfo(file).completeBaseName() + " (2).tvmr");
    QVERIFY(holdsMoves(kept, newer));
    QVERIFY(holdsMoves(file, older));
    QVERIFY(!QFileInfo::exists(partial));
    for (const RecordingFileEntry &row : listRows())
        QVERIFY2(QFileInfo::exists(row.pathText() + ".tvmr"), qPrintable(row.pathText()));
}

// A start from another session (another runtime folder) on the same data ends at once instead
// of running beside the first copy and saving its older list over the first copy's when it ends.
void TestRecorderAppX11::secondCopyOnTheSameDataNeverRunsBeside()
{
    auto app = start();
    QVERIFY(app);
    const QString otherRuntime = m_sandbox.root() + QStringLiteral("/run-other");
    QVERIFY(QDir().mkpath(otherRuntime));
    QVERIFY(QFile::setPermissions(
        otherRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    m_sandbox.setEnv(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime);
    AppProcess second(m_sandbox);
    m_sandbox.setEnv(QStringLiteral("XDG_RUNTIME_DIR"), m_sandbox.runtimeDir());
    QVERIFY(second.start());
    QVERIFY2(second.waitForExit(15000), "a second copy runs on the same data");
    QCOMPARE(second.exitCode(), 255);

    const int rowsBefore = listRows().size();
    const QString file = recordIntoANewRow(moves(30, 5));
    QVERIFY(!file.isEmpty());
    pressKey(kF10);
    QTRY_VERIFY_WITH_TIMEOUT(stopped(file), 20000);
    app->terminate();
    QVERIFY(app->waitForExit(15000));
    QCOMPARE(listRows().size(), rowsBefore + 1);
    QCOMPARE(firstRowFile(), file);
}

QTEST_MAIN(TestRecorderAppX11)
#include "test_recorder_app_x11.moc"
