/*
 * Builds and drives the auto-click page. setupUi lays the form out at fixed positions, and
 * contClick wires it up and turns its state into a ClickRun. Start flows through toggleClicking,
 * then the countdown timer's countdownTick, then startClicking, which launches a ClickWorker
 * thread. A run ends by toggleClicking again, by the worker's queued limitReached leading to
 * endRun, or by stopClicking. Shared state is the busy lock kept in the window list, the floating
 * ball at shell::kBallIndex, and m_runNumber, which tells runs apart for delayed checks.
 */
#include "app/auto_click_page.h"

#include "widgets/dialog_placement.h"
#include "widgets/point_picker.h"
#include "widgets/status_ball.h"
#include "widgets/text_fit.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QListView>
#include <QLoggingCategory>
#include <QStyledItemDelegate>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAutoClick, "plenvo.app.autoclick", QtInfoMsg)

namespace {

const char *const kLabelSheet = "font: 19px \"黑体\";\ncolor: rgb(93, 100, 129);";
const char *const kRadioSheet = "QRadioButton{font: 19px \"黑体\";color: rgb(53, 61, 97);}"
                                "QRadioButton:hover, QRadioButton:checked{color: rgb(0, 120, 215);}"
                                "QRadioButton::indicator:checked{image: url(:/Plenvo/images/dxxz.png);}"
                                "QRadioButton::indicator:unchecked{image: url(:/Plenvo/images/dxwxz.png);}";
const char *const kSpinSheet
    = "QSpinBox{font: 19px \"黑体\";color: rgb(93, 100, 129);border: 1px solid #EEEEEE;border-radius: 6px;}"
      "QSpinBox::up-button{subcontrol-origin: border;subcontrol-position: top right;width: 16px;"
      "border-image: url(:/Plenvo/images/shangfan.png);}"
      "QSpinBox::down-button{subcontrol-origin: border;subcontrol-position: bottom right;width: 16px;"
      "border-image: url(:/Plenvo/images/xiafan.png);}";
const char *const kComboSheet
    = "QComboBox{font: 19px \"黑体\";color: rgb(53, 61, 97);background: transparent;"
      "border: 1px solid rgba(228,228,228,1);border-top-left-radius: 5px;border-top-right-radius: 5px;"
      "padding-left: 9px;}"
      "QComboBox::drop-down{image: url(:/homePage/photo/homePage/xioala.png);width: 20px;}"
      "QComboBox QAbstractItemView{font: 19px \"黑体\";color: rgb(53, 61, 97);background: #ffffff;outline: "
      "0px;}"
      "QComboBox QAbstractItemView::item{height: 32px;}"
      "QComboBox QAbstractItemView::item:hover, QComboBox QAbstractItemView::item:selected"
      "{background-color: rgb(237, 242, 252);color: rgb(0, 120, 215);}";
const char *const kStartSheet
    = "QPushButton{color: #ffffff;font: bold 20px \"黑体\";background-color: rgb(54, 112, 247);"
      "border-radius: 20px;} QPushButton:pressed{background-color: #35c9ff;}";

// Callers only move the label, so adjustSize is what gives it its size, that of the text in the
// sheet's font.
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setStyleSheet(kLabelSheet);
    l->adjustSize();
    return l;
}

// The width is the larger of the form's width and the caption's size hint, and the height stays
// the form's. A form width of 100 with a caption needing 120 gives 120.
QRadioButton *radio(
    QWidget *parent, QButtonGroup *group, const QString &name, const QString &text, QRect geometry)
{
    auto *r = new QRadioButton(text, parent);
    r->setObjectName(name);
    r->setStyleSheet(kRadioSheet);
    // Where the form puts it, as wide as its caption needs in the font in use.
    r->ensurePolished();
    r->setGeometry(QRect(geometry.topLeft(), geometry.size().expandedTo(QSize(r->sizeHint().width(), 0))));
    group->addButton(r);
    return r;
}

// The range is set before the value, because QSpinBox starts at 0..99 and would clamp a value of
// 100 to 99.
QSpinBox *spin(QWidget *parent, const QString &name, int min, int max, int value)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setStyleSheet(kSpinSheet);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

