// How long the 5 s countdowns really take: the auto-click countdown, the recording countdown and
// the ball's, one after the other (what follows the end of one must not hold up another), and
// beside the ball's a plain repeating 1000 ms QTimer (the coarse default) for comparison. Each countdown ends at the tick that reaches zero; prints the
// error of that moment against 5 s, for every run and the largest of the runs.
// Run under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_countdown [runs]
#include "app/auto_click_page.h"
#include "engine/setup_record.h"
#include "recorder/screen_recording.h"
#include "support/app_data.h"
#include "widgets/status_ball.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kSeconds = 5;

struct Ends
{
    double click = -1, record = -1, ball = -1, plain = -1; // ms from the start
    bool complete() const { return click >= 0 && record >= 0 && ball >= 0 && plain >= 0; }
};

enum Which { Click, Record, Ball };

Ends runOnce(const QString &outputDir, Which which)
{
    QWidget mainWindow;
    mainWindow.setProperty("data", 0);
    sphere ball;
    WindowList windows { &ball, &mainWindow };
    UserState user;
    SetUpRecord settings;
    settings.clickCountdownS = kSeconds;
    settings.recordCountdownS = kSeconds;
    settings.recordMoves = 1;
    std::strcpy(settings.hotKeys[0].keyText, "F9");
    std::strcpy(settings.hotKeys[1].keyText, "F10");
    std::strncpy(settings.outputDir, outputDir.toLocal8Bit().constData(), sizeof settings.outputDir - 1);

    contClick clicker(&user, &windows, &settings);
    clicker.ui.weizhiZhi->setChecked(true);
    clicker.ui.ZDx->setValue(1900);
    clicker.ui.ZDy->setValue(1060);
    ScreenRecording recorder(&user, &windows, &settings);
    QTimer plain;
    int plainLeft = kSeconds;

    Ends ends;
    QElapsedTimer clock;
    QEventLoop loop;
    const auto check = [&] {
        const bool done = which == Click ? ends.click >= 0
            : which == Record           ? ends.record >= 0
                                        : ends.ball >= 0 && ends.plain >= 0;
        if (done)
            loop.quit();
    };
    // Connected after the owners' own handlers: the tick that ends a countdown has stopped
    // its timer when these run.
    QObject::connect(&clicker.countdownTimer, &QTimer::timeout, [&] {
        if (!clicker.countdownTimer.isActive() && ends.click < 0) {
            ends.click = clock.nsecsElapsed() / 1e6;
            QTimer::singleShot(0, &clicker, [&] { clicker.stopClicking(); });
            check();
        }
    });
    QObject::connect(&recorder.countdownTimer, &QTimer::timeout, [&] {
        if (!recorder.countdownTimer.isActive() && ends.record < 0) {
            ends.record = clock.nsecsElapsed() / 1e6;
            QTimer::singleShot(0, &recorder, [&] { recorder.on_start(); }); // stops the recording
            check();
        }
    });
    QObject::connect(&ball.tickTimer, &QTimer::timeout, [&] {
        if (!ball.tickTimer.isActive() && ends.ball < 0) {
            ends.ball = clock.nsecsElapsed() / 1e6;
            check();
        }
    });
    QObject::connect(&plain, &QTimer::timeout, [&] {
        if (--plainLeft == 0) {
            plain.stop();
            ends.plain = clock.nsecsElapsed() / 1e6;
            check();
        }
    });
    QTimer::singleShot(3 * kSeconds * 1000, &loop, &QEventLoop::quit); // a countdown that never ends

    clock.start();
    switch (which) {
    case Click: clicker.toggleClicking(); break;
    case Record: recorder.on_start(); break;
    case Ball:
        ball.setStatus(sphere::CountDown, QStringLiteral("运行中"), kSeconds, 1000);
        plain.start(1000);
        break;
    }
    loop.exec();
    // Let the stops above run.
    QEventLoop drain;
    QTimer::singleShot(200, &drain, &QEventLoop::quit);
    drain.exec();
    return ends;
}

double errorMs(double endMs)
{
    return endMs - kSeconds * 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules("plenvo.*.debug=false\nplenvo.*.info=false");
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    testsupport::TempAppData appData;
    QTemporaryDir output;
    if (!appData.isValid() || !output.isValid())
        return 1;

    double worst[4] = { 0, 0, 0, 0 };
    for (int i = 0; i < runs; ++i) {
        Ends e;
        e.click = runOnce(output.path(), Click).click;
        e.record = runOnce(output.path(), Record).record;
        const Ends b = runOnce(output.path(), Ball);
        e.ball = b.ball;
        e.plain = b.plain;
        if (!e.complete()) {
            std::fprintf(stderr, "run %d: a countdown did not end (auto-click %.0f, recording %.0f, ball %.0f, plain %.0f)\n",
                i + 1, e.click, e.record, e.ball, e.plain);
            return 1;
        }
        const double err[4] = { errorMs(e.click), errorMs(e.record), errorMs(e.ball), errorMs(e.plain) };
        std::fprintf(stderr,
            "run %d: auto-click %+.1f ms, recording %+.1f ms, ball %+.1f ms, plain QTimer %+.1f ms\n", i + 1,
            err[0], err[1], err[2], err[3]);
        for (int k = 0; k < 4; ++k)
            if (std::abs(err[k]) > std::abs(worst[k]))
                worst[k] = err[k];
    }
    std::printf("countdown_runs: %d runs of %d s\n", runs, kSeconds);
    std::printf("countdown_auto_click_worst_error: %+.1f ms\n", worst[0]);
    std::printf("countdown_recording_worst_error: %+.1f ms\n", worst[1]);
    std::printf("countdown_ball_worst_error: %+.1f ms\n", worst[2]);
    std::printf("countdown_plain_qtimer_worst_error: %+.1f ms\n", worst[3]);
    return 0;
}
