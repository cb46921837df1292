/*
 * Starts Plenvo in the sandbox, waits for its main window and agrees to the disclaimer; at any
 * failed step the AppProcess is destroyed, which kills the program.
 */
#include "app_start.h"

namespace testsupport {

std::unique_ptr<AppProcess> startAccepted(const AppSandbox &sandbox)
{
    auto app = std::make_unique<AppProcess>(sandbox);
    if (!app->start() || !app->waitForWindow(QStringLiteral("Tavrin鼠标连点器")))
        return nullptr;
    return agreeToDisclaimer(*app) ? std::move(app) : nullptr;
}

} // namespace testsupport