QComboBox *combo(
    QWidget *parent, const QString &name, const QStringList &items, QStyledItemDelegate *delegate)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setStyleSheet(kComboSheet);
    c->setItemDelegate(delegate);
    c->addItems(items);
    return c;
}

} // namespace

// Every widget gets a fixed position in the 760 x 480 panel. The coordinate row, the
// custom-interval row and the stop-limit widgets start hidden, and the slots in contClick show
// them.
void contClickClass::setupUi(QWidget *page)
{
    page->resize(760, 480);
    widget = new QWidget(page);
    widget->setObjectName("widget");
    widget->setGeometry(0, 0, 760, 480);
    widget->setStyleSheet("background-color: rgb(255, 255, 255);\nborder-radius: 6px; ");
    // The panel owns this one delegate, and all three combo boxes share it.
    auto *delegate = new QStyledItemDelegate(widget);

    label_2 = makeLabel(widget, "label_2", "鼠标按键");
    label_2->move(30, 20);
    anjian = new QButtonGroup(widget);
    anjianZuo = radio(widget, anjian, "anjianZuo", "鼠标左键", QRect(130, 20, 100, 20));
    anjianYou = radio(widget, anjian, "anjianYou", "鼠标右键", QRect(260, 20, 100, 20));
    anjianZHong = radio(widget, anjian, "anjianZHong", "鼠标中键（滚轮）", QRect(390, 20, 170, 20));
    anjianZuo->setChecked(true);

    label_3 = makeLabel(widget, "label_3", "点击方式");
    label_3->move(30, 80);
    dianji = new QButtonGroup(widget);
    dianjiDan = radio(widget, dianji, "dianjiDan", "单击", QRect(130, 80, 60, 20));
    dianjiShuang = radio(widget, dianji, "dianjiShuang", "双击", QRect(220, 80, 131, 20));
    dianjiDan->setChecked(true);

    label_4 = makeLabel(widget, "label_4", "点击位置");
    label_4->move(30, 140);
    weizhi = new QButtonGroup(widget);
    weizhiShu = radio(widget, weizhi, "weizhiShu", "鼠标光标所在位置", QRect(130, 140, 180, 20));
    weizhiZhi = radio(widget, weizhi, "weizhiZhi", "点击指定坐标", QRect(340, 140, 140, 20));
    weizhiShu->setChecked(true);
    ZhiDingZuoBiao = new QWidget(widget);
    ZhiDingZuoBiao->setObjectName("ZhiDingZuoBiao");
    ZhiDingZuoBiao->setGeometry(490, 135, 270, 30);
    auto *point = new QHBoxLayout(ZhiDingZuoBiao);
    point->setContentsMargins(0, 0, 10, 0);
    point->setSpacing(4);
    // Negative values are allowed, so points left of or above the origin of the virtual desktop
    // can be entered.
    ZDx = spin(ZhiDingZuoBiao, "ZDx", -999999999, 999999999, 0);
    ZDy = spin(ZhiDingZuoBiao, "ZDy", -999999999, 999999999, 0);
    for (QSpinBox *s : { ZDx, ZDy }) {
        s->setAlignment(Qt::AlignCenter);
        s->setFixedHeight(30);
    }
    butSheZhixy = new QPushButton("选定坐标", ZhiDingZuoBiao);
    butSheZhixy->setObjectName("butSheZhixy");
    butSheZhixy->setStyleSheet("QPushButton{font: 16px \"黑体\";color: #3670F7;border: 1px solid #3670F7;"
                               "border-radius: 6px;padding: 4px;}");
    point->addWidget(makeLabel(ZhiDingZuoBiao, "labelX", "X"));
    point->addWidget(ZDx, 1);
    point->addWidget(makeLabel(ZhiDingZuoBiao, "labelY", "Y"));
    point->addWidget(ZDy, 1);
    point->addWidget(butSheZhixy);
    ZhiDingZuoBiao->hide();

    label_5 = makeLabel(widget, "label_5", "点击方式");
    label_5->move(30, 200);
    // Index 0 means 100 ms between clicks, 1 means 10 ms, and 2 means the custom row below (see
    // runFromForm).
    comboBox = combo(widget, "comboBox",
        { "高效模式（每秒点击10次）", "极速模式（每秒点击100次）", "自定义时间间隔" }, delegate);
    comboBox->setView(new QListView(comboBox));
    comboBox->setGeometry(130, 192, 300, 36);

    ZiDingYiDianJi = new QWidget(widget);
    ZiDingYiDianJi->setObjectName("ZiDingYiDianJi");
    ZiDingYiDianJi->setGeometry(30, 230, 541, 30);
    auto *custom = new QHBoxLayout(ZiDingYiDianJi);
    custom->setContentsMargins(100, 0, 0, 0);
    // With these ranges the longest custom interval is 23:59:59.999, which is 86,399,999 ms.
    DJshi = spin(ZiDingYiDianJi, "DJshi", 0, 23, 0);
    DJfen = spin(ZiDingYiDianJi, "DJfen", 0, 59, 0);
    DJmiao = spin(ZiDingYiDianJi, "DJmiao", 0, 59, 0);
    DJmiao_2 = spin(ZiDingYiDianJi, "DJmiao_2", 0, 999, 0);
    const QList<QPair<QSpinBox *, QString>> parts { { DJshi, "时" }, { DJfen, "分" }, { DJmiao, "秒" },
        { DJmiao_2, "毫秒 (1秒=1000毫秒)" } };
    for (const auto &p : parts) {
        p.first->setFixedHeight(26);
        custom->addWidget(p.first);
        custom->addWidget(makeLabel(ZiDingYiDianJi, p.first->objectName() + "Unit", p.second));
    }
    custom->addStretch();
    // As wide as its texts need in the font in use (the unit text is long), within the panel.
    ZiDingYiDianJi->resize(std::min(std::max(541, custom->sizeHint().width()), 760 - 30), 30);
    ZiDingYiDianJi->hide();

    label_6 = makeLabel(widget, "label_6", "重复停止或时长");
    label_6->move(30, 275);
    // The index becomes run.stopMode: 0 stops by hand only, 1 at a click count, 2 after a run
    // time.
    comboBox_2 = combo(widget, "comboBox_2",
        { "重复点击直到手动关闭", "重复点击次数达到停止", "重复点击时间达到停止" }, delegate);
    comboBox_2->setGeometry(190, 267, 300, 36);

    widget_2 = new QWidget(widget);
    widget_2->setObjectName("widget_2");
    widget_2->setGeometry(20, 320, 721, 51);
    auto *limit = new QHBoxLayout(widget_2);
    label = ::makeLabel(widget_2, "label", "重复点击次数达：");
    spinBox = spin(widget_2, "spinBox", 0, 999999999, 100);
    label_13 = ::makeLabel(widget_2, "label_13", "重复点击时间达");
    spinBox_2 = spin(widget_2, "spinBox_2", 0, 999999999, 10);
    for (QSpinBox *s : { spinBox, spinBox_2 })
        textfit::fitSpinToRange(s, QSize(64, 30));
    comboBox_3 = combo(widget_2, "comboBox_3", { "时", "分", "秒", "毫秒" }, delegate);
    // Index 2 is seconds in runLimitMs, so the time limit starts at 10 s.
    comboBox_3->setCurrentIndex(2);
    comboBox_3->setFixedSize(90, 30);
    label_14 = ::makeLabel(widget_2, "label_14", "次后停止");
    // All limit widgets start hidden, and onStopModeChanged shows the ones for the chosen mode.
    for (QWidget *w :
        std::initializer_list<QWidget *> { label, spinBox, label_13, spinBox_2, comboBox_3, label_14 }) {
        limit->addWidget(w);
        w->hide();
    }
    limit->addStretch();

    line = new QFrame(widget);
    line->setObjectName("line");
    line->setGeometry(0, 400, 760, 1);
    line->setStyleSheet("background-color: #EEEEEE;");

    pushButton = new QPushButton(widget);
    pushButton->setObjectName("pushButton");
    pushButton->setGeometry(510, 420, 200, 40);
    pushButton->setIcon(QIcon(":/homePage/photo/homePage/run1.png"));
    pushButton->setStyleSheet(kStartSheet);

    pushButton_4 = new QPushButton("设置快捷键", widget);
    pushButton_4->setObjectName("pushButton_4");
    pushButton_4->setGeometry(40, 431, 105, 18);
    pushButton_4->setIcon(QIcon(":/homePage/photo/homePage/setKey.png"));
    pushButton_4->setIconSize(QSize(21, 18));
    pushButton_4->setStyleSheet("QPushButton{font: 14px \"黑体\";color: rgb(93, 100, 129);border: 0px;}");
}

