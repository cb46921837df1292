/*
 * The installer's window and its install flow. setupUi lays out a fixed 1000-pixel-wide page with
 * absolute geometry. Qanzhuang wires the buttons and keeps a Worker moved to its own QThread;
 * pressing install starts that thread, whose started signal runs Worker::doWork. Progress, failure
 * and waiting signals come back to m_set_value, onFailed and onWaitingForOtherInstall, and
 * workFinished quits the thread and lets both objects be deleted. A silent install instead calls
 * doWork directly. waitForWork must run before exit so the thread and the completion report
 * finish.
 */
#include "installer/qanzhuang.h"

#include "installer/command_line.h"
#include "installer/install_constants.h"
#include "installer/install_reporter.h"
#include "installer/install_target.h"
#include "installer/mytitlebar.h"
#include "installer/worker.h"
#include "platform/processes.h"
#include "services/net/server_bases.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

template <typename T> T *named(const char *name, QWidget *parent)
{
    // The object name is what style sheet selectors such as "#widget" in kStartStyle match.
    auto *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QLabel *picture(const char *name, QWidget *parent, const QString &path, QRect geometry)
{
    // Shows a resource picture stretched to fill the given rectangle.
    QLabel *label = named<QLabel>(name, parent);
    label->setGeometry(geometry);
    label->setPixmap(QPixmap(path));
    label->setScaledContents(true);
    return label;
}

QString link(const QByteArray &path, const QString &text, const QString &style)
{
    // The page address is the website server's base joined with path, decoded as UTF-8 and wrapped
    // in an anchor carrying the given inline style.
    return QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>")
        .arg(QString::fromUtf8(net::serverBase(net::Server::Website) + path), style, text);
}

const QString kStartStyle = QStringLiteral("#widget{border-image: url(:/mouse/icoMY/bjaz.png);\n\n}");
const QString kFinishText = QStringLiteral("立即体验");
const QString kInstallingText = QStringLiteral("正在安装中，请稍等......");
const QString kWaitingText = QStringLiteral("正在等待另一个安装程序结束…");

} // namespace

// The pictures live in this static library; a program that links it must register them.
static void registerInstallerResources()
{
    Q_INIT_RESOURCE(installer);
}

