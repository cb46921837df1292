// Quorel: installs Plenvo, silently ("/S", or "setups" in an argument) or through its window.
// Exit code 0 after a successful installation, 1 when it failed or the command line named an
// unusable folder.
#include "installer/command_line.h"
#include "installer/install_constants.h"
#include "installer/payload.h"
#include "installer/qanzhuang.h"
#include "platform/qt_environment.h"
#include "platform/window_visual.h"
#include "widgets/qt_translations.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char **argv)
{
    platform::ignoreFileSizeSignal();
    const installer::InstallOptions options = installer::parseInstallArguments(argc, argv);
    // A silent installation needs no display.
    if (options.silent && !platform::displayAvailable())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::preferNoOpenGl();
    platform::DevicePixels devicePixels;

    QApplication app(argc, argv);
    devicePixels.handToChildren();
    // A silent installation shows no window, so it runs on any display.
    if (!options.silent && platform::refuseUndrawableDisplay("Quorel"))
        return 1;
    // No Debian font answers to the window's Windows fonts.
    for (const char *family : { "微软雅黑", "黑体", "Microsoft YaHei" })
        QFont::insertSubstitutions(QString::fromUtf8(family),
            { QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC") });
    plenvo::installQtTranslations();

    Qanzhuang window;
    window.setPayload(installer::embeddedPayload());
    if (options.channel)
        installer::setChannelCode(*options.channel);
    if (options.directory) {
        QString error;
        const QString dir = installer::installDirFromSwitch(*options.directory, &error);
        if (dir.isEmpty()) {
            std::fprintf(stderr, "Quorel: %s\n", qUtf8Printable(error));
            if (!options.silent)
                QMessageBox::warning(nullptr, QStringLiteral("提示"), error);
            return 1;
        }
        window.setInstallDir(dir);
    }

    if (options.silent) {
        const bool ok = window.installSilently();
        window.waitForWork();
        return ok ? 0 : 1;
    }
    window.show();
    const int code = app.exec();
    window.waitForWork();
    return code;
}
