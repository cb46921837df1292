/*
 * Builds and runs the frameless main window: it loads the stored settings and tasks, lays out the
 * title bar, side tabs and bottom links, wires the buttons, pages and hot keys, and handles saving
 * and quitting. The constructor's order matters: state is loaded before the pages are built,
 * connections are made after the widgets exist, and applySettings then registers the hot keys and
 * saves. m_settingsKnown gates every save, so a start without a device code never overwrites the
 * state file. m_exitChosen makes a second quit end the process at once.
 */
#include "app/main_window.h"

#include "app/app_log.h"
#include "app/startup_services.h"
#include "app/state_file.h"
#include "platform/input.h"
#include "services/account_menu.h"
#include "services/login_state.h"
#include "widgets/dialog_frame.h"
#include "widgets/dialog_placement.h"
#include "widgets/mouse_widget.h"
#include "widgets/prompt_dialog.h"
#include "widgets/status_ball.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// The mark on the light title bar, and on the accent disc where the background is unknown
// (tray, window icon); the white one is for the ball's disc only.
const char *const kLogo = ":/title/photo/title/logo_accent.png";
const char *const kIconLogo = ":/title/photo/title/logo_disc.png";
// Shared by every title button; the avatar button replaces it to get a round hover.
const char *const kTitleButtonSheet
    = "QPushButton{background: transparent;border-radius: 6px;} QPushButton:hover{background: "
      "#bbbbbb;border-radius: 6px;}";
const char *const kCaptionSheet = "QLabel{font: 14px \"黑体\";color: rgb(93, 100, 129);}";
const char *const kLinkSheet = "QPushButton{ border: 0px solid #8f8f91;border-radius: 0px;background-color: "
                               "transparent;font: 14px \"黑体\";color: rgb(93, 100, 129);}";
const char *const kHintSheet = "QPushButton{font: 14px \"黑体\";color: rgb(93, 100, 129);border:0px;}";

// Makes a flat icon button at a fixed geometry with the icon filling the whole button. It never
// takes keyboard focus.
QPushButton *titleButton(QWidget *parent, const char *objectName, const QRect &geometry, const QString &icon)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(objectName));
    b->setGeometry(geometry);
    b->setIcon(QIcon(icon));
    b->setIconSize(geometry.size());
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QLatin1String(kTitleButtonSheet));
    return b;
}

