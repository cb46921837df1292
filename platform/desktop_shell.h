#pragma once

#include "platform/shell.h"

namespace platform {

// QDesktopServices (xdg-open and friends), called on the GUI thread.
class DesktopShell : public Shell
{
protected:
    bool launch(const QUrl &url) override;
};

} // namespace platform
