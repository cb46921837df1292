// The main window on the X server: its form, the start-up state it loads and saves, the
// disclaimer gate, closing with and without a tray, dragging and where its dialogs open.
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "app/state_file.h"
#include "platform/fake_shell.h"
#include "platform/input.h"
#include "platform/registry_settings.h"
#include "support/app_data.h"
#include "support/captured_messages.h"
#include "support/modal_watchdog.h"
#include "support/screen_truth.h"
#include "support/text_fit_check.h"
#include "support/unopenable_file.h"
#include "support/x11_windows.h"
#include "widgets/dialog_frame.h"
#include "widgets/gui_setup.h"
#include "widgets/mouse_widget.h"
#include "widgets/prompt_dialog.h"
#include "widgets/status_ball.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

using testsupport::setDeviceCode;
using testsupport::TempAppData;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The visible push button with that text in any top-level window, if there is one.
QPushButton *visibleButton(const QString &text)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QPushButton *b : top->findChildren<QPushButton *>()) {
            if (b->isVisible() && b->text() == text)
                return b;
        }
    }
    return nullptr;
}

// The visible push button with that text in the box, if there is one.
QPushButton *buttonIn(QWidget *box, const QString &text)
{
    for (QPushButton *b : box->findChildren<QPushButton *>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// Clicks the buttons with these texts in turn, each on the next modal box that shows it (the
// box's own modal run holds the test meanwhile, so the answers come from timers), first handing
// the button to inspect when given. While it lives its boxes are expected; one that comes
// after it has gone is caught by the test's watchdog, like any box nothing answers.
class DialogAnswerer
{
public:
    explicit DialogAnswerer(QStringList buttons, std::function<void(QPushButton *)> inspect = {})
        : m_inspect(std::move(inspect))
    {
        answer(std::move(buttons));
    }
    bool done() const { return m_done; }

private:
    void answer(QStringList buttons)
    {
        const QString text = buttons.takeFirst();
        testsupport::answerNextBox([text](QWidget *box) { return buttonIn(box, text) != nullptr; },
            [this, text, buttons](QWidget *box) {
                // As a user would, once the server shows it (answered sooner, the focus handed
                // back as it goes made an X error).
                QTest::qWaitForWindowExposed(box, testsupport::kBoxWaitMs);
                QPushButton *b = buttonIn(box, text);
                if (m_inspect)
                    m_inspect(b);
                // Before the click: it may open the next box and return only once that closed.
                if (buttons.isEmpty())
                    m_done = true;
                else
                    answer(buttons);
                QTest::mouseClick(b, Qt::LeftButton);
            },
            &m_scope);
    }

    std::function<void(QPushButton *)> m_inspect;
    bool m_done = false;
    QObject m_scope; // the pending answers end with this
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form_data();
    void form();
    void colours();
    void textsFit();
    void screenShowsEveryPage();
    void sharedState();

    void startupState_data();
    void startupState();
    void unopenedStateFileIsKept_data();
    void unopenedStateFileIsKept();
    void emptyOutputDirGetsTheDefault();
    void defaultFolderThatDoesNotFitIsNotStored_data();
    void settingsThatCannotBeStoredAreReported();
    void defaultFolderThatDoesNotFitIsNotStored();
    void noDeviceCodeLeavesTheFileAlone();

    void disclaimer_data();
    void disclaimer();

    void close_data();
    void close();

    void drag_data();
    void drag();
    void dialogsOpenOverTheWindow();
    void bringToFront();
    void ballFollowsTheSettings();
    void trayLinks();
    void closeQuits(); // last: see close_data
    void trayExitSaves();

private:
    // Null when the disclaimer it answers did not come.
    std::unique_ptr<Plenvo> makeWindow(bool answerDisclaimer = true);

    QTemporaryDir m_registry;
    std::unique_ptr<TempAppData> m_appData;
    // Fails a test on a modal box nothing here expects, instead of hanging in it.
    std::unique_ptr<testsupport::ModalWatchdog> m_watchdog;
};

void TestMainWindow::initTestCase()
{
    qputenv("PLENVO_REGISTRY_ROOT", QFile::encodeName(m_registry.path()));
    // Reports go to a closed port on this machine.
    for (const char *name : { "PLENVO_ACCOUNT_URL", "PLENVO_PROMOTION_URL", "PLENVO_STATISTICS_URL" })
        qputenv(name, "http://127.0.0.1:9");
    QCoreApplication::setApplicationName(QStringLiteral("Plenvo"));
    plenvo::installFontSubstitutions();
    plenvo::registerResources();
}

void TestMainWindow::init()
{
    m_watchdog = std::make_unique<testsupport::ModalWatchdog>();
    m_appData = std::make_unique<TempAppData>();
    QVERIFY(setDeviceCode(QStringLiteral("S-1-5-21-1-2-3KWZT")));
}

void TestMainWindow::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        w->hide();
    platform::input().releaseAll();
    m_appData.reset();
    m_watchdog.reset();
}

std::unique_ptr<Plenvo> TestMainWindow::makeWindow(bool answerDisclaimer)
{
    auto w = std::make_unique<Plenvo>();
    w->move(200, 150);
    w->show();
    if (answerDisclaimer) {
        // Never goes on without the answer: a disclaimer that came later would hold the test.
        DialogAnswerer answer({ QStringLiteral("同意") });
        if (!QTest::qWaitFor([&] { return answer.done(); }, testsupport::kBoxWaitMs)) {
            qWarning("the disclaimer did not come within %d ms", testsupport::kBoxWaitMs);
            return nullptr;
        }
    }
    QTest::qWait(50);
    return w;
}

void TestMainWindow::form_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("background") << "zhubeijing" << QRect(0, 0, 931, 580);
    QTest::newRow("title bar") << "mytitle" << QRect(0, 0, 951, 50);
    QTest::newRow("logo") << "label" << QRect(10, 12, 24, 24);
    QTest::newRow("avatar") << "caidan_2" << QRect(650, 10, 24, 24);
    QTest::newRow("log-in") << "caidan_3" << QRect(682, 8, 133, 28);
    QTest::newRow("menu") << "caidan" << QRect(824, 8, 28, 28);
    QTest::newRow("minimise") << "min" << QRect(854, 8, 28, 28);
    QTest::newRow("close") << "guanbi" << QRect(884, 8, 28, 28);
    QTest::newRow("pages") << "tabWidget" << QRect(10, 50, 911, 491);
}

