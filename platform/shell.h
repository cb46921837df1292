#pragma once

#include <QString>
#include <QUrl>

#include <memory>

namespace platform {

// Hands addresses, files and folders to the user's default programs.
class Shell
{
public:
    virtual ~Shell() = default;

    // Opens an absolute URL (with a scheme) in the program registered for it. A relative or
    // invalid URL is refused: whatever reaches the opener must never read as an option.
    bool openUrl(const QUrl &url);

    // Opens an existing file with its program, or a folder in the file manager; the path
    // travels as a file URL. False when nothing exists at path.
    bool openPath(const QString &path);

protected:
    // Receives only valid absolute URLs.
    virtual bool launch(const QUrl &url) = 0;
};

Shell &shell();
std::unique_ptr<Shell> setShell(std::unique_ptr<Shell> replacement);

} // namespace platform
