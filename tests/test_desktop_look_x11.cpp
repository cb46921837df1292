// The programs' frameless windows as the screen shows them on the desktop the test runs on: the
// X server alone, under openbox, or under openbox with xcompmgr (PLENVO_TEST_DESKTOP). Their
// whole rectangles, margins included, must show what they paint and, where they are cut away or
// translucent, what lies beneath: no black band, no shadow drawn black, no window missing.
#include "app/main_window.h"
#include "app/scheduler.h"
#include "app/settings_dialog.h"
#include "dialogs/dialog_factory.h"
#include "editor/edit_macro.h"
#include "platform/screen.h"
#include "support/app_data.h"
#include "support/modal_watchdog.h"
#include "support/screen_truth.h"
#include "support/x11_windows.h"
#include "widgets/countdown_overlay.h"
#include "widgets/dialog_frame.h"
#include "widgets/prompt_dialog.h"
#include "widgets/status_ball.h"
#include "widgets/window_shapes.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

bool compositorRuns()
{
    return platform::screen().blendsWindows();
}

// Whether the X server cuts the window's top left corner away.
bool cornerCut(const QWidget *w)
{
    for (const QRect &r : testsupport::boundingShape(w->winId()))
        if (r.contains(0, 0))
            return false;
    return true;
}

// A frameless window is cut to what it paints while nothing blends it, and shown whole (its
// shadow blended) while a compositor runs.
QString lookProblem(const QWidget *w)
{
    if (!plenvo::isCutWhenAlone(w))
        return QString();
    const QString name = QString::fromLatin1(w->metaObject()->className());
    const bool cut = cornerCut(w);
    if (compositorRuns() && cut)
        return name + QStringLiteral(" is cut although a compositor runs");
    if (!compositorRuns() && !cut)
        return name + QStringLiteral(" is not cut although nothing blends it");
    return QString();
}

bool isDisclaimer(QWidget *box)
{
    auto *dialog = qobject_cast<BaseDialog *>(box);
    return dialog && dialog->okButton.text() == QStringLiteral("同意");
}

} // namespace

class TestDesktopLookX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void disclaimerOverTheMainWindow();
    void windowsOverTheMainWindow_data();
    void windowsOverTheMainWindow();
    void newWindowsFollowTheCompositor();

private:
    Plenvo &mainWindow(std::function<void(QWidget *)> answer = {});

    QTemporaryDir m_registry;
    std::unique_ptr<testsupport::TempAppData> m_appData;
    std::unique_ptr<Plenvo> m_main;
};

void TestDesktopLookX11::initTestCase()
{
    testsupport::setUpAsMainProgram(m_registry.path());
    m_appData = std::make_unique<testsupport::TempAppData>();
    QVERIFY(testsupport::setDeviceCode(QStringLiteral("S-1-5-21-1-2-3KWZT")));
    plenvo::installWindowShapes(); // as the programs do
    qInfo("desktop: %s, compositor: %s", qgetenv("PLENVO_TEST_DESKTOP").constData(),
        compositorRuns() ? "yes" : "no");
}

void TestDesktopLookX11::cleanupTestCase()
{
    m_main.reset();
    m_appData.reset();
}

// The main window, its disclaimer answered (by `answer` when given, else agreed to at once).
Plenvo &TestDesktopLookX11::mainWindow(std::function<void(QWidget *)> answer)
{
    if (!m_main) {
        if (!answer)
            answer = [](QWidget *box) { static_cast<BaseDialog *>(box)->okButton.click(); };
        testsupport::answerNextBox(isDisclaimer, answer);
        QElapsedTimer made;
        made.start();
        m_main = std::make_unique<Plenvo>();
        // The program builds its pages for longer than the disclaimer's 100 ms: the disclaimer
        // comes up before the main window's first paint.
        while (!made.hasExpired(150))
            QThread::yieldCurrentThread();
        // Away from the middle of the screen, where a dialog without a place of its own opens.
        m_main->move(120, 90);
        m_main->show();
        if (!QTest::qWaitFor([this] { return m_main->hotKeysEnabled == 1; }, testsupport::kBoxWaitMs))
            qWarning("the disclaimer was not answered");
    }
    return *m_main;
}

// The first start: the disclaimer opens wholly over the main window and must be seen.
void TestDesktopLookX11::disclaimerOverTheMainWindow()
{
    bool checked = false;
    bool shown = false;
    QString why;
    QString look;
    QRect where;
    Plenvo &w = mainWindow([&](QWidget *box) {
        auto *dialog = static_cast<BaseDialog *>(box);
        where = dialog->frameGeometry();
        shown = testsupport::screenShowsWindow(dialog, &why);
        look = lookProblem(dialog);
        checked = true;
        dialog->okButton.click();
    });
    QVERIFY(checked);
    QVERIFY2(shown, qPrintable(why));
    QVERIFY2(w.frameGeometry().contains(where), "the disclaimer did not open over the main window");
    QVERIFY2(look.isEmpty(), qPrintable(look));
    QTRY_COMPARE(w.hotKeysEnabled, 1);
    VERIFY_SCREEN_SHOWS(&w);
}