void TestMainWindow::form()
{
    QFETCH(QString, objectName);
    QFETCH(QRect, geometry);
    auto w = makeWindow();
    QVERIFY(w);
    QCOMPARE(w->size(), QSize(931, 580));
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w->windowTitle(), QStringLiteral("Tavrin鼠标连点器"));
    QWidget *child = w->findChild<QWidget *>(objectName);
    QVERIFY(child);
    QCOMPARE(child->geometry(), geometry);

    QCOMPARE(w->logonButton->text(), QStringLiteral("登录享受更多权益"));
    QCOMPARE(w->tabWidget->count(), 3);
    QCOMPARE(w->tabWidget->currentIndex(), 0);
    QCOMPARE(w->tabWidget->tabPosition(), QTabWidget::West);
    const char *tabs[] = { "鼠标连点", "鼠标录制", "鼠标宏" };
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(w->tabWidget->tabText(i), QString());
        QWidget *button = w->tabWidget->tabBar()->tabButton(i, QTabBar::LeftSide);
        QVERIFY(button);
        QCOMPARE(button->size(), QSize(120, 35));
        QVERIFY(button->findChild<QLabel *>(QString::fromUtf8(tabs[i])));
    }
    QCOMPARE(w->pageHolder->size(), QSize(770, 490));
    QCOMPARE(w->versionLabel->geometry(), QRect(781, 550, 150, 20));
    QCOMPARE(w->versionLabel->text(), QStringLiteral("版本号：V"));
    QCOMPARE(w->forceStopHint->text(), QStringLiteral("强制退出通用快捷键:Ctrl+Shift+Delete"));
    QCOMPARE(w->forceStopHint->y(), 550);
    QCOMPARE(w->holdTip->geometry(), QRect(781 - 55, 552, 16, 16));
    QCOMPARE(w->holdTip->toolTip(), QStringLiteral("长按3秒以上退出Tavrin鼠标连点器"));
    QCOMPARE(w->settingsItem->parentWidget()->geometry(), QRect(10, 460, 140, 65));
    QCOMPARE(w->websiteButton->parentWidget()->geometry(), QRect(10, 540, 200, 40));
    QCOMPARE(w->websiteButton->text(), QStringLiteral("官方网站"));
    QCOMPARE(w->serviceButton->text(), QStringLiteral("联系客服"));
}