// A side item: picture above caption, clickable as a whole.
MyWidget *sideItem(const QString &picture, const QString &caption)
{
    // Made without a parent; adding it to the tools layout later makes it a child of the tools
    // widget.
    auto *item = new MyWidget(0);
    auto *layout = new QVBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *image = new QLabel(item);
    image->setFixedSize(24, 24);
    // Kept to its aspect ratio, so a picture that is not square still fits inside 24×24.
    image->setPixmap(QPixmap(picture).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto *text = new QLabel(caption, item);
    text->setStyleSheet(QLatin1String(kCaptionSheet));
    layout->addWidget(image, 0, Qt::AlignHCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    return item;
}

QWidget *tabButton(const QString &text, const QString &icon)
{
    // Made without a parent; setTabButton gives it to the tab bar.
    auto *box = new QWidget;
    box->setFixedSize(120, 35);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(5, 0, 0, 0);
    layout->setSpacing(0);
    auto *image = new QLabel(box);
    image->setFixedSize(24, 24);
    // Drawn through border-image, so the icon is stretched to the 24×24 label.
    image->setStyleSheet(QStringLiteral("border-image: url(%1);").arg(icon));
    auto *label = new QLabel(text, box);
    // The object name is the caption itself, so the label can be looked up by its text.
    label->setObjectName(text);
    label->setFixedSize(120, 15);
    QFont font(QStringLiteral("黑体"));
    font.setBold(true);
    font.setPixelSize(17);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color:#686e89;"));
    layout->addWidget(image);
    layout->addWidget(label);
    return box;
}

} // namespace

Plenvo::Plenvo(QWidget *parent)
    : QWidget(parent)
    , m_ball(std::make_unique<sphere>())
{
    // Order of m_windows: the ball first, then this window; dialogs are appended after them while
    // they are open.
    m_windows.append(m_ball.get());
    m_windows.append(this);
    setProperty("data", OperationIdle);
    createAccountMenu();

    // Loaded before the ball's visibility is set and before the pages are created, since both read
    // m_settings.
    loadStartupState();
    m_ball->setVisible(m_settings.showFloatingBall != 0);

    createPages();
    buildForm();
    buildPages();
    makeConnections();
    updateHotKeyCaptions();

    // Whatever the file held, the recording parts work with 10 ms.
    m_settings.fixedDelayMs = 10;
    // Registers the hot keys from the settings and saves them, so the forced 10 ms is written to
    // the file, but only when the settings were loaded.
    applySettings();
    on_logon(1);

    // Shown once, when the first event loop runs (just after the window is shown).
    QTimer::singleShot(100, this, &Plenvo::showDisclaimer);
}

// The scheduler has no parent; its player's thread must end before the program does.
Plenvo::~Plenvo()
{
    // data() is null when the scheduler is already gone, and deleting null does nothing.
    delete scheduler.data();
    // Parentless until first shown; a child of this window afterwards.
    delete m_user.menu.data();
}

void Plenvo::loadStartupState()
{
    // Without a device code the function returns before sending any report, and m_settingsKnown
    // stays false, so every later save leaves the state file alone.
    const QString code = startup::deviceCode();
    if (code.isEmpty()) {
        qCInfo(lcApp) << "no device code; the stored settings are neither read nor replaced" << code;
        return;
    }
    startup::sendBootReport();

    statefile::ensureFolder(statefile::appDataFolder());
    const statefile::ReadResult read = statefile::read(MyDefine::stateFilePath());
    // Any status other than Loaded, whether the file is missing or unreadable, falls back to
    // first-start defaults and sends the first-start report.
    if (read.status != statefile::ReadStatus::Loaded) {
        // No file yet is a first start, nothing to warn about.
        if (read.status == statefile::ReadStatus::Missing)
            qCDebug(lcApp) << "无法打开文件以读取内容:" << read.errorText;
        else
            qCWarning(lcApp) << "无法打开文件以读取内容:" << read.errorText;
        // An unreadable file that was moved aside is reported by its new path.
        if (!read.keptAsidePath.isEmpty())
            qCWarning(lcApp) << "the unreadable state file was kept as" << read.keptAsidePath;
        m_settings = statefile::withFirstStartDefaults(m_settings, statefile::usableDefaultOutputFolder());
        startup::sendFirstStartReport();
    } else {
        m_settings = read.contents.settings;
        m_tasks = read.contents.tasks;
        // A file with an empty output folder gets the default one, while its other values are
        // kept.
        if (m_settings.outputDirText().isEmpty())
            MyDefine::setFieldText(
                m_settings.outputDir, sizeof m_settings.outputDir, statefile::usableDefaultOutputFolder());
    }
    // Set on both branches, so saving is allowed from here on.
    m_settingsKnown = true;
}

bool Plenvo::saveStateFile()
{
    // Returns true, so a skipped save is not treated as a failure by callers.
    if (!m_settingsKnown) {
        qCInfo(lcApp) << "settings were not loaded; the state file is left as it is";
        return true;
    }
    statefile::ensureFolder(statefile::appDataFolder());
    return statefile::save(MyDefine::stateFilePath(), statefile::serialize(m_settings, m_tasks));
}

bool Plenvo::applySettings()
{
    // The registration results are not used here. Captions are updated after the keys are
    // registered again, and only the save's success is returned.
    hideMineMenu();
    m_hotKeys.registerHotKeys(&m_settings);
    const bool saved = saveStateFile();
    updateHotKeyCaptions();
    m_ball->setVisible(m_settings.showFloatingBall != 0);
    return saved;
}

void Plenvo::buildForm()
{
    resize(kWidth, kHeight);

    auto *background = new QWidget(this);
    background->setObjectName(QStringLiteral("zhubeijing"));
    background->setGeometry(0, 0, kWidth, kHeight);
    // A plain QWidget paints a style-sheet background only with this attribute, so without it the
    // gradient with rounded corners would not be drawn.
    background->setAttribute(Qt::WA_StyledBackground);
    background->setStyleSheet(QStringLiteral(
        "#zhubeijing{background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgba(230, 244, 253, 255), "
        "stop:0.35 rgba(238, 248, 254, 255), stop:0.68 rgba(211, 222, 255, 255), stop:1 rgba(232, 231, 254, "
        "255));border-radius:10px;}"));

    auto *titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("mytitle"));
    titleBar->setGeometry(0, 0, 951, 50);

    auto *logo = new QLabel(titleBar);
    logo->setObjectName(QStringLiteral("label"));
    logo->setGeometry(10, 12, 24, 24);
    logo->setPixmap(
        QPixmap(QLatin1String(kLogo)).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    auto *title = new QLabel(titleBar);
    title->setObjectName(QStringLiteral("label_2"));
    title->setText(QStringLiteral("Tavrin鼠标连点器"));
    title->setStyleSheet(QStringLiteral("color: rgb(53, 61, 97);font: bold 17px \"黑体\";"));
    // Tight letter spacing overlaps the letters of our font: normal spacing, and the label as
    // large as the text needs, centred on the line the title had (y 16, 16 high).
    title->ensurePolished();
    // At least 112×16. Example: a hint of 130×20 puts the label at y 24 − 10 = 14 and 130 wide; a
    // hint of 100×14 gives 112×16 at y 16.
    const QSize titleSize = title->sizeHint().expandedTo(QSize(112, 16));
    title->setGeometry(40, 24 - titleSize.height() / 2, titleSize.width(), titleSize.height());

    avatarButton = titleButton(
        titleBar, "caidan_2", QRect(650, 10, 24, 24), QStringLiteral(":/title/photo/title/title.png"));
    // A 12 px radius on the 24 px button makes its hover background a circle.
    avatarButton->setStyleSheet(
        QStringLiteral("QPushButton{background: transparent;border-radius: 12px;} "
                       "QPushButton:hover{background: #bbbbbb;border-radius: 12px;}"));

    logonButton = new QPushButton(QStringLiteral("登录享受更多权益"), titleBar);
    logonButton->setObjectName(QStringLiteral("caidan_3"));
    logonButton->setGeometry(682, 8, 133, 24);
    // The fixed height replaces the 24 from the geometry, so the button is 28 high and keeps its y
    // of 8.
    logonButton->setFixedHeight(28);
    logonButton->setFlat(true);
    logonButton->setFocusPolicy(Qt::NoFocus);
    logonButton->setStyleSheet(QStringLiteral(
        "QPushButton{border:0px;background: transparent;font: 14px \"黑体\";color: rgb(93, 100, 129);}"));

    menuButton = titleButton(
        titleBar, "caidan", QRect(824, 8, 28, 28), QStringLiteral(":/title/photo/title/more.png"));
    minimiseButton
        = titleButton(titleBar, "min", QRect(854, 8, 28, 28), QStringLiteral(":/title/photo/title/min.png"));
    closeButton = titleButton(
        titleBar, "guanbi", QRect(884, 8, 28, 28), QStringLiteral(":/title/photo/title/close.png"));

    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setGeometry(10, 50, 911, 491);
    // Puts the tabs on the left side of the pages.
    tabWidget->setTabPosition(QTabWidget::West);
    tabWidget->setStyleSheet(
        QStringLiteral("QTabBar::tab{min-width:130px;min-height:40px;background:transparent;border:none;}"
                       "QTabBar::tab:selected, QTabBar::tab:hover{background:white;border-radius:10px;}"
                       "QTabWidget::pane{border:none;}"));
    QFont tabFont(QStringLiteral("Microsoft YaHei"));
    tabFont.setPixelSize(14);
    tabFont.setBold(true);
    tabWidget->setFont(tabFont);
}

void Plenvo::buildPages()
{
    // Frameless: moving the window goes through m_drag, and closing or minimising goes through the
    // title buttons. The translucent background lets the rounded corners of the background widget
    // show.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowIcon(QIcon(QLatin1String(kIconLogo)));
    setWindowTitle(QStringLiteral("Tavrin鼠标连点器"));
    setFixedSize(kWidth, kHeight);

    // Made without a parent; insertTab gives it to the tab widget.
    pageHolder = new QWidget;
    auto *holderLayout = new QVBoxLayout(pageHolder);
    holderLayout->setContentsMargins(10, 10, 0, 0);
    pageHolder->setFixedSize(770, 490);
    createAutoClickPage();
    // The auto-click page may not exist, in which case the first tab holds only an empty holder.
    if (autoClickPage)
        holderLayout->addWidget(autoClickPage);

    // A page that has not joined yet leaves its tab empty.
    tabWidget->insertTab(0, pageHolder, QString());
    tabWidget->insertTab(1, recordingPage ? recordingPage.data() : new QWidget, QString());
    tabWidget->insertTab(2, macroPage ? macroPage.data() : new QWidget, QString());
    tabWidget->setCurrentIndex(0);

    const struct
    {
        const char *text;
        const char *icon;
    } tabs[] = {
        { "鼠标连点", ":/Plenvo/photo/title/点击2x .png" },
        { "鼠标录制", ":/Plenvo/photo/title/点击1x.png" },
        { "鼠标宏", ":/Plenvo/photo/title/鼠标1x.png" },
    };
    // The tab texts are empty; each tab's icon and caption come from the tabButton widget placed
    // on its left side.
    for (int i = 0; i < 3; ++i)
        tabWidget->tabBar()->setTabButton(i, QTabBar::LeftSide,
            tabButton(QString::fromUtf8(tabs[i].text), QString::fromUtf8(tabs[i].icon)));

    // Links at the bottom left.
    auto *links = new QWidget(this);
    // height() is already kHeight here, so these widgets sit at fixed distances from the bottom
    // edge.
    links->setGeometry(10, height() - 40, 200, 40);
    auto *linksLayout = new QVBoxLayout(links);
    linksLayout->setSpacing(20);
    auto *linkRow = new QHBoxLayout;
    websiteButton = new QPushButton(
        QIcon(QStringLiteral(":/homePage/photo/homePage/path.png")), QStringLiteral("官方网站"), links);
    serviceButton = new QPushButton(
        QIcon(QStringLiteral(":/homePage/photo/homePage/service.png")), QStringLiteral("联系客服"), links);
    for (QPushButton *b : { websiteButton, serviceButton }) {
        b->setStyleSheet(QLatin1String(kLinkSheet));
        b->setFocusPolicy(Qt::NoFocus);
        linkRow->addWidget(b);
    }
    linksLayout->addLayout(linkRow);

    // Scheduler and settings above the links.
    auto *tools = new QWidget(this);
    // Placed 120 px above the bottom, clear of the links row.
    tools->setGeometry(10, height() - 120, 140, 65);
    auto *toolsLayout = new QHBoxLayout(tools);
    toolsLayout->setContentsMargins(10, 0, 0, 0);
    schedulerItem = sideItem(QStringLiteral(":/homePage/photo/homePage/time.png"), QStringLiteral("定时"));
    settingsItem = sideItem(QStringLiteral(":/homePage/photo/homePage/set.png"), QStringLiteral("设置"));
    toolsLayout->addWidget(schedulerItem);
    toolsLayout->addWidget(settingsItem);
    toolsLayout->addStretch();

    versionLabel = new QLabel(QStringLiteral("版本号：V") + startup::displayVersion(), this);
    versionLabel->setStyleSheet(QLatin1String(kCaptionSheet));
    versionLabel->setGeometry(width() - 150, height() - 30, 150, 20);

    forceStopHint = new QPushButton(QStringLiteral("强制退出通用快捷键:Ctrl+Shift+Delete"), this);
    forceStopHint->setFlat(true);
    forceStopHint->setFocusPolicy(Qt::NoFocus);
    forceStopHint->setStyleSheet(QLatin1String(kHintSheet));
    forceStopHint->setFixedHeight(20);

    holdTip = new QPushButton(this);
    holdTip->setFlat(true);
    holdTip->setFocusPolicy(Qt::NoFocus);
    holdTip->setFixedSize(16, 16);
    holdTip->setIcon(QIcon(QStringLiteral(":/homePage/photo/homePage/prompt.png")));
    holdTip->setToolTip(QStringLiteral("长按3秒以上退出Tavrin鼠标连点器"));
    holdTip->setStyleSheet(QLatin1String(kHintSheet));
    // The ⓘ sits 55 px left of the version label and 2 px lower.
    holdTip->move(versionLabel->x() - 55, versionLabel->y() + 2);
    // The hint ends just before its ⓘ, however wide its text is in the font in use.
    forceStopHint->ensurePolished();
    // Example: with a text 260 px wide, the hint starts at the ⓘ's x minus 264, so a 4 px gap is
    // left before the icon.
    forceStopHint->resize(forceStopHint->sizeHint().width(), 20);
    forceStopHint->move(holdTip->x() - 4 - forceStopHint->width(), versionLabel->y());
}

void Plenvo::makeConnections()
{
    // The dispatcher is created before keySignals is connected; onHotKey also checks for it.
    startHotKeyDispatcher();
    connect(&m_hotKeys, &MyWidget_KEY::keySignals, this, &Plenvo::onHotKey);
    connect(avatarButton, &QPushButton::clicked, this, [this] { on_logon(0); });
    connect(logonButton, &QPushButton::clicked, this, [this] { on_logon(0); });
    // Switching tabs hides the account menu.
    connect(tabWidget, &QTabWidget::currentChanged, this, &Plenvo::hideMineMenu);
    connect(minimiseButton, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(closeButton, &QPushButton::clicked, this, &Plenvo::but_guanbi);
    connect(schedulerItem, &MyWidget::clicked, this, &Plenvo::openScheduler);
    connect(settingsItem, &MyWidget::clicked, this, [this] { openSettings(false); });
    connect(menuButton, &QPushButton::clicked, this, &Plenvo::toggleAccountMenu);
    connect(websiteButton, &QPushButton::clicked, this, &Plenvo::openWebsite);
    connect(serviceButton, &QPushButton::clicked, this, &Plenvo::openCustomerService);
    connect(m_ball.get(), &MyWidget::clicked, this, &Plenvo::restoreWindow);
    connectPages();
}

void Plenvo::hideMineMenu()
{
    // The menu may not have been created yet.
    if (m_user.menu)
        m_user.menu->hide();
}

void Plenvo::but_guanbi()
{
    // Goes through closeEvent, which saves and then either quits or keeps the program in the tray.
    close();
}

void Plenvo::restoreWindow()
{
    desktop::restoreWindow(this);
}

void Plenvo::bringToFront()
{
    restoreWindow();
    // Also used when another start of the program asks this one to come forward.
    on_logon(1);
}

void Plenvo::openDialog(QDialog *dialog)
{
    hideMineMenu();
    // The account menu is hidden even when no dialog is given.
    if (!dialog)
        return;
    desktop::openOver(dialog, this);
    // Listed only while it is open, so a force stop during the dialog restores it too; it is
    // removed once exec returns.
    m_windows.append(dialog);
    dialog->exec();
    m_windows.removeAll(dialog);
}

void Plenvo::createTrayIcon()
{
    // Created only once; later closes to the tray reuse it.
    if (trayIcon)
        return;
    trayIcon = new QSystemTrayIcon(QIcon(QLatin1String(kIconLogo)), this);
    auto *menu = new QMenu(this);
    connect(menu->addAction(tr("联系客服")), &QAction::triggered, this, &Plenvo::openCustomerService);
    connect(menu->addAction(tr("官方网站")), &QAction::triggered, this, &Plenvo::openWebsite);
    connect(menu->addAction(tr("关于软件")), &QAction::triggered, this, [this] {
        if (Mine *accounts = accountMenu())
            accounts->showWindow(4);
    });
    menu->addSeparator();
    connect(menu->addAction(tr("恢复窗口")), &QAction::triggered, this, &Plenvo::restoreWindow);
    connect(menu->addAction(tr("退出")), &QAction::triggered, this, &Plenvo::quitProgram);
    trayIcon->setContextMenu(menu);
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A single or double click restores the window; the context menu comes from
        // setContextMenu.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            restoreWindow();
    });
    trayIcon->show();
}

