// The auto-clicker's real click rate, counted by an independent XRecord listener from the
// button events the X server delivers, over 10 s per mode with the default 10 ms press hold:
// the page's fast mode (10 ms) and efficient mode (100 ms), then the plain design for
// comparison (a repeating 10 ms QTimer whose tick holds the press 10 ms on the GUI thread).
// Then the hot-key latency: XTest F9 to the page's handler, median of 50.
// Run under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_auto_click
#include "app/auto_click_page.h"
#include "app/hot_key_dispatcher.h"
#include "app/hot_key_widget.h"
#include "platform/input.h"
#include "support/button_recorder.h"
#include "widgets/status_ball.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

namespace {

constexpr int kRunMs = 10000;
const QPoint kPoint(1700, 900);

void serve(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Rate
{
    double perSecond = 0;
    double firstHalf = 0;
    double secondHalf = 0;
    int missedTicks = 0; // ticks of the schedule without a press
    double holdMedianMs = 0; // press to release
};

// The rate between the first and the last press of the run (the server's times), over the
// whole run and each half of it, and the ticks of the schedule that got no press.
Rate measure(const QList<testsupport::ButtonRecorder::Event> &events, int intervalMs)
{
    QList<quint32> presses;
    for (const auto &e : events)
        if (e.press)
            presses << e.serverMs;
    Rate r;
    if (presses.size() < 3)
        return r;
    auto rate = [](const QList<quint32> &p) {
        return p.size() < 2 ? 0.0 : (p.size() - 1) * 1000.0 / double(p.last() - p.first());
    };
    const quint32 middle = presses.first() + (presses.last() - presses.first()) / 2;
    QList<quint32> first, second;
    for (quint32 t : qAsConst(presses))
        (t - presses.first() <= middle - presses.first() ? first : second) << t;
    r.perSecond = rate(presses);
    r.firstHalf = rate(first);
    r.secondHalf = rate(second);
    const double span = double(presses.last() - presses.first());
    r.missedTicks = int(std::lround(span / intervalMs)) + 1 - presses.size();
    QList<double> holds;
    quint32 down = 0;
    bool held = false;
    for (const auto &e : events) {
        if (e.press) {
            down = e.serverMs;
            held = true;
        } else if (held) {
            holds << double(e.serverMs - down);
            held = false;
        }
    }
    std::sort(holds.begin(), holds.end());
    r.holdMedianMs = holds.isEmpty() ? 0 : holds.at(holds.size() / 2);
    return r;
}

void print(const char *name, const Rate &r)
{
    std::printf("%s_rate: %.2f clicks/s\n", name, r.perSecond);
    std::printf("%s_rate_first_half: %.2f clicks/s\n", name, r.firstHalf);
    std::printf("%s_rate_second_half: %.2f clicks/s\n", name, r.secondHalf);
    std::printf("%s_missed_ticks: %d ticks\n", name, r.missedTicks);
    std::printf("%s_hold_median: %.0f ms\n", name, r.holdMedianMs);
    std::fflush(stdout);
}

// The page as the main window holds it: lock, ball and window list of its own.
struct Stage
{
    QWidget mainWindow;
    sphere ball;
    WindowList windows;
    UserState user;
    SetUpRecord settings;
    std::unique_ptr<contClick> page;

    Stage()
    {
        mainWindow.setProperty("data", 0);
        windows << &ball << &mainWindow;
        settings.pressMs = 10;
        settings.clickCountdownS = 0;
        std::strcpy(settings.hotKeys[0].keyText, "F9");
        settings.hotKeys[0].key = Qt::Key_F9;
        page = std::make_unique<contClick>(&user, &windows, &settings);
        page->ui.weizhiZhi->setChecked(true);
        page->ui.ZDx->setValue(kPoint.x());
        page->ui.ZDy->setValue(kPoint.y());
    }
};

Rate pageRate(int comboItem, int intervalMs)
{
    Stage stage;
    stage.page->ui.comboBox->setCurrentIndex(comboItem);
    testsupport::ButtonRecorder recorder;
    if (!recorder.start()) {
        std::fprintf(stderr, "no RECORD extension\n");
        return {};
    }
    stage.page->toggleClicking();
    serve(kRunMs + 2 * intervalMs + 50);
    stage.page->toggleClicking();
    return measure(recorder.stop(), intervalMs);
}

Rate plainRate()
{
    testsupport::ButtonRecorder recorder;
    if (!recorder.start())
        return {};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [] {
        platform::input().moveTo(kPoint);
        platform::input().press(platform::MouseButton::Left);
        QThread::msleep(10);
        platform::input().release(platform::MouseButton::Left);
    });
    timer.start(10);
    serve(kRunMs + 100);
    timer.stop();
    return measure(recorder.stop(), 10);
}

// The main window's part of a hot key, reduced to the clicker key.
class Targets : public HotKeyTargets
{
public:
    std::function<void()> onToggle;
    bool hotKeysEnabled() const override { return true; }
    int currentOperation() const override { return 0; }
    bool macroRunning() const override { return false; }
    void hideMineMenu() override { }
    void forceStop() override { }
    void exitProgram() override { }
    void createMacro() override { }
    void runMacro() override { }
    void toggleClicking() override { onToggle(); }
    void toggleRecording() override { }
    void togglePlayback() override { }
    void finishScheduledRun() override { }
};

double hotKeyLatencyMs()
{
    using Clock = std::chrono::steady_clock;
    Stage stage;
    stage.settings.clickCountdownS = 5; // each press starts or stops a countdown
    MyWidget_KEY keys;
    keys.registerHotKeys(&stage.settings);
    Targets targets;
    QElapsedTimer monotonic;
    monotonic.start();
    HotKeyDispatcher dispatcher(&targets, monotonic.elapsed() - 1000);
    QObject::connect(
        &keys, &MyWidget_KEY::keySignals, [&](int id) { dispatcher.onKey(id, monotonic.elapsed()); });

    std::atomic<qint64> sentAt { 0 };
    QList<double> latencies;
    targets.onToggle = [&] {
        latencies << std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count()
                - sentAt.load() / 1e6;
        stage.page->toggleClicking();
    };
    for (int i = 0; i < 50; ++i) {
        std::thread sender([&] {
            sentAt = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                         .count();
            platform::input().keyDown(0x78);
            platform::input().keyUp(0x78);
        });
        serve(250);
        sender.join();
    }
    if (stage.page->isBusy())
        stage.page->toggleClicking();
    if (latencies.isEmpty())
        return -1;
    std::sort(latencies.begin(), latencies.end());
    std::printf("hotkey_presses_seen: %d of 50\n", int(latencies.size()));
    return latencies.at(latencies.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules("plenvo.*.info=false");
    print("fast_mode", pageRate(1, 10));
    print("efficient_mode", pageRate(0, 100));
    print("plain_design_fast", plainRate());
    std::printf("hotkey_latency_median: %.2f ms\n", hotKeyLatencyMs());
    return 0;
}