// The title keeps its place with normal letter spacing and shows whole; the force-stop hint
// shows whole and ends before its ⓘ; the logo is the one drawn for light backgrounds.
void TestMainWindow::textsFit()
{
    auto w = makeWindow();
    QVERIFY(w);
    auto *title = w->findChild<QLabel *>(QStringLiteral("label_2"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Tavrin鼠标连点器"));
    QCOMPARE(title->x(), 40);
    QVERIFY(qAbs(title->geometry().center().y() - 24) <= 1);
    QCOMPARE(title->font().letterSpacing(), 0.0);
    QCOMPARE(testsupport::textFitProblem(title), QString());
    QCOMPARE(testsupport::textFitProblem(w->forceStopHint), QString());
    QVERIFY2(w->forceStopHint->geometry().right() < w->holdTip->x(),
        qPrintable(QStringLiteral("hint ends at %1, its mark starts at %2")
                       .arg(w->forceStopHint->geometry().right())
                       .arg(w->holdTip->x())));
    QVERIFY(w->forceStopHint->x() > w->websiteButton->parentWidget()->geometry().right());
    auto *logo = w->findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(logo);
    const QImage accent = QImage(QStringLiteral(":/title/photo/title/logo_accent.png"))
                              .scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(logo->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32), accent);
    testsupport::keepScreenShot(w.get(), QStringLiteral("main-window"));
}

// Each page as the X server shows it, when it comes up and when the user goes back to it.
void TestMainWindow::screenShowsEveryPage()
{
    auto w = makeWindow();
    QVERIFY(w);
    VERIFY_SCREEN_SHOWS(w.get());
    for (int i : { 1, 2, 0, 2, 1 }) {
        QWidget *tab = w->tabWidget->tabBar()->tabButton(i, QTabBar::LeftSide);
        QTest::mouseClick(tab, Qt::LeftButton);
        QTRY_COMPARE(w->tabWidget->currentIndex(), i);
        QString why;
        QVERIFY2(testsupport::screenShowsWindow(w.get(), &why), qPrintable(QStringLiteral("page %1: %2").arg(i).arg(why)));
    }
}

void TestMainWindow::colours()
{
    auto w = makeWindow();
    QVERIFY(w);
    const auto xw = testsupport::waitForWindow(
        QStringLiteral("Tavrin鼠标连点器"), QCoreApplication::applicationPid(), 10000);
    QVERIFY(xw);
    VERIFY_SCREEN_SHOWS(w.get()); // the last paint has reached the screen
    const QImage shot = testsupport::grabWindow(*testsupport::windowInfo(xw->id));
    QCOMPARE(shot.size(), QSize(931, 580));
    // The diagonal gradient: light blue at the top left, lavender at the bottom right, the
    // bluer band between.
    struct Probe
    {
        QPoint at;
        QColor near;
    } probes[] = {
        { { 300, 30 }, QColor(236, 247, 254) },
        { { 375, 560 }, QColor(218, 228, 255) }, // below the auto-click page, on the same band
        { { 925, 560 }, QColor(231, 230, 254) },
    };
    for (const Probe &p : probes) {
        const QColor c = shot.pixelColor(p.at);
        QVERIFY2(qAbs(c.red() - p.near.red()) <= 8 && qAbs(c.green() - p.near.green()) <= 8
                && qAbs(c.blue() - p.near.blue()) <= 8,
            qPrintable(QStringLiteral("%1,%2 is %3").arg(p.at.x()).arg(p.at.y()).arg(c.name())));
    }
}

void TestMainWindow::sharedState()
{
    auto w = makeWindow();
    QVERIFY(w);
    QCOMPARE(w->property("data").toInt(), 0);
    QCOMPARE(w->windowList()->size(), 2);
    QCOMPARE(w->windowList()->at(0).data(), static_cast<QWidget *>(w->floatingBall()));
    QCOMPARE(w->windowList()->at(1).data(), static_cast<QWidget *>(w.get()));
    shell::setCurrentOperation(w->windowList(), OperationRecording);
    QCOMPARE(w->property("data").toInt(), 10);
    QCOMPARE(shell::currentOperation(w->windowList()), 10);
    w->stopOperation(42); // no activity of that number: nothing happens
    QCOMPARE(w->property("data").toInt(), 10);
}

void TestMainWindow::startupState_data()
{
    QTest::addColumn<int>("size"); // -1: no file
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("warned"); // that the file could not be read
    QTest::newRow("absent") << -1 << false << false;
    QTest::newRow("0 bytes") << 0 << false << true;
    QTest::newRow("308 bytes") << 308 << false << true;
    QTest::newRow("563 bytes") << 563 << false << true;
    QTest::newRow("600 bytes") << 600 << false << true;
    QTest::newRow("564 bytes") << 564 << true << false;
    QTest::newRow("564 + 3 x 320 bytes") << 564 + 3 * 320 << true << false;
}

void TestMainWindow::startupState()
{
    QFETCH(int, size);
    QFETCH(bool, loaded);
    QFETCH(bool, warned);
    const QString path = MyDefine::stateFilePath();
    SetUpRecord stored = statefile::withFirstStartDefaults(SetUpRecord(), QStringLiteral("/elsewhere"));
    stored.pressMs = 20000; // outside the settings dialog's range: used as it is
    stored.randomPlaybackDelayOn = 1;
    stored.editorJitterYpx = 9;
    stored.fixedDelayMs = 55;
    std::strcpy(stored.hotKeys[0].keyText, "Ctrl + Q");
    stored.hotKeys[0].modifier = 0x04000000;
    QByteArray file = statefile::serialize(stored, {});
    file.append(QByteArray(std::max(0, size - 564), '\x05'));
    file.truncate(std::max(0, size));
    if (size >= 0)
        QVERIFY(writeFile(path, file));

    testsupport::CapturedMessages messages;
    auto w = makeWindow();
    QVERIFY(w);
    // A first start (no state file, no lists yet) reads as nothing wrong.
    QCOMPARE(!messages.warnings().filter(QStringLiteral("无法打开文件以读取内容")).isEmpty(), warned);
    if (size < 0)
        QCOMPARE(messages.warnings(), QStringList());
    const SetUpRecord &r = *w->settingsRecord();
    QCOMPARE(r.fixedDelayMs, 10);
    const QByteArray saved = readFile(path);
    if (loaded) {
        QCOMPARE(r.pressMs, 20000);
        QCOMPARE(r.outputDirText(), QStringLiteral("/elsewhere"));
        QCOMPARE(w->taskList()->size(), (size - 564) / 320);
        // Saved at start: byte for byte what was there, but the fixed delay.
        QByteArray expected = file;
        expected[560] = 10;
        QCOMPARE(saved, expected);
    } else {
        QCOMPARE(r.pressMs, 10);
        QCOMPARE(r.clickCountdownS, 5);
        QCOMPARE(r.recordCountdownS, 5);
        QCOMPARE(MyDefine::fieldText(r.hotKeys[0].keyText, 50), QStringLiteral("F9"));
        QCOMPARE(MyDefine::fieldText(r.hotKeys[4].keyText, 50), QStringLiteral("F6"));
        QCOMPARE(r.closeToTray, 1);
        QCOMPARE(r.outputDirText(), statefile::defaultOutputFolder());
        QVERIFY(QDir(statefile::defaultOutputFolder()).exists());
        QVERIFY(w->taskList()->isEmpty());
        QCOMPARE(saved.size(), 564);
        QCOMPARE(saved, statefile::serialize(r, {}));
        if (size > 0)
            QCOMPARE(readFile(path + ".bad"), file);
    }
}

void TestMainWindow::unopenedStateFileIsKept_data()
{
    testsupport::addUnopenableRows();
}

// A state file that is there but cannot be opened: the window starts as on a first start, and
// its save at start neither goes over the user's file nor fails on it.
void TestMainWindow::unopenedStateFileIsKept()
{
    QFETCH(testsupport::Unopenable, unopenable);
    const QString path = MyDefine::stateFilePath();
    SetUpRecord stored = statefile::withFirstStartDefaults(SetUpRecord(), QStringLiteral("/elsewhere"));
    stored.pressMs = 20000;
    const QByteArray file = statefile::serialize(stored, {});
    QVERIFY(testsupport::placeUnopenable(path, unopenable, file));

    testsupport::CapturedMessages messages;
    auto w = makeWindow();
    QVERIFY(w);
    const QString aside = path + ".bad";
    QVERIFY2(
        messages.warnings().contains("plenvo.app: the unreadable state file was kept as \"" + aside + "\""),
        qPrintable(messages.warnings().join('\n')));
    QCOMPARE(w->settingsRecord()->pressMs, 10);
    QCOMPARE(readFile(path), statefile::serialize(*w->settingsRecord(), {}));
    QCOMPARE(testsupport::readUnopenable(aside, unopenable), file);
}

void TestMainWindow::emptyOutputDirGetsTheDefault()
{
    SetUpRecord stored = statefile::withFirstStartDefaults(SetUpRecord(), QString());
    QVERIFY(writeFile(MyDefine::stateFilePath(), statefile::serialize(stored, {})));
    QVERIFY(!QDir(statefile::defaultOutputFolder()).exists());
    auto w = makeWindow();
    QVERIFY(w);
    QCOMPARE(w->settingsRecord()->outputDirText(), statefile::defaultOutputFolder());
    QVERIFY(QDir(statefile::defaultOutputFolder()).exists());
}

void TestMainWindow::defaultFolderThatDoesNotFitIsNotStored_data()
{
    QTest::addColumn<bool>("firstStart");
    QTest::newRow("first start") << true;
    QTest::newRow("stored folder empty") << false;
}

void TestMainWindow::defaultFolderThatDoesNotFitIsNotStored()
{
    QFETCH(bool, firstStart);
    // A data folder so long that the default output folder passes its 199-byte field.
    const QString data = m_appData->root() + "/" + QString(190, 'd');
    QVERIFY(QDir().mkpath(data));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    QVERIFY(QDir().mkpath(statefile::appDataFolder()));
    const QString folder = statefile::defaultOutputFolder();
    QVERIFY(folder.toUtf8().size() > 199);
    if (!firstStart) {
        SetUpRecord stored = statefile::withFirstStartDefaults(SetUpRecord(), QString());
        QVERIFY(writeFile(MyDefine::stateFilePath(), statefile::serialize(stored, {})));
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("文件夹路径过长"));
    auto w = makeWindow();
    QVERIFY(w);
    // Neither cut nor made: what is stored names no folder that does not exist.
    QCOMPARE(w->settingsRecord()->outputDirText(), QString());
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(QDir(statefile::appDataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    w.reset();
    const statefile::ReadResult read = statefile::read(MyDefine::stateFilePath());
    QCOMPARE(read.status, statefile::ReadStatus::Loaded);
    QCOMPARE(read.contents.settings.outputDirText(), QString());
}

void TestMainWindow::settingsThatCannotBeStoredAreReported()
{
    auto w = makeWindow();
    QVERIFY(w);
    auto *dialog = qobject_cast<SetUp *>(w->settingsDialog.data());
    QVERIFY(dialog);
    // Nothing can replace the state file: a folder stands where it goes.
    const QString path = MyDefine::stateFilePath();
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    QString shown;
    DialogAnswerer answer({ QStringLiteral("确定") }, [&shown](QPushButton *b) {
        if (auto *prompt = qobject_cast<MyPrompt *>(b->window()))
            shown = prompt->textLabel->text();
    });
    emit dialog->okSignalse(); // returns once the prompt it shows was answered
    QCOMPARE(shown.trimmed(), QStringLiteral("文件不可用"));
    QVERIFY(QFileInfo(path).isDir());
}

void TestMainWindow::noDeviceCodeLeavesTheFileAlone()
{
    QVERIFY(setDeviceCode(QString()));
    SetUpRecord stored = statefile::withFirstStartDefaults(SetUpRecord(), QStringLiteral("/kept"));
    stored.fixedDelayMs = 77;
    const QByteArray file = statefile::serialize(stored, { RecordingFileEntry() });
    QVERIFY(writeFile(MyDefine::stateFilePath(), file));
    {
        auto w = makeWindow();
        QVERIFY(w);
        // Nothing was loaded: the record is zero but the fixed delay.
        SetUpRecord expected;
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(w->settingsRecord()), 564),
            QByteArray(reinterpret_cast<const char *>(&expected), 564));
        QVERIFY(!w->floatingBall()->isVisible());
        // Every road that saves: an accepted settings dialog and a close (closing would end
        // the test's event loops, so its save is called as the close calls it).
        w->applySettings();
        w->saveStateFile();
    }
    QCOMPARE(readFile(MyDefine::stateFilePath()), file);
}

void TestMainWindow::disclaimer_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("agree") << QStringList { "同意" };
    QTest::newRow("refuse, then agree after all") << QStringList { "拒绝", "取消并同意使用" };
}

