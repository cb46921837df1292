// Resident memory of the Plenvo program: 10 s after its start, after a recording, its replay
// and a macro run, and after ten more replays. Runs on the X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_memory [program]
// program defaults to the build's Plenvo (give an installed copy to measure that one). The
// user's own QT_XCB_GL_INTEGRATION, if set, reaches the program.
#include "app/state_file.h"
#include "platform/input.h"
#include "platform/registry_settings.h"
#include "support/app_process.h"
#include "support/loopback_server.h"
#include "support/macro_steps.h"
#include "support/probe_window.h"
#include "support/x11_windows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cstdio>

using testsupport::AppProcess;
using testsupport::AppSandbox;
using testsupport::ProbeEvent;

namespace {

constexpr int kF6 = 0x75, kF10 = 0x79, kF11 = 0x7A;
const QString kTitle = QStringLiteral("Tavrin鼠标连点器");
const QByteArray kReportPath = "/index.php/api/Index/scanningRecord";
// The work happens right of and below the main window, on a probe window.
const QRect kArea(1000, 620, 900, 440);
const QPoint kMacroTab(75, 148);
const QPoint kRow0(260, 153);

// Reads the VmRSS line of /proc/<pid>/status, which is in kB, and turns it into MB: "VmRSS:
// 51200 kB" gives "51200" after the label and spaces, so 50.0 MB. It returns -1 if the file cannot
// be opened or has no such line.
double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Keys are acted on at most every 200 ms.
void pressKey(int vk)
{
    // The 250 ms wait is longer than the 200 ms limit, so two taps sent in a row are each acted on
    // rather than one being dropped.
    QTest::qWait(250);
    testsupport::tapKey(vk);
}

// The program runs as a separate process, so the bench learns that a step ended from the reports
// it posts. This counts posts to the report path whose JSON body has the given "type". A body with
// no "type" reads as 0.
int reportsOfType(const testsupport::LoopbackServer &server, int type)
{
    int n = 0;
    for (const auto &r : server.requests()) {
        if (r.path.startsWith(kReportPath) && QJsonDocument::fromJson(r.body).object().value("type").toInt() == type)
            ++n;
    }
    return n;
}

// Polls every 50 ms through qWait, so the bench's own events keep being served. It tests the
// condition before the clock, so a condition that already holds returns at once.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.hasExpired(timeoutMs))
            return false;
        QTest::qWait(50);
    }
    return true;
}

// Returns false so that run() can report a failure and give up in one statement.
bool fail(const char *what)
{
    std::fprintf(stderr, "bench_memory: %s\n", what);
    return false;
}

