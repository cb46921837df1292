#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <csignal>

// Settings every program of the suite makes before its application object exists. Header only,
// so a program needs no library for them: Uninstall links just its window's library, the window
// look and the platform layer below it.
namespace platform {

// Nothing in the suite draws with OpenGL, yet Qt's X11 plugin would load the system's OpenGL
// driver (with Mesa's software renderer some 40 MB resident). A value the user set is kept.
inline void preferNoOpenGl()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("none"));
}

// A write past the file size limit (ulimit -f) then fails with EFBIG and is reported like any
// other failed write, instead of ending the program in the middle of a save.
inline void ignoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

// True when a window can be shown: an X11 or Wayland display, or a Qt platform the user chose.
inline bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace platform