contClick::contClick(UserState *user, WindowList *windows, SetUpRecord *settings, QWidget *parent)
    : QWidget(parent)
    , m_user(user)
    , m_windows(windows)
    , m_settings(settings)
{
    ui.setupUi(this);
    setFixedSize(760, 480);
    ui.pushButton->setText(QStringLiteral("开始连点(%1)").arg(keyText()));

    connect(ui.weizhiShu, &QRadioButton::clicked, this, [this] { ui.ZhiDingZuoBiao->hide(); });
    connect(ui.weizhiZhi, &QRadioButton::clicked, this, [this] { ui.ZhiDingZuoBiao->show(); });
    connect(ui.pushButton, &QPushButton::clicked, this, &contClick::toggleClicking);
    connect(&countdownTimer, &QTimer::timeout, this, &contClick::countdownTick);
    connect(ui.butSheZhixy, &QPushButton::clicked, this, &contClick::pickPoint);
    // activated fires only on user choice, so setting an index from code does not toggle the
    // panels.
    connect(ui.comboBox, QOverload<int>::of(&QComboBox::activated), this, &contClick::onIntervalModeChanged);
    connect(ui.comboBox_2, QOverload<int>::of(&QComboBox::activated), this, &contClick::onStopModeChanged);
    // Any change to the form closes the account menu.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *> { ui.anjianZuo, ui.anjianYou,
             ui.anjianZHong, ui.dianjiShuang, ui.dianjiDan, ui.weizhiShu, ui.weizhiZhi })
        connect(b, &QAbstractButton::clicked, this, &contClick::hideMineMenu);
    for (QSpinBox *s :
        { ui.ZDx, ui.ZDy, ui.DJfen, ui.DJmiao, ui.DJshi, ui.DJmiao_2, ui.spinBox, ui.spinBox_2 })
        connect(s, QOverload<int>::of(&QSpinBox::valueChanged), this, &contClick::hideMineMenu);
}

