// How soon a stop takes effect in the middle of a held press: the time from the stop to the
// button being up, 20 runs each of
//   - a click worker holding a minute's press, stopped by requestStop() (to the thread's end);
//   - the auto-click page holding a 5 s press, stopped by stopClicking() (to its return);
//   - the macro editor's run holding a press through a 10 s wait, stopped by its Run button
//     (to the runner being gone);
//   - the real Plenvo program running a macro that holds a press through a minute's wait,
//     stopped by Ctrl+Shift+Delete (the key sent through XTest to the release as a window of
//     this program receives it).
// And how soon a stop ends a macro run in the middle of a recognition step's search: the time
// from the stop request to the run's thread having ended, the stop coming at times spread over
// the search, on a screen of the given size (a picture in memory):
//   - a whole-screen text search on a screen full of Chinese text, 1920 x 1080 and 3840 x 2160
//     (a fifth of the runs, as a search there takes seconds; the stops fall within the first
//     60% of the search's length, printed first: the next search may be quicker);
//   - a whole-screen search for a 100 x 100 picture that is not there, 3840 x 2160, again and
//     again (until found); the same for a 3000 x 2000 picture, whose one large tile's transforms
//     run in blocks;
//   - the same for a colour that is not there.
// Prints the median, p99 and worst of each; the target is a worst of 200 ms for each, and the
// exit status is 2 when a target is missed (1 when a run could not be measured).
// Run under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_stop [--search] [runs]
// (--search: only the searches).
#include "app/auto_click_page.h"
#include "app/click_worker.h"
#include "app/state_file.h"
#include "editor/edit_macro.h"
#include "engine/macro_runner.h"
#include "platform/fake_screen.h"
#include "platform/input.h"
#include "services/net/product_source.h"
#include "support/app_start.h"
#include "support/loopback_server.h"
#include "support/macro_harness.h"
#include "support/macro_steps.h"
#include "support/probe_window.h"
#include "support/recognition_scene.h"
#include "support/x11_query.h"
#include "support/x11_windows.h"
#include "widgets/gui_setup.h"
#include "widgets/status_ball.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr double kTargetMs = 200;
const QByteArray kReportPath = "/index.php/api/Index/scanningRecord";

void serve(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Serves events until `done` holds; false after timeoutMs.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        serve(2);
    }
    return true;
}

bool buttonDown()
{
    return testsupport::serverButtonMask() & 1u;
}

double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

// Prints one measure; false when its worst misses the target.
bool report(const char *name, const std::vector<double> &ms)
{
    const double worst = percentile(ms, 1.0);
    std::printf("%s_runs: %d runs\n", name, int(ms.size()));
    std::printf("%s_median: %.1f ms\n", name, percentile(ms, 0.5));
    std::printf("%s_p99: %.1f ms\n", name, percentile(ms, 0.99));
    std::printf("%s_worst: %.1f ms (target < %.0f ms%s)\n", name, worst, kTargetMs,
        worst < kTargetMs ? "" : ", MISSED");
    std::fflush(stdout);
    return worst < kTargetMs;
}

// Runs `once` `runs` times; each returns the milliseconds measured, or a negative number when
// the run failed (its reason already printed).
bool measure(const char *name, int runs, const std::function<double()> &once, bool *met)
{
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const double t = once();
        platform::input().releaseAll();
        if (t < 0) {
            std::fprintf(stderr, "%s: run %d could not be measured\n", name, run + 1);
            return false;
        }
        ms.push_back(t);
    }
    *met = report(name, ms) && *met;
    return true;
}

// Waits until `held`, then times `stop` (false: it did not take effect); the milliseconds, or -1
// when the hold never came, the stop failed or the button is still down after it.
double timeStop(const std::function<bool()> &held, const std::function<bool()> &stop)
{
    if (!waitUntil(held))
        return -1;
    QElapsedTimer clock;
    clock.start();
    if (!stop())
        return -1;
    const double ms = clock.nsecsElapsed() / 1e6;
    return buttonDown() ? -1 : ms;
}

double clickWorkerStop()
{
    ClickRun run;
    run.followCursor = false;
    run.point = QPoint(300, 300);
    run.intervalMs = 10;
    ClickSettings settings;
    settings.pressMs = 60000;
    ClickWorker worker(run, settings);
    worker.start();
    return timeStop(buttonDown, [&] {
        worker.requestStop();
        return worker.wait(10000);
    });
}

