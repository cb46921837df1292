// How the main window's dialogs and the main window itself come to the front, as the X server
// shows them, on a bare server and under a window manager (the desktop_tests runs): a dialog
// opens centred over the window it belongs to, above it and with the keyboard focus; the tray
// icon, its menu and the ball bring the window back normal, on top and active from the task
// bar, from the tray and from both.
#include "app/main_window.h"
#include "app/scheduler.h"
#include "app/settings_dialog.h"
#include "app/task_dialog.h"
#include "dialogs/action_dialog.h"
#include "editor/action_catalogue.h"
#include "editor/edit_macro.h"
#include "platform/input.h"
#include "support/app_data.h"
#include "support/modal_watchdog.h"
#include "support/x11_client.h"
#include "support/x11_windows.h"
#include "widgets/dialog_frame.h"
#include "widgets/status_ball.h"
#include "widgets/window_shapes.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QX11Info>
#include <QtTest>

#include <functional>
#include <memory>

#include <X11/Xlib.h> // after Qt: its macros clash with Qt names

using namespace testsupport;

namespace {

constexpr int kNormalState = 1;
constexpr int kIconicState = 3;

QString describe(unsigned long id)
{
    const std::optional<X11Window> w = windowInfo(id);
    if (!w)
        return QStringLiteral("0x%1 gone").arg(id, 0, 16);
    return QStringLiteral("0x%1 \"%2\" %3x%4 at %5,%6 %7 WM_STATE %8 stacked %9")
        .arg(id, 0, 16)
        .arg(w->title)
        .arg(w->geometry.width())
        .arg(w->geometry.height())
        .arg(w->geometry.x())
        .arg(w->geometry.y())
        .arg(w->viewable ? "viewable" : "unmapped")
        .arg(wmState(id))
        .arg(stackingIndex(id));
}

// What the X server shows of a top-level window and the keyboard focus, for failure messages.
QString scene(const QList<unsigned long> &ids)
{
    QStringList lines;
    for (unsigned long id : ids)
        lines << describe(id);
    lines << QStringLiteral("focus 0x%1, _NET_ACTIVE_WINDOW 0x%2")
                 .arg(focusedTopLevel(), 0, 16)
                 .arg(netActiveWindow(), 0, 16);
    return lines.join(QStringLiteral("; "));
}

// The window is the one the user works in: it holds the keyboard focus, and a window manager
// names it active.
bool isActiveOnServer(unsigned long id)
{
    return focusedTopLevel() == id && (!windowManagerRuns() || netActiveWindow() == id);
}

// The window stands where the screen shows it, as far as Qt knows too: a window manager places
// and frames a window after it was mapped, and the user acts on it after that.
bool settled(QWidget *w)
{
    const std::optional<X11Window> shown = windowInfo(w->winId());
    return shown && shown->viewable && shown->geometry == w->geometry();
}

// The window is on the screen at its size. Where the toolkit thinks it stands may stay wrong:
// under load a window manager's placement can escape it, and what is placed over the window
// goes by the X server.
bool shownAtItsSize(QWidget *w)
{
    const std::optional<X11Window> shown = windowInfo(w->winId());
    return shown && shown->viewable && shown->geometry.size() == w->size();
}

QPushButton *visibleButton(QWidget *top, const QString &text)
{
    for (QPushButton *b : top->findChildren<QPushButton *>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// Moves a window as a reparenting window manager does when it leaves out the synthetic
// configure event: the window lies in a frame of this test's own that then moves, and the
// toolkit never hears of it.
class UnreportedMove
{
public:
    explicit UnreportedMove(QWidget *window)
        : m_window(window)
    {
    }
    ~UnreportedMove()
    {
        // Closing the connection would destroy the frame with the window in it.
        if (!m_frame)
            return;
        XReparentWindow(m_display.get(), Window(m_window->winId()), DefaultRootWindow(m_display.get()), 0, 0);
        XDestroyWindow(m_display.get(), m_frame);
        XSync(m_display.get(), False);
    }

    // Whether the window stands at `place` while the toolkit still has it at 0,0.
    bool to(QPoint place)
    {
        if (!m_display)
            return false;
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        m_frame = XCreateWindow(m_display.get(), DefaultRootWindow(m_display.get()), 0, 0,
            unsigned(m_window->width()), unsigned(m_window->height()), 0, CopyFromParent, InputOutput,
            CopyFromParent, CWOverrideRedirect, &attributes);
        // Requests to move the window come to this test, as they come to a window manager.
        XSelectInput(m_display.get(), m_frame, SubstructureRedirectMask);
        XMapWindow(m_display.get(), m_frame);
        XReparentWindow(m_display.get(), Window(m_window->winId()), m_frame, 0, 0);
        XSync(m_display.get(), False);
        if (!QTest::qWaitFor([&] { return m_window->pos() == QPoint(0, 0); }, 20000))
            return false;
        XMoveWindow(m_display.get(), m_frame, place.x(), place.y());
        XSync(m_display.get(), False);
        const auto shown = [&] {
            const std::optional<X11Window> info = windowInfo(m_window->winId());
            return info && info->geometry.topLeft() == place;
        };
        if (!QTest::qWaitFor(shown, 20000))
            return false;
        QTest::qWait(100);
        return m_window->pos() == QPoint(0, 0);
    }

    // Moves the frame where the toolkit asked to have the window, as a window manager does,
    // again without telling it.
    void serve()
    {
        while (m_frame && XPending(m_display.get())) {
            XEvent e;
            XNextEvent(m_display.get(), &e);
            if (e.type == ConfigureRequest && (e.xconfigurerequest.value_mask & (CWX | CWY)))
                XMoveWindow(m_display.get(), m_frame, e.xconfigurerequest.x, e.xconfigurerequest.y);
        }
        XSync(m_display.get(), False);
    }

private:
    QWidget *m_window;
    std::unique_ptr<Display, int (*)(Display *)> m_display { XOpenDisplay(nullptr), XCloseDisplay };
    Window m_frame = 0;
};

} // namespace

class TestWindowStacking : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialogOpensOverItsWindow_data();
    void dialogOpensOverItsWindow();

    void windowComesBack_data();
    void windowComesBack();

    void dragStartsWhereTheWindowIs();

private:
    // The main window as main() shows it (where the desktop puts it), the disclaimer answered
    // unless the case looks at it; null when the disclaimer did not come.
    std::unique_ptr<Plenvo> makeWindow(bool answerDisclaimer = true);
    // While `box` runs modally: it must hold the keyboard focus and lie centred over `owner`
    // and above it.
    void checkOver(QWidget *box, QWidget *owner);
    // A macro "宏" of the test's data folder, edited with the main window's settings.
    MacroEditInfo editorInfo(Plenvo &w) const;

    QTemporaryDir m_registry;
    std::unique_ptr<TempAppData> m_appData;
    std::unique_ptr<ModalWatchdog> m_watchdog;
};

void TestWindowStacking::initTestCase()
{
    setUpAsMainProgram(m_registry.path());
    plenvo::installWindowShapes();
    qInfo("desktop: %s",
        qgetenv("PLENVO_TEST_DESKTOP").isEmpty() ? "shared display"
                                                 : qgetenv("PLENVO_TEST_DESKTOP").constData());
}

void TestWindowStacking::init()
{
    m_watchdog = std::make_unique<ModalWatchdog>();
    m_appData = std::make_unique<TempAppData>();
    QVERIFY(setDeviceCode(QStringLiteral("S-1-5-21-1-2-3KWZT")));
}

void TestWindowStacking::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        w->hide();
    platform::input().releaseAll();
    m_appData.reset();
    m_watchdog.reset();
}