contClick::~contClick()
{
    // Ends a running worker before the page goes away.
    stopWorker();
}

bool contClick::isBusy() const
{
    // Busy covers both phases: the countdown, and a worker thread still running.
    return countdownTimer.isActive() || (m_worker && m_worker->isRunning());
}

QString contClick::keyText() const
{
    // The size of the stored field bounds how much of the hot key's text is read.
    return MyDefine::fieldText(m_settings->hotKeys[0].keyText, sizeof m_settings->hotKeys[0].keyText);
}

void contClick::hideMineMenu()
{
    if (m_user && m_user->menu)
        m_user->menu->hide();
}

// Does nothing without windows, or when the entry at kBallIndex is not a sphere.
void contClick::setBall(int mode, const QString &text, int start, int intervalMs)
{
    if (m_windows && !m_windows->isEmpty())
        if (auto *ball = qobject_cast<sphere *>(m_windows->at(shell::kBallIndex).data()))
            ball->setStatus(mode, text, start, intervalMs);
}

// Acts only with the auto-hide setting on. Every window from kMainWindowIndex to the end is
// restored when normal is true, and minimized otherwise.
void contClick::showWindows(bool normal)
{
    if (!m_settings->autoHideMainWindow || !m_windows)
        return;
    for (int i = shell::kMainWindowIndex; i < m_windows->size(); ++i) {
        QWidget *w = m_windows->at(i);
        if (!w)
            continue;
        if (normal) {
            desktop::restoreWindow(w);
        } else {
            w->showMinimized();
        }
    }
}

