#include "app/app_log.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/startup_services.h"
#include "engine/recognition.h"
#include "platform/qt_environment.h"
#include "platform/termination_signals.h"
#include "platform/window_visual.h"
#include "widgets/gui_setup.h"
#include "widgets/prompt_dialog.h"
#include "widgets/qt_translations.h"
#include "widgets/window_shapes.h"

#include <QApplication>
#include <QThread>

int main(int argc, char *argv[])
{
    platform::ignoreFileSizeSignal();
    platform::preferNoOpenGl();
    platform::DevicePixels devicePixels;
    QApplication app(argc, argv);
    devicePixels.handToChildren();
    if (platform::refuseUndrawableDisplay("Plenvo"))
        return 1;
    QCoreApplication::setApplicationName(QStringLiteral("Plenvo"));
    qCInfo(lcApp) << "主线程：" << QThread::currentThreadId();

    // Asked before the window exists: a refused start sends no report, writes no state file
    // and grabs no key.
    SingleInstanceGuard guard;
    const SingleInstanceGuard::Outcome outcome = guard.checkOtherInstance();
    if (outcome == SingleInstanceGuard::Outcome::Notified)
        return -1;

    plenvo::installFontSubstitutions();
    plenvo::registerResources();
    plenvo::installQtTranslations();
    plenvo::installWindowShapes();

    if (outcome == SingleInstanceGuard::Outcome::Unreachable) {
        // Another copy works on the same data (from another session, say): running beside it
        // would save over what it saves.
        MyPrompt prompt(
            QStringLiteral("本软件已在运行（可能在另一个会话中），请先退出正在运行的程序。"), false);
        prompt.cancelButton->hide();
        prompt.exec();
        return -1;
    }

    // Set up before the window: a signal that comes while it is built waits in the event loop.
    platform::TerminationSignals terminationSignals;

    Plenvo window;
    QObject::connect(&guard, &SingleInstanceGuard::activationRequested, &window, &Plenvo::bringToFront);
    QObject::connect(&terminationSignals, &platform::TerminationSignals::received, &window,
        &Plenvo::onTerminationSignal);
    window.show();
    // The first find picture of a macro then runs about as fast as the later ones.
    SearchPreparation searchPreparation;
    startup::checkForUpdate(&window);
    return app.exec();
}
