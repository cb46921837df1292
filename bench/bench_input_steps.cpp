// How closely the wheel step keeps its schedule as a window on the X server receives it: a
// step of 4 notches over 600 ms (one every 150 ms), run 20 times on the macro runner. Prints
// the median and worst lateness of a notch against its tick (the run's start plus 150 ms per
// notch) and the shortest and longest gap between two notches.
// Run under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_input_steps [runs]
#include "engine/action_records.h"
#include "platform/input.h"
#include "support/macro_harness.h"
#include "support/probe_window.h"

#include <QApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kNotches = 4, kTickMs = 150;

double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules("plenvo.*.debug=false");
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    testsupport::ProbeWindow probe(QRect(0, 0, 1920, 1080));
    if (!probe.showAndWait()) {
        std::fprintf(stderr, "no probe window: is an X server running?\n");
        return 1;
    }
    platform::input().moveTo(QPoint(800, 500));

    MouseRollerData roller;
    roller.steps = kNotches;
    roller.deltaPerStep = 120;
    roller.duration = kNotches * kTickMs;
    std::vector<double> lateness, gaps;
    for (int run = 0; run < runs; ++run) {
        probe.clear();
        testsupport::MacroProbe macro({ makeActionNode(roller) }, 0);
        const qint64 start = probe.elapsed();
        macro.start();
        if (!macro.waitForEnd() || !probe.waitForCount(testsupport::ProbeEvent::Wheel, kNotches)) {
            std::fprintf(stderr, "run %d: the notches did not all arrive\n", run + 1);
            return 1;
        }
        macro.stopAndWait();
        const QList<testsupport::ProbeEvent> wheels = probe.events(testsupport::ProbeEvent::Wheel);
        for (int i = 0; i < kNotches; ++i) {
            lateness.push_back(double(wheels[i].msecs - start - (i + 1) * kTickMs));
            if (i > 0)
                gaps.push_back(double(wheels[i].serverMsecs - wheels[i - 1].serverMsecs));
        }
    }
    std::printf("wheel_step_notches: %d notches\n", int(lateness.size()));
    std::printf("wheel_step_lateness_median: %.0f ms\n", percentile(lateness, 0.5));
    std::printf("wheel_step_lateness_worst: %.0f ms\n", percentile(lateness, 1.0));
    std::printf("wheel_step_gap_shortest: %.0f ms\n", percentile(gaps, 0.0));
    std::printf("wheel_step_gap_longest: %.0f ms\n", percentile(gaps, 1.0));
    return 0;
}