void QanzhuangClass::setupUi(QWidget *window)
{
    // Resources are registered first, since every pixmap and icon below is loaded from them.
    registerInstallerResources();
    window->setObjectName(QStringLiteral("QanzhuangClass"));
    // Equal minimum and maximum widths pin the width at 1000; only the height changes, between 650
    // and 730 in zidingyi.
    window->setMinimumWidth(1000);
    window->setMaximumWidth(1000);
    window->resize(1000, 650);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    widget = named<QWidget>("widget", window);
    widget->setStyleSheet(kStartStyle);
    layout->addWidget(widget);

    label_4 = picture("label_4", widget, QStringLiteral(":/mouse/icoMY/xiaologo.png"), { 20, 10, 41, 41 });
    label_7 = named<QLabel>("label_7", widget);
    label_7->setGeometry(70, 10, 231, 41);
    label_7->setText(installer::kProductName);
    label_7->setStyleSheet(
        QStringLiteral("color: rgb(100, 100, 100);\nfont: 20px \"黑体\";font-weight: bold;"));

    // Minimise sits at x 920 and close at x 950, both 31 pixels square, flat, with a picture as
    // icon.
    for (auto [button, name, icon, x] : { std::make_tuple(&pushButton_5, "pushButton_5", "min1-1", 920),
             std::make_tuple(&pushButton_4, "pushButton_4", "close1-1", 950) }) {
        *button = named<QPushButton>(name, widget);
        (*button)->setGeometry(x, 10, 31, 31);
        (*button)->setFlat(true);
        (*button)->setStyleSheet(QStringLiteral("border: none;"));
        (*button)->setIcon(QIcon(QStringLiteral(":/Qanzhuang/icon/%1.png").arg(QLatin1String(icon))));
        (*button)->setIconSize(QSize(31, 31));
    }

    label_3 = picture("label_3", widget, QStringLiteral(":/mouse/icoMY/logo.png"), { 420, 120, 181, 181 });
    pushButton_3 = named<QPushButton>("pushButton_3", widget);
    pushButton_3->setGeometry(415, 380, 200, 70);
    pushButton_3->setText(QStringLiteral("立即安装"));
    pushButton_3->setStyleSheet(
        QStringLiteral("color: rgb(255, 255, 255);\nfont: 23px \"微软雅黑\";\n"
                       "background:#3670F7 ;\nborder-radius: 10px;font-weight:bold;"));

    // The banner covers the top 480 pixels and is created after the logo and the install button,
    // so when shown it lies over them; it stays hidden until installing starts.
    label_6 = picture("label_6", widget, QStringLiteral(":/mouse/icoMY/banner1.png"), { 0, 0, 1000, 480 });
    label_5 = named<QLabel>("label_5", widget);
    label_5->setGeometry(70, 520, 241, 16);
    label_5->setText(kInstallingText);
    label_5->setStyleSheet(QStringLiteral("font: 16px \"黑体\";font-weight: bold;"));
    progressBar = named<QProgressBar>("progressBar", widget);
    progressBar->setGeometry(60, 540, 881, 10);
    progressBar->setValue(0);
    progressBar->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progressBar->setStyleSheet(
        QStringLiteral("QProgressBar{background:#F0F0F0;border:none;border-radius:5px;margin-right:40px;"
                       "text-align:right;font: bold 12px \"黑体\";}"
                       "QProgressBar::chunk{background:rgb(39, 142, 255);border-radius:5px;}"));

    // The panel starts at y 590, so its path field at y 51 (641 to 672 in the window) lies below a
    // 650-pixel window until zidingyi grows it to 730.
    mulu = named<QWidget>("mulu", widget);
    mulu->setGeometry(30, 590, 941, 111);
    radioButton = named<QRadioButton>("radioButton", mulu);
    radioButton->setGeometry(270, 15, 301, 20);
    radioButton->setText(QStringLiteral("我已阅读并同意") + installer::kProductName);
    radioButton->setAutoExclusive(false); // the only one of its panel: a click toggles it
    radioButton->setChecked(true);
    radioButton->setStyleSheet(
        QStringLiteral("QRadioButton{font: 16px \"微软雅黑\";color:#355547;}"
                       "QRadioButton::indicator{width:17px;height:17px;}"
                       "QRadioButton::indicator:unchecked{image: url(:/Qanzhuang/icon/weixuanzhong.png);}"
                       "QRadioButton::indicator:checked{image: url(:/Qanzhuang/icon/xuanzhong.png);}"));
    label = named<QLabel>("label", mulu);
    label->setGeometry(540, 15, 71, 21);
    label->setText(link("/useragreement.html", QStringLiteral("用户协议"),
        QStringLiteral("font-size:16px;font-family:'微软雅黑';color:#258CFF;text-decoration:underline;")));
    label_13 = named<QLabel>("label_13", mulu);
    label_13->setGeometry(610, 15, 71, 21);
    label_13->setAlignment(Qt::AlignCenter);
    label_13->setText(link("/privacypolicy.html", QStringLiteral("隐私协议"),
        QStringLiteral("font-size:16px;font-family:'微软雅黑';color:#278EFF;text-decoration:underline;")));
    pushButton = named<QPushButton>("pushButton", mulu);
    pushButton->setGeometry(830, 6, 111, 31);
    pushButton->setText(QStringLiteral("自定义安装"));
    pushButton->setFlat(true);
    pushButton->setIcon(QIcon(QStringLiteral(":/Qanzhuang/icon/guan.png")));
    pushButton->setLayoutDirection(Qt::RightToLeft);
    pushButton->setStyleSheet(QStringLiteral("color:#355547;\tfont: 16px \"微软雅黑\";"));
    lineEdit = named<QLineEdit>("lineEdit", mulu);
    lineEdit->setGeometry(220, 51, 501, 31);
    // The path changes only through open_mulu's folder dialog, which checks it.
    lineEdit->setReadOnly(true);
    lineEdit->setStyleSheet(QStringLiteral("border:2px solid #DDDDDD;border-radius:4px;background:#F2F2F2;"
                                           "color:#A0A0A0;font: 10pt \"Microsoft YaHei\";"));
    pushButton_2 = named<QPushButton>("pushButton_2", mulu);
    pushButton_2->setGeometry(680, 58, 20, 20);
    pushButton_2->setFlat(true);
    pushButton_2->setStyleSheet(QStringLiteral("border-image: url(:/Qanzhuang/icon/wenjian.png);"));
    // The window buttons stay above the banner, so the window can be closed while it installs.
    pushButton_5->raise();
    pushButton_4->raise();
}