bool run(const QString &program)
{
    AppSandbox sandbox;
    testsupport::LoopbackServer server { testsupport::LoopbackServer::Tls::Off, 600000 };
    if (!sandbox.isValid() || !server.isListening())
        return fail("no sandbox or server");
    server.script(kReportPath, testsupport::ScriptedReply::json(R"({"code":200})"));
    sandbox.setServerBase(server.baseUrl());
    // A device code and a channel, as the installer leaves them (no log-in token).
    if (!sandbox.setRegistryText(platform::kProductKeyPath, QStringLiteral("deviceCode"), QStringLiteral("S-1-5-21-1-2-3KWZT"))
        || !sandbox.setRegistryText(platform::kProductKeyPath, QStringLiteral("channelID"), QStringLiteral("7")))
        return fail("cannot write the store");

    const QString out = sandbox.root() + QStringLiteral("/out");
    QDir().mkpath(out);
    QDir().mkpath(sandbox.appDataPath());
    // Sets no recording countdown, so F10 starts recording at once. It turns off the floating ball
    // and the hiding of the main window, and turns on every record option so the moves are kept.
    // The program reads this file when it starts.
    SetUpRecord settings = statefile::withFirstStartDefaults(SetUpRecord(), out);
    settings.recordCountdownS = 0;
    settings.showFloatingBall = 0;
    settings.autoHideMainWindow = 0;
    settings.recordClicks = settings.recordMoves = settings.recordWheel = settings.keepIntervals = 1;
    if (!statefile::save(sandbox.stateFilePath(), statefile::serialize(settings, {})))
        return fail("cannot write the state file");
    const QPoint first(1100, 700), second(1600, 900);
    if (!testsupport::writeMacroFile(out + "/clicks.tvmc", { testsupport::clickStep(first), testsupport::clickStep(second) }))
        return fail("cannot write the macro");
    // Writes a macro list with one entry that points at clicks.tvmc, the macro that F6 runs later.
    QFile list(sandbox.appDataPath() + "/Event3.data");
    if (!list.open(QIODevice::WriteOnly))
        return fail("cannot write the macro list");
    list.write(QJsonDocument(QJsonObject { { "data",
                                 QJsonArray { QJsonObject { { "name", "clicks" }, { "path", out + "/clicks.tvmc" } } } } })
                   .toJson());
    list.close();

    testsupport::ProbeWindow probe(kArea);
    if (!probe.showAndWait())
        return fail("the probe window did not show");

    AppProcess app(sandbox, program);
    if (!app.start() || !app.waitForWindow(kTitle))
        return fail("Plenvo did not start");
    const auto main = app.waitForWindow(kTitle);
    if (!testsupport::agreeToDisclaimer(app))
        return fail("no disclaimer");
    // The first reading comes after 10 s of idle following the disclaimer.
    QTest::qWait(10000);
    std::printf("rss_idle_10s: %.1f MB\n", residentMb(app.pid()));
    std::fflush(stdout);

    // A recording of 600 moves, 5 ms apart.
    platform::input().moveTo(kArea.center());
    pressKey(kF10);
    QTest::qWait(500);
    // The x offsets (i*37)%800 and y offsets (i*13)%360 stay within 50..849 and 50..409, which
    // keeps all 600 points inside the 900 x 440 probe area.
    for (int i = 0; i < 600; ++i) {
        platform::input().moveTo(kArea.topLeft() + QPoint(50 + (i * 37) % 800, 50 + (i * 13) % 360));
        QTest::qWait(5);
    }
    pressKey(kF10);
    // One type-2 report means the recording has been closed. Only after that does F11 replay it.
    if (!waitUntil([&] { return reportsOfType(server, 2) == 1; }, 10000))
        return fail("the recording did not end");
    pressKey(kF11);
    if (!waitUntil([&] { return reportsOfType(server, 3) == 1; }, 60000))
        return fail("the replay did not end");

    // Clicking the macro tab and then a row picks the macro for F6. Clearing the probe first
    // leaves only the macro's clicks in it.
    testsupport::clickInWindow(*main, kMacroTab);
    QTest::qWait(300);
    testsupport::clickInWindow(*main, kRow0);
    probe.clear();
    pressKey(kF6);
    if (!waitUntil([&] { return reportsOfType(server, 4) == 1; }, 20000))
        return fail("the macro did not run");
    // The extra 2 s lets the end of the macro run settle before memory is read.
    QTest::qWait(2000);
    std::printf("rss_after_record_replay_macro: %.1f MB\n", residentMb(app.pid()));
    std::fflush(stdout);

    for (int i = 0; i < 10; ++i) {
        pressKey(kF11);
        // The first replay made report 1, so replay i of this loop waits for report i + 2, which
        // is also the number in its label.
        if (!waitUntil([&] { return reportsOfType(server, 3) == i + 2; }, 60000))
            return fail("a further replay did not end");
        std::printf("rss_after_replay_%d: %.1f MB\n", i + 2, residentMb(app.pid()));
        std::fflush(stdout);
    }
    // Leaves no key or button held down when the bench ends.
    platform::input().releaseAll();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Plenvo");
    return run(program) ? 0 : 1;
}
