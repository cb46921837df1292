#pragma once

#include "app/click_worker.h"
#include "engine/setup_record.h"
#include "engine/shell_state.h"
#include "widgets/countdown_overlay.h"
#include "widgets/countdown_timer.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// The auto-click page's widgets, under the object names the rest of the program and the tests
// use.
struct contClickClass
{
    QWidget *widget = nullptr; // the white 760 x 480 panel
    QLabel *label_2 = nullptr, *label_3 = nullptr, *label_4 = nullptr, *label_5 = nullptr, *label_6 = nullptr;
    QButtonGroup *anjian = nullptr, *dianji = nullptr, *weizhi = nullptr;
    QRadioButton *anjianZuo = nullptr, *anjianYou = nullptr, *anjianZHong = nullptr;
    QRadioButton *dianjiDan = nullptr, *dianjiShuang = nullptr;
    QRadioButton *weizhiShu = nullptr, *weizhiZhi = nullptr;
    QWidget *ZhiDingZuoBiao = nullptr;
    QSpinBox *ZDx = nullptr, *ZDy = nullptr;
    QPushButton *butSheZhixy = nullptr;
    QComboBox *comboBox = nullptr;
    QWidget *ZiDingYiDianJi = nullptr;
    QSpinBox *DJshi = nullptr, *DJfen = nullptr, *DJmiao = nullptr, *DJmiao_2 = nullptr;
    QComboBox *comboBox_2 = nullptr;
    QWidget *widget_2 = nullptr;
    QLabel *label = nullptr, *label_13 = nullptr, *label_14 = nullptr;
    QSpinBox *spinBox = nullptr, *spinBox_2 = nullptr;
    QComboBox *comboBox_3 = nullptr;
    QFrame *line = nullptr;
    QPushButton *pushButton = nullptr; // start and stop
    QPushButton *pushButton_4 = nullptr; // "设置快捷键"

    void setupUi(QWidget *page);
};

// The auto-click page: button, click type, place, rate and stop rule; a countdown, then clicks
// on a worker thread until the user stops them, the limit is reached or the force stop. The
// busy lock holds 9 (OperationClicking) from the start of the countdown to the end of the run.
class contClick : public QWidget
{
    Q_OBJECT
public:
    contClick(UserState *user, WindowList *windows, SetUpRecord *settings, QWidget *parent = nullptr);
    ~contClick() override;

    // Start button, hot key 249 and the scheduler's stop request: start a countdown, or stop
    // the countdown or run under way.
    void toggleClicking();
    // The force stop: countdown and clicks end at once, the button is let go. The caller sets
    // the busy lock and the ball.
    void stopClicking();
    // The settings were accepted: a run under way takes the new timing and jitter at its
    // next tick.
    void applySettings();

    QPushButton *startButton() const { return ui.pushButton; }
    QPushButton *hotKeyButton() const { return ui.pushButton_4; }
    bool isBusy() const;
    // The worker of the run under way (null when none); for tests and benchmarks.
    ClickWorker *worker() const { return m_worker.get(); }

    // The usage report of a run (kind 1, start of its countdown, user id, count 0); the main
    // window sends it through the request layer. Not sent for a force stop.
    using UsageReport = std::function<void(int kind, const QDateTime &start, int userId, int count)>;
    UsageReport usageReport;

    contClickClass ui;
    countdown countdownOverlay;
    CountdownTimer countdownTimer;

private:
    void startClicking();
    void countdownTick();
    void onLimitReached();
    void endRun();
    void stopWorker();
    void pickPoint();
    void setPickedPoint(QPoint p);
    void onIntervalModeChanged(int item);
    void onStopModeChanged(int item);
    void forceStopRecheck(quint64 stoppedRun);
    void hideMineMenu();
    void setBall(int mode, const QString &text, int start, int intervalMs);
    void showWindows(bool normal);
    void sendUsageReport();
    QString keyText() const;
    ClickRun runFromForm() const;

    UserState *m_user;
    WindowList *m_windows;
    SetUpRecord *m_settings;
    QDateTime startTime;
    std::unique_ptr<ClickWorker> m_worker;
    quint64 m_runNumber = 0; // counts the runs started, so a late re-check knows its own
};
