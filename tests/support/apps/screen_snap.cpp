// Writes what the X screen shows as a PNG, once a window with the given title is on it:
//   screen_snap OUT.png [TITLE [DELAY_MS]]
// With a title, only that window's rectangle is written (after DELAY_MS, default 500).
#include "support/x11_windows.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: screen_snap OUT.png [TITLE [DELAY_MS]]\n");
        return 2;
    }
    QImage image;
    if (args.size() > 1) {
        const auto window = testsupport::waitForWindow(args[1], 0, 20000);
        if (!window) {
            std::fprintf(stderr, "screen_snap: no window titled %s\n", qPrintable(args[1]));
            return 1;
        }
        QTest::qWait(args.size() > 2 ? args[2].toInt() : 500);
        image = testsupport::grabWindow(*testsupport::windowInfo(window->id));
    } else {
        image = testsupport::grabScreen();
    }
    return image.save(args[0]) ? 0 : 1;
}