void contClick::toggleClicking()
{
    hideMineMenu();
    // A run that reached its limit a moment ago, before its signal was handled, ends first.
    if (m_worker && m_worker->isFinished() && !countdownTimer.isActive())
        endRun();
    // Another operation holding the busy lock blocks both start and stop.
    const int operation = shell::currentOperation(m_windows);
    if (operation != OperationIdle && operation != OperationClicking) {
        qCInfo(lcAutoClick).noquote() << "void contClick::getDataTime():当前执行操作：" << operation;
        return;
    }
    ui.pushButton->setText(QStringLiteral("开始连点(%1)").arg(keyText()));
    // A second press during the countdown or the run stops it, frees the lock, brings the windows
    // back and reports the run.
    if (isBusy()) {
        setBall(0, QStringLiteral("Tavrin鼠标"), 0, 1000);
        shell::setCurrentOperation(m_windows, OperationIdle);
        stopWorker();
        countdownTimer.stop();
        countdownOverlay.hide();
        showWindows(true);
        sendUsageReport();
        return;
    }
    startTime = QDateTime::currentDateTime();
    shell::setCurrentOperation(m_windows, OperationClicking);
    // A countdown of 0 gets a 1 ms timer. The label reads "0", the first tick makes it −1, and the
    // clicks start at once.
    countdownTimer.start(m_settings->clickCountdownS == 0 ? 1 : 1000);
    countdownOverlay.numberLabel.setText(QString::number(m_settings->clickCountdownS));
    countdownOverlay.messageLabel.setText(QStringLiteral("结束连点请按") + keyText());
    countdownOverlay.showMaximized();
    showWindows(false);
}

// Example: a countdown of 3 shows 2, 1, 0 on ticks one second apart, and the clicks start on the
// third tick.
void contClick::countdownTick()
{
    hideMineMenu();
    const int n = countdownOverlay.numberLabel.text().toInt() - 1;
    countdownOverlay.numberLabel.setText(QString::number(n));
    if (n > 0)
        return;
    countdownTimer.stop();
    startClicking();
    countdownOverlay.hide();
}

ClickRun contClick::runFromForm() const
{
    ClickRun run;
    // If more than one choice were checked, right wins over middle, and middle over left.
    run.button = ui.anjianYou->isChecked() ? platform::MouseButton::Right
        : ui.anjianZHong->isChecked()      ? platform::MouseButton::Middle
                                           : platform::MouseButton::Left;
    run.clicksPerAction = ui.dianjiShuang->isChecked() ? 2 : 1;
    run.followCursor = !ui.weizhiZhi->isChecked();
    // When following the cursor, this point is only the position at start, since the worker reads
    // the cursor again each tick.
    run.point = run.followCursor ? QCursor::pos() : QPoint(ui.ZDx->value(), ui.ZDy->value());
    switch (ui.comboBox->currentIndex()) {
    case 0: run.intervalMs = 100; break;
    case 1: run.intervalMs = 10; break;
    default:
        run.intervalMs = customIntervalMs(
            ui.DJshi->value(), ui.DJfen->value(), ui.DJmiao->value(), ui.DJmiao_2->value());
    }
    run.stopMode = ui.comboBox_2->currentIndex();
    run.clickLimit = ui.spinBox->value();
    // Example: 10 with unit 2 gives 10,000 ms, and 1,500 with unit 3 (milliseconds) is cut to
    // 1,000 ms.
    run.runMs = runLimitMs(ui.spinBox_2->value(), ui.comboBox_3->currentIndex());
    return run;
}

void contClick::startClicking()
{
    const QString caption = QStringLiteral("连点中(%1)").arg(keyText());
    ui.pushButton->setText(caption);
    const ClickRun run = runFromForm();
    // Any earlier worker is ended first, and the run number rises so delayed stop checks can tell
    // this run from the last.
    stopWorker();
    ++m_runNumber;
    m_worker = std::make_unique<ClickWorker>(run, ClickSettings::from(*m_settings));
    // Queued, because run() emits limitReached on the worker thread. The slot then runs on the GUI
    // thread.
    connect(
        m_worker.get(), &ClickWorker::limitReached, this, &contClick::onLimitReached, Qt::QueuedConnection);
    m_worker->start();
    if (!m_settings->showFloatingBall)
        return;
    // The ball values are 64-bit sums clamped to int. A count limit of 100 at 100 ms shows a start
    // of 101. A time limit shows whole seconds counting down at 1000 ms.
    switch (run.stopMode) {
    case 1:
        setBall(-2, caption, int(qMin<qint64>(run.clickLimit + 1, INT_MAX)),
            int(qMin<qint64>(run.intervalMs, INT_MAX)));
        break;
    case 2: setBall(-1, caption, int(qMin<qint64>(run.runMs / 1000, INT_MAX)), 1000); break;
    default: setBall(0, caption, 0, 1000); break;
    }
}

