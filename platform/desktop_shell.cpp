#include "platform/desktop_shell.h"

#include "platform/gui_thread.h"

#include <QDesktopServices>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcShell)

namespace platform {

bool DesktopShell::launch(const QUrl &url)
{
    const bool ok = runOnGui([&url] { return QDesktopServices::openUrl(url); });
    if (!ok)
        qCInfo(lcShell) << "no program took" << url.toString();
    return ok;
}

} // namespace platform