std::unique_ptr<Plenvo> TestWindowStacking::makeWindow(bool answerDisclaimer)
{
    auto w = std::make_unique<Plenvo>();
    w->show();
    if (answerDisclaimer) {
        // Never goes on without the answer: a disclaimer that came later would hold the test.
        QObject scope;
        auto came = answerNextBox(
            [](QWidget *box) { return visibleButton(box, QStringLiteral("同意")) != nullptr; },
            [](QWidget *box) { visibleButton(box, QStringLiteral("同意"))->click(); }, &scope);
        if (!QTest::qWaitFor([&] { return *came; }, kBoxWaitMs)) {
            qWarning("the disclaimer did not come within %d ms", kBoxWaitMs);
            return nullptr;
        }
    }
    if (!QTest::qWaitFor([&] { return settled(w.get()); }, 20000))
        qWarning("the main window did not come up");
    return w;
}

MacroEditInfo TestWindowStacking::editorInfo(Plenvo &w) const
{
    MacroEditInfo info;
    info.settings = w.settingsRecord();
    info.userState = w.userState();
    info.windowList = w.windowList();
    info.path = QDir(m_appData->root()).filePath(QStringLiteral("宏.tvm"));
    info.name = QStringLiteral("宏");
    return info;
}

void TestWindowStacking::checkOver(QWidget *box, QWidget *owner)
{
    const unsigned long id = box->winId();
    const unsigned long ownerId = owner->winId();
    const auto scene = [&] { return ::scene({ ownerId, id }).toLocal8Bit(); };
    QVERIFY2(QTest::qWaitFor([&] { return isActiveOnServer(id); }, 20000), scene().constData());
    // Where the window manager (if any) put the two.
    const QRect shown = windowInfo(id)->geometry;
    const QRect under = windowInfo(ownerId)->geometry;
    // What shows of each: the card of a scheduler window need not lie in its middle.
    const auto visible = [](QWidget *w) {
        const QWidget *card = w->findChild<QWidget *>(QStringLiteral("card"), Qt::FindDirectChildrenOnly);
        return card ? card->geometry() : w->rect();
    };
    const QPoint offset
        = (shown.topLeft() + visible(box).center()) - (under.topLeft() + visible(owner).center());
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1, scene().constData());
    QVERIFY2(stackingIndex(id) > stackingIndex(ownerId), scene().constData());
}