void TestMainWindow::disclaimer()
{
    QFETCH(QStringList, answers);
    std::unique_ptr<Plenvo> w;
    struct
    {
        int hotKeysWhileOpen = -1;
        QSize size;
        bool closeButtonShown = true;
        bool onTop = false;
        QString cancelText;
        QStringList texts;
    } seen;
    auto inspect = [&](QPushButton *first) {
        auto *dialog = qobject_cast<BaseDialog *>(first->window());
        if (!dialog)
            return;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<Plenvo *>(top))
                seen.hotKeysWhileOpen = window->hotKeysEnabled;
        }
        seen.size = dialog->size();
        seen.closeButtonShown = dialog->closeButton->isVisible();
        seen.onTop = dialog->windowFlags() & Qt::WindowStaysOnTopHint;
        seen.cancelText = dialog->cancelButton.text();
        for (QLabel *l : dialog->content.findChildren<QLabel *>())
            seen.texts << l->text();
    };
    DialogAnswerer answer(answers, [&](QPushButton *b) {
        if (seen.hotKeysWhileOpen < 0)
            inspect(b);
    });
    // The disclaimer comes from the event loop, 100 ms after the window is made: a slow first
    // show may let it come and be answered within any wait, so look before the window shows.
    w = std::make_unique<Plenvo>();
    QSignalSpy accepted(w.get(), &Plenvo::disclaimerAccepted);
    QCOMPARE(w->hotKeysEnabled, 0);
    w->move(200, 150);
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(answer.done(), testsupport::kBoxWaitMs);
    QCOMPARE(seen.hotKeysWhileOpen, 0); // still 0 while the question is open
    QCOMPARE(seen.size, QSize(440, 329));
    QVERIFY(!seen.closeButtonShown);
    QVERIFY(seen.onTop);
    QCOMPARE(seen.cancelText, QStringLiteral("拒绝"));
    QCOMPARE(seen.texts.mid(0, 2), (QStringList { "免责声明", "欢迎使用Tavrin鼠标连点器！" }));
    QTRY_COMPARE(w->hotKeysEnabled, 1);
    QCOMPARE(accepted.count(), 1);
    QTRY_VERIFY(!visibleButton(QStringLiteral("同意")));
    QVERIFY(w->isVisible());
}

