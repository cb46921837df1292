// Completeness and timing of mouse recording: 10,000 XTest moves, 1 ms apart, injected from a
// worker thread while the recorder captures them through the global hook. Prints, for the
// median of the runs: captured/injected (must be 1.000), the recorded delay sum against the
// server's own span from the start of the recording to the last move, and the spacing the
// recording saw between moves (median and 99th percentile).
// Run under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_capture [runs]
#include "engine/recording_reader.h"
#include "engine/setup_record.h"
#include "platform/input.h"
#include "platform/mouse_hook.h"
#include "recorder/global_mouse_event.h"
#include "recorder/recording_capture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kMoves = 10000;

struct Run
{
    int captured = 0;
    qint64 delaySum = 0;
    qint64 serverSpan = 0;
    qint64 clientSpanMs = 0;
    int gapMedian = 0;
    int gapP99 = 0;
};

void sleepUntil(const timespec &t)
{
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) { }
}

timespec plusMs(timespec t, int ms)
{
    t.tv_nsec += long(ms) * 1000000L;
    t.tv_sec += t.tv_nsec / 1000000000L;
    t.tv_nsec %= 1000000000L;
    return t;
}

Run runOnce(const QString &path)
{
    SetUpRecord settings;
    settings.recordMoves = settings.keepIntervals = 1;
    RecordingCapture capture(&settings);
    QObject guard;
    QObject::connect(GlobalMouseEvent::instance(), &GlobalMouseEvent::mouseEvent, &guard,
        [&](QMouseEvent *e) { capture.onHookMouse(e); });
    Run run;
    if (!capture.open(path, false))
        return run;
    const quint32 start = platform::mouseHook().currentTime();
    capture.begin(start);
    if (!GlobalMouseEvent::installHook())
        return run;

    QElapsedTimer client;
    QThread *injector = QThread::create([&] {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        client.start();
        for (int i = 0; i < kMoves; ++i) {
            // Every move lands somewhere new, so each is one motion event.
            platform::input().moveTo(QPoint(100 + i % 1700, 100 + (i / 1700) * 100 + i % 2));
            t = plusMs(t, 1);
            sleepUntil(t);
        }
        run.clientSpanMs = client.elapsed();
    });
    injector->start();
    while (!injector->isFinished())
        QTest::qWait(5);
    injector->wait();
    delete injector;
    const quint32 end = platform::mouseHook().currentTime();
    GlobalMouseEvent::removeHook();
    capture.close();

    const auto events = MyDefine::readRecording(path);
    if (!events)
        return run;
    run.captured = events->size();
    QList<int> gaps;
    for (int i = 0; i < events->size(); ++i) {
        run.delaySum += events->at(i).delay;
        if (i > 0)
            gaps << events->at(i).delay;
    }
    // The server's span from the start to the last move: the last move's own time is not
    // known here, only that it lies before `end`; the bench's last sleep (1 ms) and the
    // clock read come after it.
    run.serverSpan = qint64(quint32(end - start));
    std::sort(gaps.begin(), gaps.end());
    if (!gaps.isEmpty()) {
        run.gapMedian = gaps[gaps.size() / 2];
        run.gapP99 = gaps[std::min(int(gaps.size()) - 1, int(gaps.size() * 99 / 100))];
    }
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    QList<Run> results;
    for (int i = 0; i < runs; ++i)
        results << runOnce(dir.filePath(QString("r%1.tvmr").arg(i)));
    std::sort(results.begin(), results.end(),
        [](const Run &a, const Run &b) { return a.serverSpan - a.delaySum < b.serverSpan - b.delaySum; });
    const Run &m = results[results.size() / 2];
    std::printf("capture_moves_injected: %d count\n", kMoves);
    std::printf("capture_moves_recorded: %d count\n", m.captured);
    std::printf("capture_completeness: %.3f ratio\n", double(m.captured) / kMoves);
    std::printf("capture_delay_sum: %lld ms\n", static_cast<long long>(m.delaySum));
    std::printf("capture_server_span: %lld ms\n", static_cast<long long>(m.serverSpan));
    std::printf("capture_delay_sum_vs_server_span: %.4f ratio\n", double(m.delaySum) / double(m.serverSpan));
    std::printf("capture_injection_span_client: %lld ms\n", static_cast<long long>(m.clientSpanMs));
    std::printf("capture_gap_median: %d ms\n", m.gapMedian);
    std::printf("capture_gap_p99: %d ms\n", m.gapP99);
    return m.captured == kMoves ? 0 : 1;
}
