// Uninstall: hands the removal over to the full uninstaller beside it and ends with 1; its
// window shows only when that program cannot be started. Arguments are not read.
#include "platform/qt_environment.h"
#include "platform/window_visual.h"
#include "uninstaller/xiezai.h"
#include "widgets/qt_translations.h"
#include "widgets/window_shapes.h"

#include <QApplication>
#include <QFont>

#include <cstdio>

int main(int argc, char **argv)
{
    platform::ignoreFileSizeSignal();
    platform::preferNoOpenGl();
    platform::DevicePixels devicePixels;
    // The hand-over needs no display; only the window that shows when it fails does.
    if (!platform::displayAvailable()) {
        QCoreApplication app(argc, argv);
        devicePixels.handToChildren();
        if (!startFullUninstaller(QCoreApplication::applicationDirPath()))
            std::fprintf(stderr, "Uninstall: 无法启动卸载程序 %s/Vestrel，且没有显示器可以显示窗口\n",
                qUtf8Printable(QCoreApplication::applicationDirPath()));
        return 1;
    }
    QApplication app(argc, argv);
    devicePixels.handToChildren();
    // On a display its window cannot be drawn on, the hand-over is all it can do.
    const QString undrawable = platform::undrawableDisplay();
    if (!undrawable.isEmpty()) {
        if (!startFullUninstaller(QCoreApplication::applicationDirPath()))
            std::fprintf(stderr, "Uninstall: cannot start %s/Vestrel, and %s\n",
                qUtf8Printable(QCoreApplication::applicationDirPath()), qUtf8Printable(undrawable));
        return 1;
    }
    // No Debian font answers to the window's "微软雅黑".
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"),
        { QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC") });
    plenvo::installQtTranslations();
    plenvo::installWindowShapes();
    MyXiezai window;
    window.begin();
    return app.exec();
}