void TestMainWindow::close_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("to the tray") << true;
    QTest::newRow("no tray: minimised") << false;
    // Closing with closeToTray cleared ends the program; it runs last (closeQuits), since after
    // a quit no event loop of this process runs again.
}

void TestMainWindow::close()
{
    QFETCH(bool, tray);
    std::unique_ptr<testsupport::TrayHost> host;
    if (tray) {
        host = std::make_unique<testsupport::TrayHost>();
        QVERIFY(host->isValid());
    }
    QTRY_COMPARE(QSystemTrayIcon::isSystemTrayAvailable(), tray);

    auto w = makeWindow();

    QVERIFY(w);
    QCOMPARE(w->settingsRecord()->closeToTray, 1); // the first-start default
    w->taskList()->append(RecordingFileEntry()); // reaches the disk at the close
    const QString path = MyDefine::stateFilePath();
    QCOMPARE(readFile(path).size(), 564);

    QTest::mouseClick(w->closeButton, Qt::LeftButton);
    QTRY_COMPARE(readFile(path).size(), 564 + 320);
    if (!tray) {
        // Without a tray the window must stay reachable.
        QVERIFY(w->isVisible());
        QVERIFY(w->isMinimized());
        QVERIFY(!w->trayIcon);
        return;
    }
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(w->trayIcon);
    QVERIFY(w->trayIcon->isVisible());
    // Back and closed again: still one icon.
    w->showNormal();
    QTRY_VERIFY(w->isVisible());
    QTest::mouseClick(w->closeButton, Qt::LeftButton);
    QTRY_VERIFY(!w->isVisible());
    QCOMPARE(w->findChildren<QSystemTrayIcon *>().size(), 1);
}