void TestWindowStacking::dialogOpensOverItsWindow_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("disclaimer over the main window") << "disclaimer";
    QTest::newRow("settings over the main window") << "settings";
    QTest::newRow("scheduler over the main window") << "scheduler";
    QTest::newRow("task dialog over the scheduler") << "task";
    QTest::newRow("step dialog over the macro editor") << "step";
    QTest::newRow("step dialog over an editor moved unbeknown to the toolkit") << "step, moved";
}

void TestWindowStacking::dialogOpensOverItsWindow()
{
    QFETCH(QString, dialog);
    if (dialog == QLatin1String("disclaimer")) {
        // The disclaimer opens by itself just after the window was shown.
        QWidget *owner = nullptr;
        auto came = answerNextBox(
            [](QWidget *box) { return visibleButton(box, QStringLiteral("同意")) != nullptr; },
            [&](QWidget *box) {
                checkOver(box, owner);
                visibleButton(box, QStringLiteral("同意"))->click();
            });
        auto w = std::make_unique<Plenvo>();
        owner = w.get();
        w->show();
        QVERIFY(QTest::qWaitFor([&] { return *came; }, kBoxWaitMs));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        return;
    }
    auto w = makeWindow();
    QVERIFY(w);
    // Room round the window for dialogs larger than it (the task dialog over the scheduler).
    w->move(300, 250);
    QVERIFY(QTest::qWaitFor([&] { return w->pos() == QPoint(300, 250) && settled(w.get()); }, 20000));
    if (dialog == QLatin1String("settings")) {
        answerNextBox<SetUp>([&](SetUp *box) {
            checkOver(box, w.get());
            box->hide();
        });
        w->openSettings(false);
    } else if (dialog == QLatin1String("scheduler")) {
        answerNextBox<RegularTime>([&](RegularTime *box) {
            checkOver(box, w.get());
            box->hide();
        });
        w->openScheduler();
    } else if (dialog == QLatin1String("task")) {
        answerNextBox<RegularTime>([&](RegularTime *scheduler) {
            // As a user would: "新建" once the scheduler stands where the screen shows it.
            const bool ready = QTest::qWaitFor(
                [&] { return isActiveOnServer(scheduler->winId()) && settled(scheduler); }, 20000);
            if (!ready) {
                scheduler->hide();
                QFAIL(qPrintable(::scene({ w->winId(), scheduler->winId() })));
            }
            auto came = answerNextBox<Create>([scheduler, this](Create *box) {
                checkOver(box, scheduler);
                box->hide();
            });
            // "新建" runs the task dialog modally: from a timer, so this wait goes on meanwhile.
            QTimer::singleShot(0, scheduler, [scheduler] { scheduler->createButton.click(); });
            QVERIFY(QTest::qWaitFor([&] { return *came && !scheduler->create.isVisible(); }, 15000));
            scheduler->hide();
        });
        w->openScheduler();
    } else if (dialog.startsWith(QLatin1String("step"))) {
        if (dialog.endsWith(QLatin1String("moved")) && windowManagerRuns())
            QSKIP("the window manager owns the editor's frame");
        EditMacro editor(editorInfo(*w));
        editor.show();
        QVERIFY2(QTest::qWaitFor([&] { return shownAtItsSize(&editor); }, 20000),
            qPrintable(QStringLiteral("Qt: %1,%2 %3x%4; ")
                           .arg(editor.x())
                           .arg(editor.y())
                           .arg(editor.width())
                           .arg(editor.height())
                + ::scene({ editor.winId() })));
        UnreportedMove move(&editor);
        if (dialog.endsWith(QLatin1String("moved")))
            QVERIFY(move.to(QPoint(300, 180)));
        answerNextBox<ActionDialog>([&](ActionDialog *box) {
            checkOver(box, &editor);
            box->hide();
        });
        MacroItem *entry = nullptr;
        for (MacroItem *item : qAsConst(editor.catalogueEntries))
            if (item->title() == QStringLiteral("鼠标点击"))
                entry = item;
        QVERIFY(entry);
        entry->addButton.click();
    }
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void TestWindowStacking::windowComesBack_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("route");
    const struct
    {
        const char *name;
        QStringList steps;
    } states[] = {
        { "minimised", { "minimise" } },
        { "closed to the tray", { "close" } },
        { "minimised, then closed to the tray", { "minimise", "close" } },
        { "minimised, back from the task bar, then closed to the tray", { "minimise", "task bar", "close" } },
    };
    for (const auto &state : states)
        for (const char *route : { "tray click", "ball click", "tray menu" })
            QTest::addRow("%s: %s", state.name, route) << state.steps << QString::fromLatin1(route);
}