void contClick::onLimitReached()
{
    // A late signal from a run that was stopped meanwhile must not end a newer activity.
    if (sender() == m_worker.get())
        endRun();
}

void contClick::endRun()
{
    stopWorker();
    setBall(0, QStringLiteral("Tavrin鼠标"), 0, 1000);
    shell::setCurrentOperation(m_windows, OperationIdle);
    ui.pushButton->setText(QStringLiteral("开始连点(%1)").arg(keyText()));
    sendUsageReport();
}

// Unlike toggleClicking, this leaves the busy lock and the ball alone and sends no report.
void contClick::stopClicking()
{
    if (countdownTimer.isActive()) {
        countdownTimer.stop();
        countdownOverlay.hide();
    }
    stopWorker();
    ui.pushButton->setText(QStringLiteral("开始连点(%1)").arg(keyText()));
    const quint64 stopped = m_runNumber;
    // After 100 ms the stop is checked again, but only for this run. A run started since has a
    // different number.
    QTimer::singleShot(100, this, [this, stopped] { forceStopRecheck(stopped); });
}

void contClick::forceStopRecheck(quint64 stoppedRun)
{
    // A run started since the stop (the user pressed start again at once) is not the one to end.
    if (m_runNumber == stoppedRun && m_worker && m_worker->isRunning())
        stopClicking();
}

void contClick::applySettings()
{
    // Without a worker, the settings are picked up at the next start through ClickSettings::from.
    if (m_worker)
        m_worker->setSettings(ClickSettings::from(*m_settings));
}

void contClick::stopWorker()
{
    if (!m_worker)
        return;
    // Disconnecting first means later limitReached signals from this worker no longer reach this
    // page.
    m_worker->disconnect(this);
    m_worker->requestStop();
    if (!m_worker->wait(200)) {
        // Never block the GUI thread for long: a worker that does not answer ends on its own.
        ClickWorker *late = m_worker.release();
        connect(late, &QThread::finished, late, &QObject::deleteLater);
        qCWarning(lcAutoClick) << "click worker did not stop in time; left to end alone";
        return;
    }
    m_worker.reset();
}

void contClick::pickPoint()
{
    hideMineMenu();
    // The picker lives on the stack and is in the window list only while its exec runs.
    FullScreen picker;
    connect(&picker, &FullScreen::posSignals, this, &contClick::setPickedPoint);
    if (m_windows)
        m_windows->append(&picker);
    picker.exec();
    if (m_windows)
        m_windows->removeAll(&picker);
}

void contClick::setPickedPoint(QPoint p)
{
    // The picked point is written into the spin boxes, then the picker that sent it is hidden.
    ui.ZDx->setValue(p.x());
    ui.ZDy->setValue(p.y());
    if (auto *picker = qobject_cast<QWidget *>(sender()))
        picker->hide();
}

void contClick::onIntervalModeChanged(int item)
{
    hideMineMenu();
    ui.ZiDingYiDianJi->setVisible(item == 2);
}

void contClick::onStopModeChanged(int item)
{
    hideMineMenu();
    // Mode 1 shows the count widgets with one caption, mode 2 shows the time widgets with another,
    // and mode 0 hides them all.
    ui.label->setVisible(item == 1);
    ui.spinBox->setVisible(item == 1);
    ui.label_13->setVisible(item == 2);
    ui.spinBox_2->setVisible(item == 2);
    ui.comboBox_3->setVisible(item == 2);
    ui.label_14->setVisible(item != 0);
    ui.label_14->setText(item == 1 ? QStringLiteral("次后停止") : QStringLiteral("后停止"));
}

void contClick::sendUsageReport()
{
    // Sent only when the main window has set usageReport. Without a user the id is 0.
    if (usageReport)
        usageReport(1, startTime, m_user ? m_user->userId : 0, 0);
}
