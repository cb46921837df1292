// The main window's side of the global hot keys: what each key reaches. The recording page,
// the macro page and the scheduler are reached through their slots by name (on_start, on_run,
// stopAll; triggerCreate, triggerRun, stopRun; finishRun), so this file does not depend on
// them; a page that is not there yet leaves its keys without effect.
#include "app/app_log.h"
#include "app/auto_click_page.h"
#include "app/main_window.h"
#include "engine/macro_runner.h"
#include "platform/input.h"
#include "widgets/status_ball.h"

#include <QElapsedTimer>

#include <cstdlib>

namespace {

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

// Calls a page's slot by name; false when the page or the slot is not there.
template <class... Args> bool callPage(QObject *page, const char *slot, Args... args)
{
    return page && QMetaObject::invokeMethod(page, slot, Qt::DirectConnection, args...);
}

class PlenvoTargets : public HotKeyTargets
{
public:
    explicit PlenvoTargets(Plenvo *window)
        : w(window)
    {
    }

    bool hotKeysEnabled() const override { return w->hotKeysEnabled != 0; }
    int currentOperation() const override { return w->property("data").toInt(); }
    bool macroRunning() const override { return currentMacroThread() != nullptr; }
    void hideMineMenu() override { w->hideMineMenu(); }
    void forceStop() override { w->forceStop(); }
    void exitProgram() override { w->exitOnHold(); }
    void createMacro() override { callPage(w->macroPage, "triggerCreate"); }
    void runMacro() override { callPage(w->macroPage, "triggerRun"); }
    void toggleClicking() override
    {
        if (contClick *page = w->clickPage())
            page->toggleClicking();
    }
    void toggleRecording() override { callPage(w->recordingPage, "on_start"); }
    void togglePlayback() override { callPage(w->recordingPage, "on_run", Q_ARG(int, 1)); }
    void finishScheduledRun() override { callPage(w->scheduler, "finishRun"); }

private:
    Plenvo *w;
};

} // namespace

contClick *Plenvo::clickPage() const
{
    return qobject_cast<contClick *>(autoClickPage.data());
}

void Plenvo::startHotKeyDispatcher()
{
    m_hotKeyTargets = std::make_unique<PlenvoTargets>(this);
    m_hotKeyDispatcher = std::make_unique<HotKeyDispatcher>(m_hotKeyTargets.get(), monotonicMs());
}

void Plenvo::onHotKey(int key)
{
    if (m_hotKeyDispatcher)
        m_hotKeyDispatcher->onKey(key, monotonicMs());
}

void Plenvo::forceStop()
{
    // The run registered now; a page that is not there yet cannot stop it, so ask it directly.
    if (!callPage(macroPage, "stopRun"))
        if (macroThreadWorks *run = currentMacroThread())
            run->requestStop();
    if (contClick *page = clickPage())
        page->stopClicking();
    callPage(recordingPage, "stopAll");
    m_ball->setStatus(0, QStringLiteral("Tavrin鼠标"), 0, 1000);
    setProperty("data", OperationIdle);
    if (m_settings.autoHideMainWindow) {
        for (int i = shell::kMainWindowIndex; i < m_windows.size(); ++i) {
            if (QWidget *window = m_windows.at(i)) {
                window->showNormal();
                window->activateWindow();
            }
        }
    }
}

void Plenvo::exitOnHold()
{
    qCInfo(lcApp) << "Ctrl+Shift+Delete held: the program ends";
    if (macroThreadWorks *run = currentMacroThread())
        run->requestStop();
    if (contClick *page = clickPage())
        page->stopClicking(); // the click worker has let go when this returns
    platform::input().releaseAll();
    std::_Exit(1);
}