void TestMainWindow::drag_data()
{
    QTest::addColumn<int>("pressY");
    QTest::addColumn<QPoint>("moveBy");
    QTest::addColumn<QPoint>("expectedPos");
    QTest::newRow("title bar") << 20 << QPoint(60, 40) << QPoint(260, 190);
    QTest::newRow("last grip row") << 60 << QPoint(-30, 10) << QPoint(170, 160);
    QTest::newRow("below the grip") << 61 << QPoint(60, 40) << QPoint(200, 150);
    QTest::newRow("dropped above the screen") << 20 << QPoint(0, -300) << QPoint(200, 0);
}

void TestMainWindow::drag()
{
    QFETCH(int, pressY);
    QFETCH(QPoint, moveBy);
    QFETCH(QPoint, expectedPos);
    auto w = makeWindow();
    QVERIFY(w);
    QCOMPARE(w->pos(), QPoint(200, 150));
    platform::Input &input = platform::input();
    // A spot of the window with no button on it.
    const QPoint start = w->pos() + QPoint(400, pressY);
    input.moveTo(start);
    QTest::qWait(50);
    input.press(platform::MouseButton::Left);
    QTest::qWait(50);
    for (int step = 1; step <= 4; ++step) {
        input.moveTo(start + moveBy * step / 4);
        QTest::qWait(40);
    }
    input.release(platform::MouseButton::Left);
    QTRY_COMPARE(w->pos(), expectedPos);
}

