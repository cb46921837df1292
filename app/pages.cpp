// Where the pages and dialogs of the other parts of the program join the main window: each is
// created here with the shared state it needs (settings record, task list, window list, user
// state), set into its tab or kept for its button, and wired to the window's hot-key
// captions, stop requests and saves. A part that does not exist yet leaves its tab empty and
// its button without effect.
#include "app/main_window.h"

#include <QDialog>

// Recording page, macro page, promoted-software page, scheduler and settings dialog, in this
// order, all without parent.
void Plenvo::createPages() { }

// The auto-click page, set into the page holder of tab 0 by buildPages.
void Plenvo::createAutoClickPage() { }

// Signals of the pages: their "设置快捷键" buttons open openSettings(true), the settings
// dialog's acceptance runs applySettings, the scheduler's stop requests reach stopOperation.
void Plenvo::connectPages() { }

void Plenvo::updateHotKeyCaptions() { }

void Plenvo::stopOperation(int n)
{
    hideMineMenu();
    switch (n) {
    case OperationClicking: break;
    case OperationRecording: break;
    case OperationPlaying: break;
    default: break;
    }
}

// The recording page's list, saved with the state file on every close.
void Plenvo::saveRecordingList() { }

void Plenvo::openSettings(bool hotKeyTab)
{
    Q_UNUSED(hotKeyTab);
    openDialog(settingsDialog);
}

void Plenvo::openScheduler()
{
    openDialog(scheduler);
}
