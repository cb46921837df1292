// Where the pages and dialogs of the other parts of the program join the main window: each is
// created here with the shared state it needs (settings record, task list, window list, user
// state), set into its tab or kept for its button, and wired to the window's hot-key
// captions, stop requests and saves. A part that does not exist yet leaves its tab empty and
// its button without effect.
#include "app/main_window.h"

#include "app/auto_click_page.h"
#include "app/scheduler.h"
#include "app/settings_dialog.h"
#include "editor/macro_page.h"
#include "engine/macro_runner.h"
#include "platform/input.h"
#include "recorder/screen_recording.h"
#include "services/game_page.h"
#include "services/net/async_requests.h"

#include <QDialog>

// Recording page, macro page, promoted-software page, scheduler and settings dialog, in this
// order, all without parent.
void Plenvo::createPages()
{
    auto *recording = new ScreenRecording(&m_user, &m_windows, &m_settings);
    recordingPage = recording;
    recording->usageReport = [](int kind, const QDateTime &start, int userId, int count) {
        net::AsyncRequests::instance().postScanningRecord(kind, start, userId, count);
    };
    const QPointer<ScreenRecording> rec(recording);
    pageActions.toggleRecording = [rec] {
        if (rec)
            rec->on_start();
    };
    pageActions.togglePlayback = [rec] {
        if (rec)
            rec->on_run(true);
    };
    pageActions.stopRecordingAndPlayback = [rec] {
        if (rec)
            rec->stopAll();
    };
    createMacroPage();
    // A window of its own that the main window only owns, so its transfers end with it.
    promotedPage = new MyGame(this);
    auto *tasks = new RegularTime(&m_user, &m_settings, &m_windows, &m_tasks);
    scheduler = tasks;
    pageActions.finishScheduledRun = [tasks] { tasks->finishRun(); };
    settingsDialog = new SetUp(&m_windows, &m_settings);
}

// The macro page, set into tab 2 by buildPages; F5, F6 and the force stop reach it.
void Plenvo::createMacroPage()
{
    auto *page = new macro(&m_settings, &m_user, &m_windows);
    macroPage = page;
    page->usageReport = [](int kind, const QDateTime &start, int userId, int count) {
        net::AsyncRequests::instance().postScanningRecord(kind, start, userId, count);
    };
    const QPointer<macro> mac(page);
    pageActions.createMacro = [mac] {
        if (mac)
            mac->triggerCreate();
    };
    pageActions.runMacro = [mac] {
        if (mac)
            mac->triggerRun();
    };
    pageActions.stopMacro = [mac] {
        if (mac)
            mac->stopRun();
    };
}

// The auto-click page, set into the page holder of tab 0 by buildPages.
void Plenvo::createAutoClickPage()
{
    auto *page = new contClick(&m_user, &m_windows, &m_settings);
    page->usageReport = [](int kind, const QDateTime &start, int userId, int count) {
        net::AsyncRequests::instance().postScanningRecord(kind, start, userId, count);
    };
    autoClickPage = page;
}

// Signals of the pages: their "设置快捷键" buttons open openSettings(true), the settings
// dialog's acceptance runs applySettings, the scheduler's stop requests reach stopOperation and
// its task list is saved whenever it changes.
void Plenvo::connectPages()
{
    if (auto *dialog = qobject_cast<SetUp *>(settingsDialog.data()))
        connect(dialog, &SetUp::okSignalse, this, &Plenvo::applySettings);
    if (contClick *page = clickPage())
        connect(page->hotKeyButton(), &QPushButton::clicked, this, [this] { openSettings(true); });
    if (auto *page = qobject_cast<ScreenRecording *>(recordingPage.data()))
        connect(page->setKeyButton(), &QPushButton::clicked, this, [this] { openSettings(true); });
    if (auto *page = qobject_cast<macro *>(macroPage.data()))
        connect(page->hotKeyButton(), &QPushButton::clicked, this, [this] { openSettings(true); });
    if (auto *tasks = qobject_cast<RegularTime *>(scheduler.data())) {
        connect(tasks, &RegularTime::stopWork, this, &Plenvo::stopOperation);
        connect(tasks, &RegularTime::tasksChanged, this, &Plenvo::saveStateFile);
    }
}

void Plenvo::updateHotKeyCaptions()
{
    if (contClick *page = clickPage()) {
        const HotKeyData &k = m_settings.hotKeys[0];
        page->startButton()->setText(
            QStringLiteral("开始连点(%1)").arg(MyDefine::fieldText(k.keyText, sizeof k.keyText)));
        page->startButton()->setFixedSize(k.modifier ? 240 : 200, 40);
        page->applySettings();
    }
    if (auto *page = qobject_cast<ScreenRecording *>(recordingPage.data()))
        page->updateHotKeyTexts();
    if (auto *page = qobject_cast<macro *>(macroPage.data()))
        page->updateHotKeyTexts();
}

void Plenvo::stopOperation(int n)
{
    hideMineMenu();
    switch (n) {
    case OperationClicking:
        if (contClick *page = clickPage())
            page->toggleClicking();
        break;
    case OperationRecording:
        if (auto *page = qobject_cast<ScreenRecording *>(recordingPage.data()))
            page->on_start();
        break;
    case OperationPlaying:
        if (auto *page = qobject_cast<ScreenRecording *>(recordingPage.data()))
            page->on_run(true);
        break;
    default: break;
    }
}

// The recording page's list and the macro list, saved with the state file on every close.
void Plenvo::saveRecordingList()
{
    if (auto *page = qobject_cast<ScreenRecording *>(recordingPage.data()))
        page->saveFileList();
    if (auto *page = qobject_cast<macro *>(macroPage.data()))
        page->saveMacroList();
}

void Plenvo::stopActivitiesForExit()
{
    if (pageActions.stopMacro)
        pageActions.stopMacro();
    else if (macroThreadWorks *run = currentMacroThread())
        run->requestStop();
    if (contClick *page = clickPage())
        page->stopClicking();
    // Ends the countdown, puts a recording going on into its file and stops the playback.
    if (pageActions.stopRecordingAndPlayback)
        pageActions.stopRecordingAndPlayback();
    if (auto *tasks = qobject_cast<RegularTime *>(scheduler.data()))
        tasks->finishRun();
    platform::input().releaseAll();
    setProperty("data", OperationIdle);
}

void Plenvo::openSettings(bool hotKeyTab)
{
    if (auto *dialog = qobject_cast<SetUp *>(settingsDialog.data()); dialog && hotKeyTab)
        dialog->setPage(SetUp::kHotKeyPage);
    openDialog(settingsDialog);
}

// The task dialog offers the recordings the recording page lists now.
void Plenvo::openScheduler()
{
    hideMineMenu();
    auto *tasks = qobject_cast<RegularTime *>(scheduler.data());
    auto *page = qobject_cast<ScreenRecording *>(recordingPage.data());
    if (tasks && page)
        tasks->create.refillRecordings(page->collectFileList());
    openDialog(scheduler);
}