Qanzhuang::Qanzhuang(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    connect(ui.pushButton_3, &QPushButton::clicked, this, &Qanzhuang::anzhuang);
    connect(ui.pushButton_2, &QPushButton::clicked, this, &Qanzhuang::open_mulu);
    connect(ui.pushButton, &QPushButton::clicked, this, &Qanzhuang::zidingyi);
    connect(ui.pushButton_5, &QPushButton::clicked, this, &Qanzhuang::onButtonMinClicked);
    connect(ui.pushButton_4, &QPushButton::clicked, this, &QWidget::close);

    // The transparent bar spans the top up to 150 pixels short of the right edge (x 850), so it
    // does not cover the buttons at 920 and 950; type 0 makes it drag the window.
    m_titleBar = new MyTitleBar(this);
    m_titleBar->move(0, 0);
    m_titleBar->setButtonType(0);
    m_titleBar->setTitleWidth(150);
    m_titleBar->setBackgroundColor(0, 0, 0, true);
    m_titleBar->setButtonStyle(QStringLiteral("min1"));
    connect(m_titleBar, &MyTitleBar::signalButtonMinClicked, this, &Qanzhuang::onButtonMinClicked);
    connect(m_titleBar, &MyTitleBar::signalButtonCloseClicked, this, &Qanzhuang::onButtonCloseClicked);

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Links go to the default browser through the platform's shell.
    ui.label->setOpenExternalLinks(true);
    ui.label_13->setOpenExternalLinks(true);

    ui.progressBar->hide();
    ui.label_5->hide();
    ui.lineEdit->hide();
    ui.pushButton_2->hide();
    ui.lineEdit->setText(InstallTarget::defaultInstallDir());
    resize(1000, 650);
    ui.label_6->hide();

    // Thread and worker have no parent: after a run, workFinished and finished delete them; a
    // thread that never started is freed by the destructor.
    m_thread = new QThread;
    m_worker = new Worker;
    m_worker->moveToThread(m_thread);
    // The window outlives the worker's thread (its destructor waits for it).
    m_worker->setWaitCalledOff([this] { return m_closing.load(); });
    connect(m_thread, &QThread::started, m_worker, &Worker::doWork);
    connect(m_worker, &Worker::send_value, this, &Qanzhuang::m_set_value);
    connect(m_worker, &Worker::failed, this, &Qanzhuang::onFailed);
    connect(m_worker, &Worker::waitingForOtherInstall, this, &Qanzhuang::onWaitingForOtherInstall);
    // Direct: the thread's loop must end even while the GUI thread waits for it at the end.
    connect(m_worker, &Worker::workFinished, m_thread, &QThread::quit, Qt::DirectConnection);
    connect(m_worker, &Worker::workFinished, m_worker, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);

    setWindowIcon(QIcon(QStringLiteral(":/Qanzhuang/icon/logo.png")));
    setWindowTitle(installer::kProductName);
}

Qanzhuang::~Qanzhuang()
{
    // m_closing is set before the wait, so the function given to setWaitCalledOff already returns
    // true while the worker is waited for.
    m_closing = true;
    waitForWork();
    // A thread that never started is ours to free, with its worker.
    if (m_thread && !m_thread->isRunning() && !m_thread->isFinished()) {
        delete m_worker;
        delete m_thread;
    }
}

void Qanzhuang::setPayload(const installer::Payload &payload)
{
    if (m_worker)
        m_worker->setPayload(payload);
}

void Qanzhuang::setInstallDir(const QString &installDir)
{
    ui.lineEdit->setText(installDir);
}

QString Qanzhuang::installDir() const
{
    return ui.lineEdit->text();
}

bool Qanzhuang::installSilently()
{
    m_silent = true;
    // The thread is never started here, so doWork runs on this thread and returns when done. Its
    // signals reach this window directly, and success means failure() is empty.
    m_worker->setInstallDir(installDir());
    m_worker->doWork();
    return m_worker->failure().isEmpty();
}

