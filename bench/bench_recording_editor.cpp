// How quickly the recording editor opens an hour-long recording (450,000 events, one every
// 8 ms as a recording at 125 Hz holds, a longer pause now and then) and builds its further
// pages. Prints medians over the runs: opening to the first page shown (reading the file
// included), each further page as the table is scrolled to its end, and a save of the whole
// recording. Targets: under 300 ms to open, under 50 ms a page. BENCH_VERBOSE=1 prints every
// page.
// Run under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_recording_editor [runs]
#include "engine/setup_record.h"
#include "recorder/edit_mouse_recording.h"
#include "support/recording_files.h"
#include "widgets/gui_setup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kEvents = 450000;
constexpr int kPages = 20;

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("plenvo.*=false"));
    plenvo::installFontSubstitutions();
    plenvo::registerResources();
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;

    QTemporaryDir dir;
    const QString path = dir.filePath("hour.tvmr");
    QList<MouseEventRecord> events;
    events.reserve(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        const int code = i % 50 == 10 ? LeftDownEvent : i % 50 == 11 ? LeftUpEvent : MoveEvent;
        events << testsupport::mouseEvent(code, i % 400 ? 8 : 1200, 100 + i % 1700, 100 + (i / 7) % 900);
    }
    if (!testsupport::writeRecording(path, events)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    SetUpRecord settings;
    UserState user;
    WindowList windows;
    QList<double> open, page, save;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        EditMouseRecording editor(&user, &windows, &settings, nullptr, path, 1);
        editor.show();
        if (!QTest::qWaitForWindowExposed(&editor)) {
            std::fprintf(stderr, "the editor window was never shown\n");
            return 1;
        }
        QApplication::processEvents();
        open << t.nsecsElapsed() / 1e6;

        QScrollBar *bar = editor.table.verticalScrollBar();
        for (int p = 0; p < kPages; ++p) {
            const int before = editor.table.rowCount();
            t.restart();
            bar->setValue(bar->maximum());
            const double built = t.nsecsElapsed() / 1e6;
            QApplication::processEvents();
            page << t.nsecsElapsed() / 1e6;
            if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                std::fprintf(stderr, "page %d: built in %.1f ms, shown after %.1f ms, %d rows\n", p, built,
                    page.last(), editor.table.rowCount());
            if (editor.table.rowCount() == before)
                std::fprintf(stderr, "no further page was built\n");
        }

        editor.loopSpin.setValue(2);
        t.restart();
        editor.save();
        save << t.nsecsElapsed() / 1e6;
        editor.hide();
    }
    std::printf("recording_editor_open_450000_events: %.1f ms\n", median(open));
    std::printf("recording_editor_next_page: %.1f ms\n", median(page));
    std::printf("recording_editor_save_450000_events: %.1f ms\n", median(save));
    return 0;
}
