// The main window's side of the global hot keys: what each key reaches. The pages other than
// auto-click are reached through Plenvo::pageActions, which they fill where they join.
#include "app/app_log.h"
#include "app/auto_click_page.h"
#include "app/main_window.h"
#include "engine/macro_runner.h"
#include "platform/input.h"
#include "widgets/dialog_placement.h"
#include "widgets/status_ball.h"

#include <QElapsedTimer>

#include <cstdlib>

namespace {

// Milliseconds since the first call. The static timer is started only once, so every value shares
// one origin and never goes back, which the dispatcher's time differences rely on.
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

// A page action stays empty until its page fills it, and an empty one is skipped.
void call(const std::function<void()> &action)
{
    if (action)
        action();
}

// Adapts the dispatcher's target interface to the main window. It holds a plain pointer and does
// not own the window.
class PlenvoTargets : public HotKeyTargets
{
public:
    explicit PlenvoTargets(Plenvo *window)
        : w(window)
    {
    }

    bool hotKeysEnabled() const override { return w->hotKeysEnabled != 0; }
    // The busy lock is kept in the window's dynamic "data" property; an unset property reads as 0.
    int currentOperation() const override { return w->property("data").toInt(); }
    bool macroRunning() const override { return currentMacroThread() != nullptr; }
    void hideMineMenu() override { w->hideMineMenu(); }
    void forceStop() override { w->forceStop(); }
    void exitProgram() override { w->exitOnHold(); }
    void createMacro() override { call(w->pageActions.createMacro); }
    void runMacro() override { call(w->pageActions.runMacro); }
    void toggleClicking() override
    {
        if (contClick *page = w->clickPage())
            page->toggleClicking();
    }
    void toggleRecording() override { call(w->pageActions.toggleRecording); }
    void togglePlayback() override { call(w->pageActions.togglePlayback); }
    void finishScheduledRun() override { call(w->pageActions.finishScheduledRun); }

private:
    Plenvo *w;
};

} // namespace

contClick *Plenvo::clickPage() const
{
    // Returns null when the page pointer is null or the object is not a contClick, so every caller
    // checks it first.
    return qobject_cast<contClick *>(autoClickPage.data());
}

void Plenvo::startHotKeyDispatcher()
{
    // The targets are made first because the dispatcher keeps a plain pointer to them. The window
    // owns both, and the dispatcher's clocks start now.
    m_hotKeyTargets = std::make_unique<PlenvoTargets>(this);
    m_hotKeyDispatcher = std::make_unique<HotKeyDispatcher>(m_hotKeyTargets.get(), monotonicMs());
}

void Plenvo::onHotKey(int key)
{
    // A key that arrives before the dispatcher exists is dropped.
    if (m_hotKeyDispatcher)
        m_hotKeyDispatcher->onKey(key, monotonicMs());
}

void Plenvo::forceStop()
{
    // The macro page's own stop is used first when it is set.
    if (pageActions.stopMacro)
        pageActions.stopMacro();
    else if (macroThreadWorks *run = currentMacroThread())
        run->requestStop(); // without the macro page, the registered run is asked directly
    if (contClick *page = clickPage())
        page->stopClicking();
    call(pageActions.stopRecordingAndPlayback);
    // The floating ball is set back to its idle status.
    m_ball->setStatus(0, QStringLiteral("Tavrin鼠标"), 0, 1000);
    // Clears the lock, so the idle-only keys (create and run macro) work again.
    setProperty("data", OperationIdle);
    if (m_settings.autoHideMainWindow) {
        // Dialogs opened through openDialog are appended to m_windows, so an open dialog is
        // restored along with the windows.
        for (int i = shell::kMainWindowIndex; i < m_windows.size(); ++i) {
            if (QWidget *window = m_windows.at(i))
                desktop::restoreWindow(window);
        }
    }
}

void Plenvo::exitOnHold()
{
    qCInfo(lcApp) << "Ctrl+Shift+Delete held: the program ends";
    // Everything is stopped and every input released before _Exit, because _Exit runs no
    // destructors or exit handlers, so nothing is saved and anything still pressed would stay
    // down.
    if (macroThreadWorks *run = currentMacroThread())
        run->requestStop();
    if (contClick *page = clickPage())
        page->stopClicking(); // the click worker has let go when this returns
    call(pageActions.stopRecordingAndPlayback);
    platform::input().releaseAll();
    std::_Exit(1);
}