void Qanzhuang::waitForWork()
{
    // The thread is awaited first, then the global pool, where the windowed path queued the
    // completion report.
    if (m_thread && m_thread->isRunning())
        m_thread->wait();
    QThreadPool::globalInstance()->waitForDone();
}

void Qanzhuang::anzhuang()
{
    resize(1000, 650);
    // The same button serves twice: after a success it shows the finish text, and a click starts
    // the installed main program with "Show", closing the window only if the start succeeded.
    if (ui.pushButton_3->text() == kFinishText) {
        if (m_failed || InstallTarget::systemWide()) {
            close(); // a failed or system-wide install starts nothing (never as root)
            return;
        }
        const QString program = installDir() + installer::kMainProgramFileName;
        if (platform::processes().start(program, { QStringLiteral("Show") }))
            close();
        return;
    }
    // With the agreement unticked, a prompt asks for it, and the install continues only if its
    // accept-role button was clicked; cancelling or closing the box leaves the page unchanged.
    if (!ui.radioButton->isChecked()) {
        QMessageBox box(
            QMessageBox::NoIcon, QStringLiteral("提示"), QStringLiteral("已阅读并同意用户协议和隐私协议！"));
        box.setWindowIcon(QIcon(QStringLiteral(":/Qanzhuang/icon/logo.png")));
        QPushButton *yes = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.exec();
        if (box.clickedButton() != yes)
            return;
    }
    ui.widget->setStyleSheet(QStringLiteral("#widget{\tbackground-color: rgb(255, 255, 255);}"));
    ui.pushButton_4->setIcon(QIcon(QStringLiteral(":/Qanzhuang/icon/close-1.png")));
    ui.pushButton_5->setIcon(QIcon(QStringLiteral(":/Qanzhuang/icon/min-1.png")));
    ui.label_3->hide();
    // Every 1500 ms the banner picture is set to banner0, replacing the banner1 set in setupUi.
    m_bannerTimer = new QTimer(this);
    connect(m_bannerTimer, &QTimer::timeout, this, &Qanzhuang::bannerTick);
    m_bannerTimer->start(1500);
    ui.label_6->show();
    ui.mulu->hide();
    ui.pushButton_3->hide();
    ui.progressBar->show();
    ui.label_5->show();
    // The folder is handed over before the thread starts, since doWork runs as soon as the
    // thread's started signal fires.
    m_worker->setInstallDir(installDir());
    m_thread->start(QThread::InheritPriority);
}

void Qanzhuang::bannerTick()
{
    ui.label_6->setPixmap(QPixmap(QStringLiteral(":/mouse/icoMY/banner0.png")));
}

void Qanzhuang::reportCompletion()
{
    // A silent run reports on this thread, whose caller waits anyway. In the window the report
    // goes to the global thread pool, which waitForWork drains before exit.
    if (m_silent)
        InstallReporter::instance().reportInstallComplete();
    else // the GUI thread never waits on the network
        QThreadPool::globalInstance()->start([] { InstallReporter::instance().reportInstallComplete(); });
}

void Qanzhuang::m_set_value(int value)
{
    // 100 ends the install: the start background and logo return, and the button moves to y 500
    // showing the finish text; the bar's value is still set below.
    if (value == 100) {
        ui.label_6->hide();
        ui.widget->setStyleSheet(QStringLiteral("#widget{border-image: url(:/mouse/icoMY/bjaz.png);}"));
        ui.pushButton_3->move(415, 500);
        if (!m_silent)
            QCoreApplication::processEvents();
        ui.progressBar->hide();
        ui.label_5->hide();
        ui.label_3->show();
        ui.pushButton_3->setText(kFinishText);
        ui.pushButton_3->show();
        // A system-wide install reuses the status line, centred at y 590 across 860 pixels, to
        // tell users where to start the product.
        if (InstallTarget::systemWide()) {
            // Never started as root: say where users find it.
            ui.label_5->setGeometry(70, 590, 860, 24);
            ui.label_5->setAlignment(Qt::AlignCenter);
            ui.label_5->setText(
                QStringLiteral("安装完成，请以普通用户身份从应用程序菜单启动") + installer::kProductName);
            ui.label_5->show();
        }
        reportCompletion();
    }
    ui.progressBar->setValue(value);
}

