#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QVector>
#include <QtGlobal>

#include <csignal>
#include <utility>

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

// Qt's display scaling stays off, however the desktop asks for it: synthesized input, screen
// grabs, the mouse hook and stored steps all speak the X server's pixels, and the windows are
// laid out in fixed pixels, so a logical pixel of the toolkit's would be a second kind of
// coordinate. Made before the application object exists; the attribute alone leaves
// QT_SCALE_FACTOR and QT_DEVICE_PIXEL_RATIO in force, so those are taken out of the
// environment too. handToChildren() puts the user's values back once the application object
// exists (Qt has read them by then), so that the programs Plenvo starts and the browser still
// scale as the user asked.
class DevicePixels
{
public:
    DevicePixels()
    {
        QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
        for (const char *name : { "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                 "QT_ENABLE_HIGHDPI_SCALING", "QT_DEVICE_PIXEL_RATIO" }) {
            if (!qEnvironmentVariableIsSet(name))
                continue;
            m_userValues.append({ name, qgetenv(name) });
            qunsetenv(name);
        }
    }

    void handToChildren()
    {
        for (const auto &[name, value] : std::as_const(m_userValues))
            qputenv(name, value);
        m_userValues.clear();
    }

private:
    QVector<std::pair<const char *, QByteArray>> m_userValues;
};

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