void TestDesktopLookX11::windowsOverTheMainWindow_data()
{
    QTest::addColumn<QString>("which");
    for (const char *which :
        { "step dialog", "settings", "prompt", "scheduler", "editor", "ball", "countdown" })
        QTest::newRow(which) << QString::fromLatin1(which);
}

// Each shown over the main window (the ball at the desktop's edge, the countdown over the
// whole screen), as the programs show them.
void TestDesktopLookX11::windowsOverTheMainWindow()
{
    QFETCH(QString, which);
    Plenvo &main = mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QPoint dialogPlace = main.pos() + QPoint(150, 70);
    std::unique_ptr<QWidget> owned;
    QWidget *window = nullptr;
    if (which == QLatin1String("step dialog")) {
        owned = createActionDialog(int(ActionKind::mouseClick), StepCount(3));
        QCOMPARE(static_cast<BaseDialog *>(owned.get())->titleLabel->text(), QStringLiteral("鼠标点击"));
        owned->move(dialogPlace);
    } else if (which == QLatin1String("settings")) {
        window = main.settingsDialog;
        window->move(dialogPlace);
    } else if (which == QLatin1String("scheduler")) {
        window = main.scheduler;
        window->move(dialogPlace);
    } else if (which == QLatin1String("prompt")) {
        owned = std::make_unique<MyPrompt>(QStringLiteral("是否确定清空全部数据"), true);
        owned->move(dialogPlace);
    } else if (which == QLatin1String("editor")) {
        MacroEditInfo info;
        info.settings = main.settingsRecord();
        info.userState = main.userState();
        info.windowList = main.windowList();
        info.name = QStringLiteral("宏");
        owned = std::make_unique<EditMacro>(info);
        owned->move(main.pos() - QPoint(100, 80));
    } else if (which == QLatin1String("ball")) {
        auto ball = std::make_unique<sphere>();
        ball->setStatus(sphere::CountDown, QStringLiteral("Tavrin鼠标"), 5, 1000);
        owned = std::move(ball);
    } else {
        auto overlay = std::make_unique<countdown>();
        overlay->numberLabel.setText(QStringLiteral("3"));
        overlay->messageLabel.setText(QStringLiteral("结束录制请按F10"));
        owned = std::move(overlay);
    }
    if (owned)
        window = owned.get();
    QVERIFY(window);
    if (which == QLatin1String("countdown"))
        window->showMaximized();
    else
        window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    VERIFY_SCREEN_SHOWS(window);
    QVERIFY2(lookProblem(window).isEmpty(), qPrintable(lookProblem(window)));
    window->hide();
    VERIFY_SCREEN_SHOWS(&main);
}

// A dialog shown while a compositor runs is whole and shows blended; one shown after the
// compositor ended is cut. The compositor is the test's own, so this runs only where none runs
// already.
void TestDesktopLookX11::newWindowsFollowTheCompositor()
{
    if (compositorRuns())
        QSKIP("a compositor runs already");
    Plenvo &main = mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), QStringList());
    if (!compositor.waitForStarted(5000))
        QSKIP("xcompmgr is not installed");
    auto stop = qScopeGuard([&compositor] {
        compositor.terminate();
        if (!compositor.waitForFinished(5000))
            compositor.kill();
        compositor.waitForFinished(5000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(compositorRuns(), 10000);
    for (bool withCompositor : { true, false }) {
        if (!withCompositor) {
            stop.dismiss();
            compositor.terminate();
            QVERIFY(compositor.waitForFinished(5000));
            QTRY_VERIFY_WITH_TIMEOUT(!compositorRuns(), 10000);
        }
        std::unique_ptr<ActionDialog> dialog = createActionDialog(int(ActionKind::mouseClick), StepCount(3));
        // Wholly over the main window: the desk beside it changes with the compositor.
        dialog->move(main.geometry().center() - dialog->rect().center());
        QVERIFY(main.geometry().contains(QRect(dialog->pos(), dialog->size())));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        VERIFY_SCREEN_SHOWS(dialog.get());
        QVERIFY2(lookProblem(dialog.get()).isEmpty(), qPrintable(lookProblem(dialog.get())));
    }
}

QTEST_MAIN(TestDesktopLookX11)
#include "test_desktop_look_x11.moc"
