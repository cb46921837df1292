#include "app_start.h"

#include <QElapsedTimer>
#include <QTest>

namespace testsupport {

std::unique_ptr<AppProcess> startAccepted(const AppSandbox &sandbox)
{
    auto app = std::make_unique<AppProcess>(sandbox);
    if (!app->start() || !app->waitForWindow(QStringLiteral("Tavrin鼠标连点器")))
        return nullptr;
    // The disclaimer: a 440 x 329 window whose "同意" sits at (344, 285).
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        for (const X11Window &w : app->viewableWindows()) {
            if (w.geometry.size() == QSize(440, 329)) {
                clickInWindow(w, QPoint(344, 285));
                return waitForViewable(w.id, false, 3000) ? std::move(app) : nullptr;
            }
        }
        QTest::qWait(50);
    }
    return nullptr;
}

} // namespace testsupport