double autoClickPageStop()
{
    QWidget mainWindow;
    mainWindow.setProperty("data", 0);
    sphere ball;
    WindowList windows { &ball, &mainWindow };
    UserState user;
    SetUpRecord settings;
    settings.pressMs = 5000;
    settings.clickCountdownS = 0;
    std::strcpy(settings.hotKeys[0].keyText, "F9");
    settings.hotKeys[0].key = Qt::Key_F9;
    contClick page(&user, &windows, &settings);
    page.usageReport = [](int, const QDateTime &, int, int) { };
    page.ui.weizhiZhi->setChecked(true);
    page.ui.ZDx->setValue(1400);
    page.ui.ZDy->setValue(700);
    page.ui.comboBox->setCurrentIndex(1);
    page.toggleClicking();
    const double ms = timeStop(buttonDown, [&] {
        page.stopClicking();
        return true;
    });
    serve(150); // the page's own recheck after a stop
    return page.isBusy() ? -1 : ms;
}

// The editor's run as the macro page's editor holds it; its usage reports go to a loopback
// server.
struct EditorStage
{
    QTemporaryDir dir;
    SetUpRecord settings;
    UserState user;
    sphere ball;
    QWidget mainWindow;
    WindowList windows { &ball, &mainWindow };
    testsupport::LoopbackServer server;
    std::unique_ptr<EditMacro> editor;

    bool start()
    {
        server.script(kReportPath, testsupport::ScriptedReply::json(R"({"code":200})"));
        qputenv("PLENVO_STATISTICS_URL", server.baseUrl());
        auto source = std::make_unique<net::FixedProductSource>();
        source->product.insert("deviceCode", "S-1-5-21-1-2-3KWZT");
        source->product.insert("channelID", "7");
        net::setProductSource(std::move(source));
        HotKeyData &run = settings.hotKeys[4];
        qstrncpy(run.keyText, "F6", sizeof run.keyText);
        run.key = Qt::Key_F6;

        MouseClickData press; // pressed on an empty corner and kept through a 10 s wait
        press.position = QPoint(1900, 1060);
        press.moveFirst = 1;
        press.action = 2;
        MacroEditInfo info;
        info.settings = &settings;
        info.userState = &user;
        info.windowList = &windows;
        info.path = dir.filePath("stop.tvmc");
        info.name = QStringLiteral("stop");
        if (saveMacroFile(StepList { makeActionNode(press), testsupport::waitStep(10, 1) }, info)
            != MacroFileStatus::ok)
            return false;
        editor = std::make_unique<EditMacro>(info);
        editor->setFirstStepDelay(10);
        editor->move(100, 50);
        editor->show();
        return waitUntil([this] { return editor->isVisible(); });
    }

    ~EditorStage()
    {
        editor.reset();
        net::setProductSource(nullptr);
        qunsetenv("PLENVO_STATISTICS_URL");
    }

    double stopOnce()
    {
        editor->clickRun();
        QPointer<macroThreadWorks> runner = editor->runner();
        if (!runner)
            return -1;
        QSignalSpy started(runner.data(), &macroThreadWorks::stepStarted);
        const double ms = timeStop([&] { return started.count() >= 2 && buttonDown(); },
            [&] {
                editor->clickRun();
                return waitUntil([&] { return !runner; });
            });
        return waitUntil([] { return currentMacroThread() == nullptr; }) ? ms : -1;
    }
};

// The real program with one macro listed: a press at kHeld kept through a minute's wait.
struct AppStage
{
    static constexpr int kF6 = 0x75, kControl = 0x11, kShift = 0x10, kDelete = 0x2E;
    const QRect kArea { 1000, 620, 900, 440 };
    const QPoint kHeld { 1300, 800 };

    testsupport::AppSandbox sandbox;
    testsupport::LoopbackServer server { testsupport::LoopbackServer::Tls::Off, 600000 };
    std::unique_ptr<testsupport::ProbeWindow> probe;
    std::unique_ptr<testsupport::AppProcess> app;
    bool forceStopped = false;

