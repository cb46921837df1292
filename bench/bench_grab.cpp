// Screen grabs at the depth of the X server it runs on (any depth: it needs no toolkit display),
// e.g. build/bin/desktop_session --screen 1920x1080x16 bare build/bin/bench_grab [runs]
// Prints the median of the runs: a whole-screen grab on the calling thread, the same on a
// worker thread, a 100 x 100 grab, one pixel, and the screen's size.
#include "platform/screen.h"
#include "support/bench_timing.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.4g %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    auto &screen = platform::screen();
    const QImage whole = screen.grab();
    if (whole.isNull()) {
        std::fprintf(stderr, "nothing grabbed (is DISPLAY an X server?)\n");
        return 1;
    }
    print("screen_width", whole.width(), "px");
    print("screen_height", whole.height(), "px");
    auto none = [] {};
    print("grab_full_screen_ms", testsupport::medianMs(runs, none, [&] { screen.grab(); }), "ms");
    double onWorker = 0;
    QThread *worker = QThread::create([&] {
        screen.grab(); // the thread's connection and shared memory
        onWorker = testsupport::medianMs(runs, none, [&] { screen.grab(); });
    });
    worker->start();
    worker->wait();
    delete worker;
    print("grab_full_screen_worker_ms", onWorker, "ms");
    print("grab_100x100_ms", testsupport::medianMs(runs, none, [&] { screen.grab(QRect(500, 300, 100, 100)); }),
        "ms");
    print("pixel_us", 1000 * testsupport::medianMs(runs, none, [&] { screen.pixel(QPoint(640, 360)); }), "us");
    return 0;
}