void TestMainWindow::dialogsOpenOverTheWindow()
{
    auto w = makeWindow();
    QVERIFY(w);
    QDialog dialog;
    QRect shownAt;
    bool listed = false;
    const auto isDialog = [&dialog](QWidget *box) { return box == &dialog; };
    testsupport::answerNextBox(
        isDialog,
        [&](QWidget *) {
            shownAt = dialog.geometry();
            listed = w->windowList()->contains(&dialog);
            dialog.hide();
        },
        &dialog);
    w->openDialog(&dialog);
    // Centred over the window (to the pixel the odd sizes allow).
    const QPoint offset = shownAt.center() - w->geometry().center();
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
        qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
    QVERIFY(listed);
    QVERIFY(!w->windowList()->contains(&dialog));
    QCOMPARE(w->windowList()->size(), 2);
    // With the window in the screen's lower right corner, the dialog still opens wholly on
    // the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    w->move(screen.right() - w->width() + 1, screen.bottom() - w->height() + 1);
    QTest::qWait(50);
    dialog.resize(600, 400);
    QRect shownRect;
    testsupport::answerNextBox(
        isDialog,
        [&](QWidget *) {
            shownRect = dialog.frameGeometry();
            dialog.hide();
        },
        &dialog);
    w->openDialog(&dialog);
    QVERIFY2(screen.contains(shownRect),
        qPrintable(QStringLiteral("(%1, %2) %3 x %4")
                       .arg(shownRect.x())
                       .arg(shownRect.y())
                       .arg(shownRect.width())
                       .arg(shownRect.height())));
}

void TestMainWindow::bringToFront()
{
    auto w = makeWindow();
    QVERIFY(w);
    const auto xw = testsupport::waitForWindow(w->windowTitle(), QCoreApplication::applicationPid(), 10000);
    QVERIFY(xw);
    w->hide();
    QVERIFY(testsupport::waitForViewable(xw->id, false, 10000));
    w->bringToFront();
    QVERIFY(testsupport::waitForViewable(xw->id, true, 10000));
    QVERIFY(!w->isMinimized());
}