void Qanzhuang::onFailed(const QString &message)
{
    m_failed = true;
    if (m_bannerTimer)
        m_bannerTimer->stop();
    ui.label_6->hide();
    ui.progressBar->hide();
    ui.widget->setStyleSheet(QStringLiteral("#widget{border-image: url(:/mouse/icoMY/bjaz.png);}"));
    ui.label_3->show();
    ui.label_5->setAlignment(Qt::AlignCenter);
    ui.label_5->setWordWrap(true);
    ui.label_5->setStyleSheet(
        QStringLiteral("font: 16px \"黑体\";font-weight: bold;color: rgb(229, 72, 77);"));
    ui.label_5->setText(QStringLiteral("安装失败：") + message);
    // As many lines as the reason needs (a long path wraps), from y 330 down to the button
    // below it, growing upwards when even that is not enough.
    ui.label_5->ensurePolished();
    // The height is at least 40 and is placed between y 60 and 330 so it ends 10 above the button
    // at 500. For 40 pixels: min(330, 450) gives y 330; for 200: y 290, ending at 490; for 500: y
    // 60, reaching past the button.
    const int needed = std::max(40, ui.label_5->heightForWidth(860));
    const int buttonTop = 500;
    ui.label_5->setGeometry(70, std::max(60, std::min(330, buttonTop - 10 - needed)), 860, needed);
    ui.label_5->show();
    ui.pushButton_3->move(415, buttonTop);
    ui.pushButton_3->setText(QStringLiteral("关闭"));
    ui.pushButton_3->show();
    // Every connection from the button to this window is dropped, so anzhuang no longer runs and a
    // click only closes.
    disconnect(ui.pushButton_3, nullptr, this, nullptr);
    connect(ui.pushButton_3, &QPushButton::clicked, this, &QWidget::close);
}

void Qanzhuang::onWaitingForOtherInstall(bool waiting)
{
    // The status line switches between the waiting and installing texts as the worker reports.
    ui.label_5->setText(waiting ? kWaitingText : kInstallingText);
}

void Qanzhuang::zidingyi()
{
    // The path button's visibility tells whether the panel is open; each click flips the window
    // between 650 and 730 high and swaps the guan and kai icons.
    if (ui.pushButton_2->isVisible()) {
        ui.lineEdit->hide();
        ui.pushButton_2->hide();
        resize(1000, 650);
        ui.pushButton->setIcon(QIcon(QStringLiteral(":/Qanzhuang/icon/guan.png")));
    } else {
        resize(1000, 730);
        ui.lineEdit->show();
        ui.pushButton_2->show();
        ui.pushButton->setIcon(QIcon(QStringLiteral(":/Qanzhuang/icon/kai.png")));
    }
}

void Qanzhuang::open_mulu()
{
    // The dialog starts in the current working directory and offers folders only.
    QFileDialog dialog(nullptr, QStringLiteral("选择路径"), QStringLiteral("./"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = QDir::cleanPath(dialog.selectedFiles().constFirst());
    // The product folder is appended to the cleaned choice; the root becomes an empty prefix to
    // avoid a double slash, and "/opt" gives "/opt/<product folder>/".
    const QString dir = (chosen == QLatin1String("/") ? QString() : chosen) + QLatin1Char('/')
        + installer::kProductFolderName + QLatin1Char('/');
    // A folder that installPathProblem objects to is dropped without a message, leaving the
    // previous path.
    if (installer::installPathProblem(dir).isEmpty())
        ui.lineEdit->setText(dir);
}

void Qanzhuang::onButtonMinClicked()
{
    showMinimized();
}

void Qanzhuang::onButtonCloseClicked()
{
    // The title bar's close quits the whole application rather than closing the window; main then
    // calls waitForWork, so m_closing is set first.
    m_closing = true;
    QCoreApplication::quit();
}

void Qanzhuang::closeEvent(QCloseEvent *event)
{
    // Closing the window, through its close button or the button after a failure, marks it closing
    // before the usual handling.
    m_closing = true;
    QWidget::closeEvent(event);
}