void Plenvo::quitProgram()
{
    // A second exit choice skips all stopping and saving: it releases held input and ends the
    // process with 1 straight away.
    if (m_exitChosen) {
        // Chosen again while the program still runs: end now, letting go of any input held.
        platform::input().releaseAll();
        std::_Exit(1);
    }
    // Set before the slow steps, so a termination signal that arrives meanwhile does nothing more.
    m_exitChosen = true;
    stopActivitiesForExit();
    saveStateFile();
    saveRecordingList();
    QCoreApplication::quit();
    // Asked from a dialog run before the main loop began (the update check), quit() ends only
    // that dialog: the main loop then ends as soon as it runs.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void Plenvo::onTerminationSignal(int signalNumber)
{
    qCInfo(lcApp) << "signal" << signalNumber << ": the program ends";
    // Everything was saved when the first one came; the program is on its way out.
    if (m_exitChosen)
        return;
    // The first signal saves and quits just as the tray's exit entry does.
    quitProgram();
}

void Plenvo::closeEvent(QCloseEvent *e)
{
    // Saved on every close, also when the program goes on running in the tray.
    saveStateFile();
    saveRecordingList();
    // Without close-to-tray the close is accepted and the application quits.
    if (!m_settings.closeToTray) {
        e->accept();
        QCoreApplication::quit();
        return;
    }
    // Ignoring the event keeps the window alive.
    e->ignore();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
        createTrayIcon();
    } else {
        // Without a tray the hidden window could not be reached again.
        showMinimized();
    }
}

