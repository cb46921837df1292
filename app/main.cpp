#include "app/app_log.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/startup_services.h"
#include "platform/qt_environment.h"
#include "platform/termination_signals.h"
#include "widgets/gui_setup.h"
#include "widgets/qt_translations.h"
#include "widgets/window_shapes.h"

#include <QApplication>
#include <QThread>

int main(int argc, char *argv[])
{
    platform::ignoreFileSizeSignal();
    platform::preferNoOpenGl();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Plenvo"));
    qCInfo(lcApp) << "主线程：" << QThread::currentThreadId();

    // Asked before the window exists: a refused start sends no report, writes no state file
    // and grabs no key.
    SingleInstanceGuard guard;
    if (guard.checkOtherInstance())
        return -1;

    // Set up before the window: a signal that comes while it is built waits in the event loop.
    platform::TerminationSignals terminationSignals;

    plenvo::installFontSubstitutions();
    plenvo::registerResources();
    plenvo::installQtTranslations();
    plenvo::installWindowShapes();

    Plenvo window;
    QObject::connect(&guard, &SingleInstanceGuard::activationRequested, &window, &Plenvo::bringToFront);
    QObject::connect(&terminationSignals, &platform::TerminationSignals::received, &window,
        &Plenvo::onTerminationSignal);
    window.show();
    startup::checkForUpdate(&window);
    return app.exec();
}
