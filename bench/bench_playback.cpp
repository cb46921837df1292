// Timing of recording playback as a window on the X server receives it: a generated recording
// of 5,000 events, 1 to 20 ms apart, played to a probe window. Prints, for the median run:
// the median and 99th-percentile lateness of each event against its scheduled time (the start
// call plus the recorded delays before it), and the total duration against the recorded sum.
// The cursor is eased between events; those moves are counted apart and not timed.
// Then, with the random delay on (25 ms either way), 30 wheel notches 70 ms apart: how late
// beyond its jitter each arrives (the playback tests only check that none comes early).
// Run under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_playback [runs]
#include "engine/recording_player.h"
#include "engine/setup_record.h"
#include "support/probe_window.h"
#include "support/recording_files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

constexpr int kEvents = 5000;

// Moves along a zigzag (every move lands somewhere new), with a click or a wheel notch now and
// then; each event reaches the probe as one event of its own, besides the easing moves.
QList<MouseEventRecord> generate(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> delay(1, 20);
    QList<MouseEventRecord> events;
    QPoint p(100, 100);
    while (events.size() < kEvents) {
        const int n = events.size();
        if (n % 100 == 50 && events.size() + 2 <= kEvents) {
            events << testsupport::mouseEvent(2, delay(rng), p.x(), p.y());
            events << testsupport::mouseEvent(4, delay(rng), p.x(), p.y());
            continue;
        }
        if (n % 100 == 75) {
            events << testsupport::mouseEvent(0, delay(rng), p.x(), p.y(), n % 2 ? 120 : -120);
            continue;
        }
        p = QPoint(100 + (n * 37) % 1700, 100 + (n * 11) % 850);
        events << testsupport::mouseEvent(1, delay(rng), p.x(), p.y());
    }
    return events;
}

class ArrivalClock : public QObject
{
public:
    explicit ArrivalClock(const QElapsedTimer &clock)
        : m_clock(clock)
    {
    }
    QList<qint64> arrivals; // ns on the bench's clock
    QList<int> kinds;
    QList<QPoint> places;
    QList<qint64> serverMs; // the X server's stamp: when the event was sent, not delivered
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
            arrivals.append(m_clock.nsecsElapsed());
            kinds.append(e->type() == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : e->type());
            places.append(e->type() == QEvent::Wheel
                    ? static_cast<QWheelEvent *>(e)->globalPosition().toPoint()
                    : static_cast<QMouseEvent *>(e)->globalPos());
            serverMs.append(qint64(static_cast<QInputEvent *>(e)->timestamp()));
            break;
        default: break;
        }
        return false;
    }

private:
    const QElapsedTimer &m_clock;
};

QEvent::Type arrivalKind(const MouseEventRecord &e)
{
    switch (e.code) {
    case 0: return QEvent::Wheel;
    case 2: return QEvent::MouseButtonPress;
    case 4: return QEvent::MouseButtonRelease;
    default: return QEvent::MouseMove;
    }
}

// The arrival of each recorded event: from the last event back, the latest arrival of its kind
// (and, for a move, at its place) before the arrival of the event after it. Easing may pass an
// event's place before the event itself moves there.
// A button or wheel event at the place of the move before it is preceded by a move back to that
// place when the cursor was eased away while waiting for it: that move-back is not the earlier
// move's arrival, which lies before the easing moves.
QList<int> matchArrivals(const QList<MouseEventRecord> &events, const ArrivalClock &a)
{
    QList<int> match;
    int bound = int(a.arrivals.size());
    for (int i = int(events.size()) - 1; i >= 0; --i) {
        const QEvent::Type kind = arrivalKind(events[i]);
        const QPoint place = events[i].pos();
        int j = bound - 1;
        while (j >= 0 && !(a.kinds[j] == kind && (kind != QEvent::MouseMove || a.places[j] == place)))
            --j;
        if (j < 0)
            return {};
        const bool nextActsHere = i + 1 < events.size() && arrivalKind(events[i + 1]) != QEvent::MouseMove
            && events[i + 1].pos() == place;
        if (kind == QEvent::MouseMove && nextActsHere) {
            const bool previousMoves = i > 0 && arrivalKind(events[i - 1]) == QEvent::MouseMove;
            for (int k = j - 1; k >= 0 && a.kinds[k] == QEvent::MouseMove; --k) {
                if (previousMoves && a.places[k] == events[i - 1].pos())
                    break;
                if (a.places[k] == place) {
                    j = k;
                    break;
                }
            }
        }
        match.prepend(j);
        bound = j;
    }
    return match;
}

struct RunResult
{
    double medianMs = 0;
    double p99Ms = 0;
    double serverP99Ms = 0;
    double totalMs = 0;
    double sumMs = 0;
    int easingMoves = 0;
    bool valid = false;
};

double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

// Plays the file to its end while `arrivals` notes what the probe receives; returns when the
// playback started, on the arrivals' clock.
qint64 playToProbe(const QString &file, SetUpRecord settings, testsupport::ProbeWindow &probe,
    ArrivalClock &arrivals, const QElapsedTimer &clock)
{
    probe.installEventFilter(&arrivals);
    MouseWork1 player(&settings, file);
    QEventLoop loop;
    QObject::connect(&player, &MouseWork1::threadEnd, &loop, &QEventLoop::quit);
    const qint64 start = clock.nsecsElapsed();
    player.start();
    loop.exec();
    // The probe must have every event before the figures are taken.
    QEventLoop drain;
    QTimer::singleShot(300, &drain, &QEventLoop::quit);
    drain.exec();
    stopPlaybackThread(&player);
    player.wait();
    probe.removeEventFilter(&arrivals);
    return start;
}

