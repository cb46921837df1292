#pragma once

#include "app/hot_key_dispatcher.h"
#include "app/hot_key_widget.h"
#include "engine/recording_reader.h"
#include "engine/setup_record.h"
#include "engine/shell_state.h"
#include "widgets/window_drag.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

class Mine;
class MyWidget;
class ProfileLoader;
class contClick;
class QDialog;
class QSystemTrayIcon;
class QTabWidget;
class sphere;
struct ProfileState;

// The main window and owner of the program's shared state: the settings record, the task list,
// the window list and the log-in record live here for the whole run; pages, editors and
// dialogs receive pointers to them and never free them. It holds the busy lock in its dynamic
// property "data" (CurrentOperation).
class Plenvo : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 931;
    static constexpr int kHeight = 580;

    explicit Plenvo(QWidget *parent = nullptr);
    ~Plenvo() override;

    // Shared state handed to the pages.
    SetUpRecord *settingsRecord() { return &m_settings; }
    QList<RecordingFileEntry> *taskList() { return &m_tasks; }
    WindowList *windowList() { return &m_windows; }
    UserState *userState() { return &m_user; }
    sphere *floatingBall() const { return m_ball.get(); }

    // 1 once the user agreed to the disclaimer; global hot keys are ignored until then.
    quint8 hotKeysEnabled = 0;

    // Start-up data: device code, start-up report, state file or first-start defaults,
    // output folder, hot keys.
    void loadStartupState();
    // Writes the settings record and the task list to the state file; false when it could not
    // (the old file is left whole).
    bool saveStateFile();
    // After an accepted settings dialog (and once at start): hot keys, state file, captions,
    // ball. False when the state file could not be written.
    bool applySettings();
    void updateHotKeyCaptions();
    // Asks the activity that holds the busy lock (9, 10, 11) to stop.
    void stopOperation(int n);
    void hideMineMenu();
    // The account menu under the "more" button: shown or hidden, then the profile reloads.
    void toggleAccountMenu();
    // Reloads the log-in from the log-in file and the account server, off the GUI thread; the
    // title bar follows when the answer comes.
    void refreshUserProfile();
    Mine *accountMenu() const;
    // The user name right of the avatar while someone is logged in, else null.
    QLabel *userNameLabel() const { return m_nameLabel; }
    void createTrayIcon();
    void showDisclaimer();
    // The tray icon, its "恢复窗口" and the ball: the window comes back normal, raised and
    // active, whether it was minimised, hidden to the tray or both.
    void restoreWindow();
    // A later start of the program asked this one to come to the front.
    void bringToFront();
    // A global hot key was pressed (MyWidget_KEY::keySignals): the dispatcher decides.
    void onHotKey(int key);
    // The force-stop key: every activity stops, the lock goes to 0; a scheduled run plays on.
    void forceStop();
    // Holding the force-stop key: activities stop, every held button and key is let go, and
    // the program ends with 1 without saving.
    [[noreturn]] void exitOnHold();
    // The tray's "退出", and a termination signal: runs and playbacks stop with everything they
    // hold let go, a recording going on is stopped and kept, the state file and the lists are
    // saved, and the event loop ends (the single-instance lock goes with main's end). Chosen
    // again from the tray while the program still runs, it ends at once.
    void quitProgram();
    // SIGTERM, SIGINT or SIGHUP reached the event loop: the program ends as by "退出"; a later
    // signal changes nothing while it does.
    void onTerminationSignal(int signalNumber);

    // Opens a dialog of the main window: centred over it, listed in windowList while it runs
    // modally.
    void openDialog(QDialog *dialog);
    // The settings dialog, on its hot-key tab when hotKeyTab is set.
    void openSettings(bool hotKeyTab);
    void openScheduler();

    // Widgets of the form, reachable for the pages that join and for tests.
    QTabWidget *tabWidget = nullptr;
    QWidget *pageHolder = nullptr; // tab 0, holds the auto-click page
    QPushButton *avatarButton = nullptr;
    QPushButton *logonButton = nullptr;
    QPushButton *menuButton = nullptr;
    QPushButton *minimiseButton = nullptr;
    QPushButton *closeButton = nullptr;
    QPushButton *websiteButton = nullptr;
    QPushButton *serviceButton = nullptr;
    MyWidget *schedulerItem = nullptr;
    MyWidget *settingsItem = nullptr;
    QLabel *versionLabel = nullptr;
    QPushButton *forceStopHint = nullptr;
    QPushButton *holdTip = nullptr;
    QSystemTrayIcon *trayIcon = nullptr;

    // The pages and long-lived dialogs; each is null until its part of the program exists.
    QPointer<QWidget> autoClickPage;
    contClick *clickPage() const;

    // What the hot keys do on the pages other than auto-click; each page sets its entries where
    // it joins (pages.cpp). An empty entry leaves its key without effect.
    struct PageActions
    {
        std::function<void()> toggleRecording; // F10: ScreenRecording::on_start
        std::function<void()> togglePlayback; // F11: ScreenRecording::on_run(true)
        std::function<void()> stopRecordingAndPlayback; // force stop: ScreenRecording::stopAll
        std::function<void()> createMacro; // F5: macro::triggerCreate
        std::function<void()> runMacro; // F6: macro::triggerRun
        std::function<void()> stopMacro; // force stop: macro::stopRun
        std::function<void()> finishScheduledRun; // F11 during a scheduled run: RegularTime::finishRun
    } pageActions;
    QPointer<QWidget> recordingPage;
    QPointer<QWidget> macroPage;
    QPointer<QWidget> promotedPage; // built, never shown: it only fetches its list and logos
    QPointer<QDialog> settingsDialog;
    QPointer<QDialog> scheduler;

public slots:
    void but_guanbi();
    void on_logon(int n);
    // The website and customer-service links of the window's buttons and the tray, each after
    // hiding the account menu.
    void openWebsite();
    void openCustomerService();

signals:
    // The disclaimer was answered with consent (hot keys work from now on).
    void disclaimerAccepted();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void buildForm();
    void buildPages();
    void makeConnections();
    // The pages of the other parts of the program join here.
    void createPages();
    void createAutoClickPage();
    void createMacroPage();
    void connectPages();
    // Creates the dispatcher, whose clocks start now.
    void startHotKeyDispatcher();
    void saveRecordingList();
    // Every activity stops before the program ends; the recording goes to its file.
    void stopActivitiesForExit();
    void createAccountMenu();
    void onProfileLoaded(const ProfileState &state);
    // Avatar, user name and log-in button as the log-in level says.
    void updateAccountArea();

    SetUpRecord m_settings;
    QList<RecordingFileEntry> m_tasks;
    WindowList m_windows;
    UserState m_user;
    std::unique_ptr<sphere> m_ball;
    std::unique_ptr<ProfileLoader> m_profileLoader;
    QPointer<QLabel> m_nameLabel;
    // Registers Ctrl+Shift+Delete as it is built; the slots follow every applySettings.
    MyWidget_KEY m_hotKeys;
    std::unique_ptr<HotKeyTargets> m_hotKeyTargets;
    std::unique_ptr<HotKeyDispatcher> m_hotKeyDispatcher;
    WindowDrag m_drag;
    // False while the settings record holds nothing that was loaded or defaulted (no device
    // code): saving it then would replace the user's stored settings with zeros.
    bool m_settingsKnown = false;
    bool m_exitChosen = false;
};