    bool start()
    {
        if (!sandbox.isValid() || !server.isListening())
            return false;
        server.script(kReportPath, testsupport::ScriptedReply::json(R"({"code":200})"));
        sandbox.setServerBase(server.baseUrl());
        if (!sandbox.installProduct(QStringLiteral("S-1-5-21-1-2-3KWZT")))
            return false; // without its device code the program reads no settings
        const QString out = sandbox.root() + "/macros";
        if (!QDir().mkpath(out) || !QDir().mkpath(sandbox.appDataPath()))
            return false;
        SetUpRecord settings = statefile::withFirstStartDefaults(SetUpRecord(), out);
        settings.showFloatingBall = 0;
        settings.autoHideMainWindow = 0;
        if (!statefile::save(sandbox.stateFilePath(), statefile::serialize(settings, {})))
            return false;
        if (!testsupport::writeMacroFile(out + "/held.tvmc",
                { testsupport::clickStep(kHeld, 2), testsupport::waitStep(60, 1) }))
            return false;
        const QJsonArray rows { QJsonObject { { "name", "held" }, { "path", out + "/held.tvmc" } } };
        QFile list(sandbox.appDataPath() + "/Event3.data");
        if (!list.open(QIODevice::WriteOnly))
            return false;
        list.write(QJsonDocument(QJsonObject { { "data", rows } }).toJson());
        list.close();

        probe = std::make_unique<testsupport::ProbeWindow>(kArea);
        if (!probe->showAndWait())
            return false;
        app = testsupport::startAccepted(sandbox);
        if (!app)
            return false;
        const auto main = app->waitForWindow(QStringLiteral("Tavrin鼠标连点器"));
        if (!main)
            return false;
        testsupport::clickInWindow(*main, QPoint(75, 148)); // the macro tab
        serve(300);
        testsupport::clickInWindow(*main, QPoint(260, 153)); // its first row
        serve(300);
        return true;
    }

    double stopOnce()
    {
        using testsupport::ProbeEvent;
        probe->clear();
        if (forceStopped) {
            // The macro page keeps a force-stopped run until the next run key, which only
            // clears it; the one after that runs again.
            serve(250); // keys are acted on at most every 200 ms
            testsupport::tapKey(kF6);
        }
        serve(250);
        testsupport::tapKey(kF6);
        if (!probe->waitForCount(ProbeEvent::Press, 1, 10000))
            return fail("F6 started no held press");
        serve(300);
        const qint64 keyAt = probe->elapsed();
        testsupport::tapKey(kDelete, { kControl, kShift });
        forceStopped = true;
        if (!probe->waitForCount(ProbeEvent::Release, 1, 30000))
            return fail("Ctrl+Shift+Delete did not let go of the press");
        const double ms = double(probe->events(ProbeEvent::Release).first().msecs - keyAt);
        serve(300); // the run winds down before the next F6
        return app->isRunning() ? ms : fail("Plenvo ended");
    }

    double fail(const char *what)
    {
        std::fprintf(stderr, "%s; Plenvo's output:\n%s\n", what, app->output().constData());
        return -1;
    }
};

// A macro run whose only step searches a screen in memory, stopped at times spread over
// [firstMs, lastMs) after the step began.
struct SearchStage
{
    QImage screen;
    MacroDialogNode step;
    int firstMs = 100;
    int lastMs = 1000;
    int runs = 1;
    int run = 0;
    std::unique_ptr<platform::Screen> realScreen;

    SearchStage(QImage picture, MacroDialogNode search)
        : screen(std::move(picture))
        , step(std::move(search))
        , realScreen(platform::setScreen(std::make_unique<platform::FakeScreen>(screen)))
    {
    }
    ~SearchStage() { platform::setScreen(std::move(realScreen)); }

    // One search to its end: its milliseconds, or -1.
    double searchOnce()
    {
        testsupport::MacroProbe probe({ step }, 1);
        probe.start();
        if (!probe.waitForSteps(1) || !probe.waitForEnd(600000))
            return -1;
        const double ms = double(probe.elapsed() - probe.started().first().msecs);
        probe.stopAndWait();
        return ms;
    }