void TestWindowStacking::windowComesBack()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, route);
    TrayHost tray;
    QVERIFY(tray.isValid());
    QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    auto w = makeWindow();
    QVERIFY(w);
    // The tray icon exists from the first close to the tray on.
    w->createTrayIcon();
    const unsigned long id = w->winId();
    QVERIFY(w->floatingBall()->isVisible());
    const auto scene = [&] { return ::scene({ id, w->floatingBall()->winId() }).toLocal8Bit(); };

    for (const QString &step : steps) {
        if (step == QLatin1String("minimise")) {
            const QPoint button = w->minimiseButton->mapTo(w.get(), w->minimiseButton->rect().center());
            clickInWindow(*windowInfo(id), button);
            QVERIFY2(QTest::qWaitFor([&] { return w->isMinimized(); }, 20000), scene().constData());
            if (windowManagerRuns()) {
                QVERIFY2(
                    QTest::qWaitFor([&] { return wmState(id) == kIconicState; }, 20000), scene().constData());
                // Qt reads the state when its notice arrives: it must have taken "iconic" in before
                // the next step makes the window normal again, or it never learns of the change.
                QX11Info::getTimestamp();
                QCoreApplication::processEvents();
            }
        } else if (step == QLatin1String("task bar")) {
            if (!windowManagerRuns())
                QSKIP("no window manager to bring the window back from its task bar button");
            activateAsTaskBar(id);
            QVERIFY2(QTest::qWaitFor([&] { return wmState(id) == kNormalState && !w->isMinimized(); }, 20000),
                scene().constData());
        } else if (step == QLatin1String("close")) {
            const std::optional<X11Window> shown = windowInfo(id);
            if (shown && shown->viewable && !w->isMinimized())
                clickInWindow(*shown, w->closeButton->mapTo(w.get(), w->closeButton->rect().center()));
            else
                w->close(); // a minimised window is closed from its task bar button
            QVERIFY2(QTest::qWaitFor([&] { return !w->isVisible(); }, 20000), scene().constData());
            QVERIFY2(waitForViewable(id, false, 20000), scene().constData());
        }
    }

    // Another program's window holds the focus meanwhile.
    OtherXClient other;
    QVERIFY(other.showFocusedWindow());
    QTRY_COMPARE(focusedTopLevel(), other.window());

    if (route == QLatin1String("tray click")) {
        QVERIFY(w->trayIcon);
        emit w->trayIcon->activated(QSystemTrayIcon::Trigger);
    } else if (route == QLatin1String("ball click")) {
        sphere *ball = w->floatingBall();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QTRY_VERIFY(windowInfo(ball->winId()) && windowInfo(ball->winId())->viewable);
        const X11Window shown = *windowInfo(ball->winId());
        const QRect onScreen = shown.geometry.intersected(screen);
        QVERIFY2(!onScreen.isEmpty(), scene().constData());
        clickInWindow(shown, onScreen.center() - shown.geometry.topLeft());
    } else {
        QAction *restore = nullptr;
        for (QAction *a : w->trayIcon->contextMenu()->actions())
            if (a->text() == QStringLiteral("恢复窗口"))
                restore = a;
        QVERIFY(restore);
        restore->trigger();
    }

    const auto back = [&] {
        return !w->isMinimized() && w->isVisible() && windowInfo(id) && windowInfo(id)->viewable
            && (!windowManagerRuns() || wmState(id) == kNormalState) && isActiveOnServer(id)
            && stackingIndex(id) > stackingIndex(other.window());
    };
    QVERIFY2(QTest::qWaitFor(back, 20000),
        qPrintable(QStringLiteral("Qt: %1%2; ")
                       .arg(w->isMinimized() ? "minimised" : "normal")
                       .arg(w->isVisible() ? ", visible" : ", hidden")
            + ::scene({ id, other.window() })));
}

