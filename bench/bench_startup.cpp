// Time from starting the Plenvo program to a responsive main window, with every server it
// talks to at start accepting requests and never answering. Runs on the X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_startup [runs]
// Responsive means: the window is mapped, its background is painted (its pixels are no longer
// the black of a fresh window), and its event loop has answered a _NET_WM_PING round trip.
#include "support/app_process.h"
#include "support/loopback_server.h"
#include "support/x11_windows.h"

#include "platform/x11_display.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

const QString kTitle = QStringLiteral("Tavrin鼠标连点器");

bool painted(const testsupport::X11Window &window)
{
    const QImage shot = testsupport::grabWindow(window);
    // A spot of the background gradient, away from every widget.
    return !shot.isNull() && qRed(shot.pixel(465, 300)) > 150;
}

// Sends _NET_WM_PING to the window and waits for its answer on the root window. Without a
// window manager the benchmark may listen for it there.
bool pingRoundTrip(unsigned long window, int timeoutMs)
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const Window root = DefaultRootWindow(dpy);
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
    XSelectInput(dpy, root, SubstructureNotifyMask | SubstructureRedirectMask);
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(ping);
    e.xclient.data.l[1] = CurrentTime;
    e.xclient.data.l[2] = long(window);
    XSendEvent(dpy, window, False, NoEventMask, &e);
    XFlush(dpy);
    QElapsedTimer clock;
    clock.start();
    bool answered = false;
    while (!answered && !clock.hasExpired(timeoutMs)) {
        while (XPending(dpy)) {
            XEvent reply;
            XNextEvent(dpy, &reply);
            answered |= reply.type == ClientMessage && reply.xclient.message_type == protocols
                && Atom(reply.xclient.data.l[0]) == ping;
        }
        if (!answered)
            QTest::qSleep(1);
    }
    XCloseDisplay(dpy);
    return answered;
}

std::optional<double> oneRun(const QByteArray &serverBase)
{
    testsupport::AppSandbox sandbox;
    sandbox.installProduct(QStringLiteral("S-1-5-21-1-1-1KWZT"));
    sandbox.setServerBase(serverBase);
    testsupport::AppProcess app(sandbox);
    QElapsedTimer clock;
    clock.start();
    if (!app.start())
        return std::nullopt;
    std::optional<testsupport::X11Window> window;
    while (!clock.hasExpired(20000)) {
        if (!window)
            window = testsupport::findWindows(kTitle, app.pid()).value(0);
        if (window && window->id && testsupport::windowInfo(window->id)->viewable && painted(*window)
            && pingRoundTrip(window->id, 5000))
            return double(clock.nsecsElapsed()) / 1e6;
        if (window && !window->id)
            window.reset();
        QTest::qSleep(2);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    testsupport::LoopbackServer server(testsupport::LoopbackServer::Tls::Off, 600000);
    for (const char *path :
        { "/index.php/api/Index/bootRecord", "/index.php/api/index/begin", "/index.php/api/index/renew" })
        server.script(path, testsupport::ScriptedReply::hanging());

    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const std::optional<double> ms = oneRun(server.baseUrl());
        if (!ms) {
            std::fprintf(stderr, "run %d: no responsive main window within 20 s\n", i);
            return 1;
        }
        times.push_back(*ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("startup_to_responsive_window_hanging_servers: %.1f ms\n", times[times.size() / 2]);
    std::printf("startup_to_responsive_window_hanging_servers_max: %.1f ms\n", times.back());
    std::printf("requests_held_by_server: %d\n", int(server.requests().size()));
    return 0;
}