    double stopOnce()
    {
        testsupport::MacroProbe probe({ step }, 1);
        probe.start();
        if (!probe.waitForSteps(1))
            return -1;
        const qint64 began = probe.started().first().msecs;
        const int at = firstMs + (lastMs - firstMs) * run++ / std::max(1, runs);
        if (!waitUntil([&] { return probe.elapsed() - began >= at; }, 600000))
            return -1;
        if (!probe.endCodes().isEmpty()) {
            std::fprintf(stderr, "the search ended before its stop at %d ms\n", at);
            return -1;
        }
        const double ms = double(probe.stopAndWait(600000));
        return probe.runner()->isFinished() ? ms : -1;
    }
};

// A text search over the whole of a dense screen of this size: its length once, then its stops
// at times spread over the whole search.
bool measureTextStop(QSize size, int runs, bool *met)
{
    const QString name = QStringLiteral("text_search_stop_%1x%2").arg(size.width()).arg(size.height());
    const QString text = QString::fromUtf8("移动鼠标点击");
    const QPoint at(size.width() * 3 / 4, size.height() - 60);
    SearchStage stage(testsupport::denseTextScreen(size, text, at, nullptr), testsupport::textClickStep(text));
    const double full = stage.searchOnce();
    if (full < 0) {
        std::fprintf(stderr, "%s: the search did not end\n", qPrintable(name));
        return false;
    }
    std::printf("%s_search_alone: %.0f ms\n", qPrintable(name), full);
    stage.runs = runs;
    stage.lastMs = int(full * 0.6); // a search may take less time on the next run
    return measure(qPrintable(name), runs, [&] { return stage.stopOnce(); }, met);
}

// Searches again and again for what a 3840 x 2160 screen does not show, stopped at times spread
// over a second.
template <class Record> bool measureRepeatedSearchStop(const char *name, Record r, int runs, bool *met)
{
    r.untilFound = 1;
    r.intervalValue = 0;
    r.macroMode = 1;
    SearchStage stage(testsupport::texturedPicture(3840, 2160, 11), makeActionNode(r));
    stage.runs = runs;
    return measure(name, runs, [&] { return stage.stopOnce(); }, met);
}

bool measureSearchStops(int runs, bool *met)
{
    const int textRuns = std::max(1, runs / 5);
    FindPictureData picture;
    picture.picture = testsupport::texturedPicture(100, 100, 99);
    picture.similarity = 90;
    FindPictureData large;
    large.picture = testsupport::texturedPicture(3000, 2000, 98);
    large.similarity = 90;
    FindColorData colour;
    colour.colour = StoredColor::fromQColor(QColor(3, 250, 3));
    colour.tolerance = 1;
    return measureTextStop(QSize(1920, 1080), textRuns, met) && measureTextStop(QSize(3840, 2160), textRuns, met)
        && measureRepeatedSearchStop("picture_search_stop_3840x2160", picture, runs, met)
        && measureRepeatedSearchStop("large_picture_search_stop_3840x2160", large, runs, met)
        && measureRepeatedSearchStop("colour_search_stop_3840x2160", colour, runs, met);
}

// A stage set up once (start()) for all the runs of its measure (stopOnce()).
template <class Stage> bool measureOn(const char *name, int runs, bool *met)
{
    Stage stage;
    if (!stage.start()) {
        std::fprintf(stderr, "%s: could not be set up\n", name);
        return false;
    }
    return measure(name, runs, [&] { return stage.stopOnce(); }, met);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules("plenvo.*.info=false\nplenvo.*.debug=false");
    plenvo::installFontSubstitutions();
    plenvo::registerResources();
    QStringList args = app.arguments().mid(1);
    const bool searchesOnly = args.removeAll(QStringLiteral("--search")) > 0;
    const int runs = !args.isEmpty() ? std::max(1, args.first().toInt()) : 20;

    bool met = true;
    if (searchesOnly)
        return !measureSearchStops(runs, &met) ? 1 : met ? 0 : 2;
    if (!measureSearchStops(runs, &met)
        || !measure("click_worker_stop_mid_hold", runs, clickWorkerStop, &met)
        || !measure("auto_click_page_stop_mid_hold", runs, autoClickPageStop, &met)
        || !measureOn<EditorStage>("editor_run_stop_mid_hold", runs, &met)
        || !measureOn<AppStage>("app_force_stop_mid_hold", runs, &met))
        return 1;
    return met ? 0 : 2;
}