void Plenvo::showDisclaimer()
{
    BaseDialog dialog(QStringLiteral("提示"));
    // A tool window that stays on top, frameless and translucent like the main window.
    dialog.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    dialog.setAttribute(Qt::WA_TranslucentBackground);
    desktop::openOver(&dialog, this);
    dialog.setContentSize(400, 200);
    // With no close button, the choice is made through the agree and refuse buttons.
    dialog.closeButton->hide();

    auto *layout = new QVBoxLayout(&dialog.content);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *heading = new QLabel(QStringLiteral("免责声明"));
    heading->setStyleSheet(QStringLiteral("font: 18px \"黑体\";"));
    heading->setAlignment(Qt::AlignCenter);
    auto *welcome = new QLabel(QStringLiteral("欢迎使用Tavrin鼠标连点器！"));
    auto *text = new QLabel(QStringLiteral(
        "    请注意，鼠标连点器虽便捷，但使用需谨慎。请确保合法合规操作，避免涉及任何违规或高风险行为。"
        "因使用本产品可能产生的任何风险及后果，将由您个人完全承担，本公司不承担任何责任。请务必谨慎使用!"));
    text->setWordWrap(true);
    // The frame's 16 px would need more lines than the 200 px content holds with the CJK fonts
    // of this system; 14 px keeps the whole text visible.
    text->setStyleSheet(QStringLiteral("font: 14px \"黑体\";"));
    layout->addWidget(heading);
    layout->addWidget(welcome);
    layout->addWidget(text);

    dialog.okButton.setText(QStringLiteral("同意"));
    dialog.cancelButton.setText(QStringLiteral("拒绝"));

    // Setting hotKeysEnabled lets the dispatcher stop dropping keys. Hiding the dialog ends its
    // exec.
    auto consent = [this, &dialog] {
        hotKeysEnabled = 1;
        dialog.hide();
        emit disclaimerAccepted();
    };
    connect(&dialog.okButton, &QPushButton::clicked, &dialog, consent);
    // Refusing asks again: the prompt's OK means leave, and its cancel counts as consent.
    connect(&dialog.cancelButton, &QPushButton::clicked, &dialog, [&dialog, consent] {
        MyPrompt prompt(QStringLiteral("    拒绝会无法继续使用本软件，是否继续退出？"), false);
        prompt.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
        prompt.setAttribute(Qt::WA_TranslucentBackground);
        desktop::openOver(&prompt, &dialog);
        prompt.okButton->setText(QStringLiteral("继续退出"));
        prompt.cancelButton->setText(QStringLiteral("取消并同意使用"));
        // The cancel button is made twice as wide to fit its longer text.
        prompt.cancelButton->setFixedWidth(prompt.cancelButton->width() * 2);
        bool leave = false;
        connect(&prompt, &MyPrompt::OKSignalse, &prompt, [&leave] { leave = true; });
        connect(&prompt, &MyPrompt::ClearSignalse, &prompt, consent);
        prompt.exec();
        if (leave) {
            // Refused for good: the program ends with 1 and saves nothing.
            dialog.hide();
            // showDisclaimer runs inside the main loop, so the loop ends and app.exec returns 1;
            // closeEvent and the saves are not reached.
            QCoreApplication::exit(1);
        }
    });
    dialog.exec();
}

void Plenvo::mousePressEvent(QMouseEvent *e)
{
    hideMineMenu();
    // Any press on the window hides the account menu and starts a possible drag.
    m_drag.press(this, e);
}

void Plenvo::mouseMoveEvent(QMouseEvent *e)
{
    m_drag.move(this, e);
}

void Plenvo::mouseReleaseEvent(QMouseEvent *)
{
    m_drag.release(this);
}