RunResult runOnce(const QString &file, const QList<MouseEventRecord> &events, testsupport::ProbeWindow &probe)
{
    QElapsedTimer clock;
    clock.start();
    ArrivalClock arrivals(clock);
    const qint64 start = playToProbe(file, SetUpRecord(), probe, arrivals, clock);

    RunResult r;
    const QList<int> match = matchArrivals(events, arrivals);
    if (match.size() != events.size()) {
        std::fprintf(stderr, "probe received %d events, not all %d recorded ones (moves %d, wheel %d)\n",
            int(arrivals.arrivals.size()), int(events.size()), int(arrivals.kinds.count(QEvent::MouseMove)),
            int(arrivals.kinds.count(QEvent::Wheel)));
        return r;
    }
    r.easingMoves = int(arrivals.arrivals.size() - events.size());
    std::vector<double> lateness;
    std::vector<double> atServer; // against the earliest event, in whole server milliseconds
    qint64 scheduled = 0;
    for (int i = 0; i < events.size(); ++i) {
        scheduled += qint64(events[i].delay) * 1000000;
        lateness.push_back(double(arrivals.arrivals[match[i]] - start - scheduled) / 1e6);
        atServer.push_back(double(arrivals.serverMs[match[i]]) - double(scheduled) / 1e6);
    }
    const double earliest = *std::min_element(atServer.begin(), atServer.end());
    for (double &v : atServer)
        v -= earliest;
    r.serverP99Ms = percentile(atServer, 0.99);
    r.medianMs = percentile(lateness, 0.5);
    r.p99Ms = percentile(lateness, 0.99);
    r.totalMs = double(arrivals.arrivals[match.last()] - start) / 1e6;
    r.sumMs = double(scheduled) / 1e6;
    r.valid = true;
    return r;
}

// Notches at one place (nothing eased between them), with the random delay on: how far past
// the latest moment its jitter allows each one arrives, in ms; empty when some never came.
std::vector<double> jitterLateness(const QString &file, testsupport::ProbeWindow &probe)
{
    constexpr int kNotches = 30, kDelay = 70, kAmplitude = 25;
    QList<MouseEventRecord> events;
    for (int i = 0; i < kNotches; ++i)
        events << testsupport::mouseEvent(0, i ? kDelay : 200, 300, 400, 120);
    if (!testsupport::writeRecording(file, events))
        return {};
    QElapsedTimer clock;
    clock.start();
    ArrivalClock arrivals(clock);
    SetUpRecord settings;
    settings.randomPlaybackDelayOn = 1;
    settings.randomIntervalMaxMs = kAmplitude;
    const qint64 start = playToProbe(file, settings, probe, arrivals, clock);
    std::vector<double> late;
    qint64 due = 0;
    for (int i = 0, at = 0; i < kNotches; ++i, ++at) {
        due += events[i].delay;
        while (at < arrivals.kinds.size() && arrivals.kinds[at] != QEvent::Wheel)
            ++at;
        if (at >= arrivals.kinds.size())
            return {};
        late.push_back(double(arrivals.arrivals[at] - start) / 1e6 - double(due + kAmplitude));
    }
    return late;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Every move must reach the probe as its own event (the application sets the default).
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QLoggingCategory::setFilterRules("plenvo.*.debug=false");
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    QTemporaryDir dir;
    std::mt19937 rng(20240101);
    const QList<MouseEventRecord> events = generate(rng);
    const QString file = dir.filePath("bench.tvmr");
    if (!testsupport::writeRecording(file, events))
        return 1;

    testsupport::ProbeWindow probe(QRect(0, 0, 1920, 1080));
    probe.setRecordMoves(false);
    if (!probe.showAndWait()) {
        std::fprintf(stderr, "no probe window: is an X server running?\n");
        return 1;
    }

    std::vector<RunResult> results;
    for (int i = 0; i < runs; ++i) {
        const RunResult r = runOnce(file, events, probe);
        if (!r.valid)
            return 1;
        std::fprintf(stderr,
            "run %d: median %.3f ms, p99 %.3f ms (%.0f ms as the server stamped it), total %.1f ms of %.1f "
            "ms\n",
            i + 1, r.medianMs, r.p99Ms, r.serverP99Ms, r.totalMs, r.sumMs);
        results.push_back(r);
    }
    // The run with the median p99 stands for all.
    std::sort(results.begin(), results.end(),
        [](const RunResult &a, const RunResult &b) { return a.p99Ms < b.p99Ms; });
    const RunResult &m = results[results.size() / 2];
    std::printf("playback_events: %d events\n", int(events.size()));
    std::printf("playback_easing_moves: %d moves\n", m.easingMoves);
    std::printf("playback_lateness_median: %.3f ms\n", m.medianMs);
    std::printf("playback_lateness_p99: %.3f ms\n", m.p99Ms);
    std::printf("playback_lateness_p99_server_stamp: %.0f ms\n", m.serverP99Ms);
    std::printf("playback_total: %.1f ms\n", m.totalMs);
    std::printf("playback_recorded_sum: %.1f ms\n", m.sumMs);
    std::printf("playback_total_error: %.4f %%\n", 100.0 * (m.totalMs - m.sumMs) / m.sumMs);

    const std::vector<double> late = jitterLateness(dir.filePath("jitter.tvmr"), probe);
    if (late.empty()) {
        std::fprintf(stderr, "the probe did not receive every notch of the jitter run\n");
        return 1;
    }
    std::printf("playback_jitter_lateness_median: %.3f ms\n", percentile(late, 0.5));
    std::printf("playback_jitter_lateness_worst: %.3f ms\n", percentile(late, 1.0));
    return 0;
}
