#include "platform/desktop_shell.h"

#include "platform/gui_thread.h"

#include <QDesktopServices>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcShell)

namespace platform {

bool DesktopShell::launch(const QUrl &url)
{
    const bool ok = runOnGui([&url] { return QDesktopServices::openUrl(url); });
    // The query is left out: the customer-service link carries the device code there.
    if (!ok)
        qCInfo(lcShell) << "no program took" << url.toString(QUrl::RemoveQuery);
    return ok;
}

} // namespace platform
