/*
 * Holds the process-wide Shell, a DesktopShell unless setShell() swaps it, and checks each request
 * before it reaches the implementation's launch(): openPath() turns an existing path into a file
 * URL and goes through openUrl(), which refuses anything invalid or relative.
 */
#include "platform/shell.h"

#include "platform/desktop_shell.h"
#include "platform/instance.h"

#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcShell, "plenvo.platform.shell", QtInfoMsg)

namespace platform {

namespace {
Instance<Shell> &holder()
{
    static Instance<Shell> instance([] { return std::make_unique<DesktopShell>(); });
    return instance;
}
} // namespace

bool Shell::openUrl(const QUrl &url)
{
    if (!url.isValid() || url.isRelative()) {
        qCInfo(lcShell) << "refusing to open" << url.toString() << "(not an absolute URL)";
        return false;
    }
    return launch(url);
}

bool Shell::openPath(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        qCInfo(lcShell) << "nothing to open at" << path;
        return false;
    }
    // The absolute path makes the file URL absolute, so it passes openUrl()'s check.
    return openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

Shell &shell()
{
    return holder().get();
}

std::unique_ptr<Shell> setShell(std::unique_ptr<Shell> replacement)
{
    return holder().replace(std::move(replacement));
}

} // namespace platform