void TestMainWindow::ballFollowsTheSettings()
{
    SetUpRecord stored = statefile::withFirstStartDefaults(SetUpRecord(), QStringLiteral("/x"));
    stored.showFloatingBall = 0;
    QVERIFY(writeFile(MyDefine::stateFilePath(), statefile::serialize(stored, {})));
    auto w = makeWindow();
    QVERIFY(w);
    QVERIFY(!w->floatingBall()->isVisible());
    w->settingsRecord()->showFloatingBall = 1;
    w->applySettings();
    QVERIFY(w->floatingBall()->isVisible());
    QCOMPARE(readFile(MyDefine::stateFilePath()).at(356), '\x01');
}

// The tray's links work while the window is hidden in the tray; the about dialog joins the
// window list while it runs.
void TestMainWindow::trayLinks()
{
    testsupport::TrayHost tray;
    auto *shell = new platform::FakeShell;
    auto old = platform::setShell(std::unique_ptr<platform::Shell>(shell));
    qputenv("PLENVO_WEBSITE_URL", "https://www.example");
    qputenv("PLENVO_SERVICE_URL", "https://chat.example");
    auto w = makeWindow();
    QVERIFY(w);
    w->createTrayIcon();
    w->hide();
    const QList<QAction *> actions = w->trayIcon->contextMenu()->actions();
    actions[0]->trigger();
    actions[1]->trigger();
    QCOMPARE(shell->opened(),
        (QList<QUrl> { QUrl("https://chat.example/n/plenvo?desc=S-1-5-21-1-2-3KWZT&name="),
            QUrl("https://www.example/") }));
    bool listed = false;
    QObject watch;
    auto shown = testsupport::answerNextBox(
        [](QWidget *box) { return box->objectName() == QStringLiteral("about"); },
        [&](QWidget *about) {
            listed = w->windowList()->contains(about);
            static_cast<BaseDialog *>(about)->closeButton->click();
        },
        &watch);
    actions[2]->trigger();
    QVERIFY(*shown);
    QVERIFY(listed);
    QCOMPARE(w->windowList()->size(), 2);
    QVERIFY(!w->isVisible());
    qunsetenv("PLENVO_WEBSITE_URL");
    qunsetenv("PLENVO_SERVICE_URL");
    platform::setShell(std::move(old));
}

void TestMainWindow::closeQuits()
{
    testsupport::TrayHost tray;
    auto w = makeWindow();
    QVERIFY(w);
    w->settingsRecord()->closeToTray = 0;
    w->taskList()->append(RecordingFileEntry());
    QEventLoop loop; // stands for the program's main loop
    QTimer::singleShot(0, w->closeButton, [&] { QTest::mouseClick(w->closeButton, Qt::LeftButton); });
    QTimer::singleShot(5000, &loop, [&] { loop.exit(99); });
    QCOMPARE(loop.exec(), 0);
    QVERIFY(!w->isVisible());
    QVERIFY(!w->trayIcon);
    QCOMPARE(readFile(MyDefine::stateFilePath()).size(), 564 + 320);
}

// After a quit: no modal loop runs any more, so the disclaimer is not answered here.
void TestMainWindow::trayExitSaves()
{
    testsupport::TrayHost tray;
    auto w = makeWindow(false);
    w->createTrayIcon();
    QVERIFY(w->trayIcon && w->trayIcon->contextMenu());
    QStringList entries;
    QAction *exit = nullptr;
    for (QAction *a : w->trayIcon->contextMenu()->actions()) {
        entries << a->text();
        if (a->text() == QStringLiteral("退出"))
            exit = a;
    }
    QCOMPARE(entries, (QStringList { "联系客服", "官方网站", "关于软件", "", "恢复窗口", "退出" }));
    w->taskList()->append(RecordingFileEntry());
    exit->trigger();
    QCOMPARE(readFile(MyDefine::stateFilePath()).size(), 564 + 320);
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window_x11.moc"