// A drag of the macro editor by its title starts from where the screen shows it, also when the
// toolkit lost track of it.
void TestWindowStacking::dragStartsWhereTheWindowIs()
{
    if (windowManagerRuns())
        QSKIP("the window manager owns the editor's frame");
    auto w = makeWindow();
    QVERIFY(w);
    EditMacro editor(editorInfo(*w));
    editor.show();
    QVERIFY(QTest::qWaitFor([&] { return shownAtItsSize(&editor); }, 20000));
    UnreportedMove move(&editor);
    QVERIFY(move.to(QPoint(300, 180)));
    platform::Input &input = platform::input();
    const QPoint grip(300 + 600, 180 + 25);
    input.moveTo(grip);
    QTest::qWait(50);
    input.press(platform::MouseButton::Left);
    QTest::qWait(50);
    for (int step = 1; step <= 4; ++step) {
        input.moveTo(grip + QPoint(50, 30) * step / 4);
        QTest::qWait(40);
    }
    input.release(platform::MouseButton::Left);
    const auto at = [&] { return windowInfo(editor.winId())->geometry.topLeft(); };
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     move.serve();
                     return at() == QPoint(350, 210);
                 },
                 20000),
        qPrintable(QStringLiteral("at %1,%2").arg(at().x()).arg(at().y())));
}

QTEST_MAIN(TestWindowStacking)
#include "test_window_stacking_x11.moc"
