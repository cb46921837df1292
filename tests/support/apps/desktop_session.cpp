// Runs a command on an X server of its own, as one kind of desktop shows windows:
//   desktop_session [--screen WxHxD] [--second-head WxH] bare|openbox|composited|nested COMMAND [ARGUMENTS...]
// "bare" is the X server alone, "openbox" adds a window manager that reparents and frames the
// windows, "composited" adds xcompmgr beside it. "nested" is a resizable Xephyr shown in a
// window of the X server: resizing that window (on PLENVO_TEST_HOST_DISPLAY) resizes Xephyr's
// screen, as a user changes the resolution. --screen gives the screen's size and depth
// (1920x1080x24 by default; Xephyr takes the host's depth). --second-head (nested only) gives
// Xephyr a second screen of that size, right of the first, both joined by Xinerama into one
// desktop of two monitors, as two graphics cards show one. The command gets DISPLAY and
// PLENVO_TEST_DESKTOP (the set-up's name); its exit status is the session's. Each part is
// waited for until it has really taken the display (the manager's check window, the
// compositor's selection), so the command never starts on a half-made desktop.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<pid_t> g_children;

void stopChildren()
{
    for (auto it = g_children.rbegin(); it != g_children.rend(); ++it)
        ::kill(*it, SIGTERM);
    for (auto it = g_children.rbegin(); it != g_children.rend(); ++it) {
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(*it, nullptr, WNOHANG) != 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (i == 99) {
                ::kill(*it, SIGKILL);
                ::waitpid(*it, nullptr, 0);
            }
        }
    }
    g_children.clear();
}

[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "desktop_session: %s\n", why.c_str());
    stopChildren();
    std::exit(2);
}

pid_t start(const std::vector<std::string> &argv)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork failed");
    if (pid == 0) {
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        std::fprintf(stderr, "desktop_session: cannot start %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    return pid;
}

bool childEnded(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

// Waits up to 20 s for ready(), failing when the part ended meanwhile.
template<typename Ready>
void waitUntil(const char *what, pid_t pid, Ready ready)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
        if (childEnded(pid))
            fail(std::string(what) + " ended before it was ready");
        if (std::chrono::steady_clock::now() > end)
            fail(std::string(what) + " was not ready within 20 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A window manager that follows the standard names its check window on the root window.
bool managerRuns(Display *display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data)
            == Success
        && type == XA_WINDOW && count == 1;
    if (data)
        XFree(data);
    return found;
}

bool compositorRuns(Display *display)
{
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, name.c_str(), False)) != None;
}

} // namespace

// Starts an X server with the arguments (after the display option) and returns its display
// once it accepts clients: it writes its number to a pipe then.
std::string startServer(std::vector<std::string> argv)
{
    int fds[2];
    if (::pipe(fds) != 0)
        fail("pipe failed");
    argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(fds[1])});
    g_children.push_back(start(argv));
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty())
        fail(argv[0] + " did not start");
    return ":" + number;
}

int main(int argc, char **argv)
{
    int first = 1;
    std::string screen = "1920x1080x24";
    std::string secondHead;
    for (; argc > first + 1; first += 2) {
        if (std::strcmp(argv[first], "--screen") == 0)
            screen = argv[first + 1];
        else if (std::strcmp(argv[first], "--second-head") == 0)
            secondHead = argv[first + 1];
        else
            break;
    }
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: desktop_session [--screen WxHxD] [--second-head WxH] "
                             "bare|openbox|composited|nested COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    const std::string setup = argv[first];
    if (setup != "bare" && setup != "openbox" && setup != "composited" && setup != "nested")
        fail("unknown set-up " + setup);
    if (!secondHead.empty() && setup != "nested")
        fail("--second-head needs the nested set-up");
    std::signal(SIGPIPE, SIG_IGN);
    ::unsetenv("XAUTHORITY");

    std::string display;
    if (setup == "nested") {
        // Room round Xephyr's window for it to grow.
        const std::string host = startServer({"Xvfb", "-screen", "0", "2560x1600x24", "-noreset", "-nolisten", "tcp"});
        ::setenv("DISPLAY", host.c_str(), 1);
        ::setenv("PLENVO_TEST_HOST_DISPLAY", host.c_str(), 1);
        std::vector<std::string> xephyr {"Xephyr", "-resizeable", "-screen", screen.substr(0, screen.rfind('x'))};
        if (!secondHead.empty())
            xephyr.insert(xephyr.end(), {"-screen", secondHead, "+xinerama"});
        xephyr.insert(xephyr.end(), {"-noreset", "-nolisten", "tcp"});
        display = startServer(xephyr);
    } else {
        display = startServer({"Xvfb", "-screen", "0", screen, "-noreset", "-nolisten", "tcp"});
    }
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("PLENVO_TEST_DESKTOP", setup.c_str(), 1);

    Display *x = XOpenDisplay(display.c_str());
    if (!x)
        fail("cannot open display " + display);
    if (setup != "bare" && setup != "nested") {
        const pid_t manager = start({"openbox", "--sm-disable"});
        g_children.push_back(manager);
        waitUntil("openbox", manager, [x] { return managerRuns(x); });
    }
    if (setup == "composited") {
        const pid_t compositor = start({"xcompmgr"});
        g_children.push_back(compositor);
        waitUntil("xcompmgr", compositor, [x] { return compositorRuns(x); });
    }
    XCloseDisplay(x);

    std::vector<std::string> command(argv + first + 1, argv + argc);
    const pid_t child = start(command);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    stopChildren();
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    std::fprintf(stderr, "desktop_session: %s ended by signal %d\n", command[0].c_str(), WTERMSIG(status));
    return 128 + WTERMSIG(status);
}
