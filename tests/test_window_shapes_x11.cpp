// Translucent windows on an X server without a compositing manager (Xvfb has none): what lies
// under their transparent pixels must show on the screen, not black, and the cut follows the
// window's look when it changes; with a compositor nothing is cut.
#include "dialogs/dialog_factory.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/x11_screen.h"
#include "support/recognition_scene.h"
#include "support/screen_truth.h"
#include "support/x11_windows.h"
#include "uninstaller/xiezai.h"
#include "widgets/gui_setup.h"
#include "widgets/countdown_overlay.h"
#include "widgets/prompt_dialog.h"
#include "widgets/status_ball.h"
#include "widgets/window_shapes.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QtTest>

#include <functional>

namespace {

const QColor kDesk(40, 160, 70);

// A frameless translucent window that paints a white disc of the given radius in its middle.
class Disc : public QWidget
{
public:
    explicit Disc(int radius)
        : m_radius(radius)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setGeometry(300, 200, 200, 200);
    }
    void setRadius(int r)
    {
        m_radius = r;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(rect().center() + QPointF(0.5, 0.5), m_radius, m_radius);
    }

private:
    int m_radius;
};

// The X11 screen, with or without a compositor as the test says.
class SwitchableScreen : public platform::X11Screen
{
public:
    bool blends = false;
    bool blendsWindows() override { return blends; }
};

QColor onScreen(QPoint p)
{
    return platform::screen().pixel(p);
}

bool isDesk(const QColor &c)
{
    return c == kDesk;
}

// Waits until the screen at p shows what the test expects.
bool waitFor(QPoint p, const std::function<bool(const QColor &)> &expected, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents();
        if (expected(onScreen(p)))
            return true;
        QTest::qWait(20);
    }
    return false;
}

bool waitForDesk(QPoint p)
{
    return waitFor(p, isDesk);
}

bool waitForWhite(QPoint p)
{
    return waitFor(p, [](const QColor &c) { return c == QColor(Qt::white); });
}

} // namespace

class TestWindowShapesX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void transparentPixelsShowTheDesk();
    void cutFollowsAChangeOfLook();
    void programWindowsShowNoBlack_data();
    void programWindowsShowNoBlack();
    void compositorLeavesWindowsWhole();
    void trayIconAnswersOverItsWholeSquare();
    void popupsAreLeftWhole_data();
    void popupsAreLeftWhole();

private:
    std::unique_ptr<testsupport::SceneWindow> m_desk;
    SwitchableScreen *m_screen = nullptr;
    std::unique_ptr<platform::Screen> m_previous;
};

void TestWindowShapesX11::initTestCase()
{
    plenvo::installFontSubstitutions();
    plenvo::registerResources();
    auto screen = std::make_unique<SwitchableScreen>();
    m_screen = screen.get();
    m_previous = platform::setScreen(std::move(screen));
    QImage desk(1920, 1080, QImage::Format_RGB32);
    desk.fill(kDesk);
    m_desk = std::make_unique<testsupport::SceneWindow>(desk);
    QVERIFY(m_desk->showSceneAndWait());
    plenvo::installWindowShapes();
}

void TestWindowShapesX11::cleanup()
{
    m_screen->blends = false;
}

void TestWindowShapesX11::transparentPixelsShowTheDesk()
{
    Disc disc(80);
    disc.show();
    QVERIFY(QTest::qWaitForWindowExposed(&disc));
    // The corner lies outside the disc, the centre inside it.
    QVERIFY(waitForWhite(QPoint(400, 300)));
    QVERIFY(waitForDesk(QPoint(305, 205)));
    // Just outside and just inside the disc's edge, along its middle row.
    QVERIFY(isDesk(onScreen(QPoint(400 + 84, 300))));
    QCOMPARE(onScreen(QPoint(400 + 76, 300)), QColor(Qt::white));
}

void TestWindowShapesX11::cutFollowsAChangeOfLook()
{
    Disc disc(40);
    disc.show();
    QVERIFY(QTest::qWaitForWindowExposed(&disc));
    const QPoint between(400 + 60, 300); // outside the small disc, inside the large one
    QVERIFY(waitForDesk(between));
    disc.setRadius(90);
    QVERIFY2(waitForWhite(between), qPrintable(onScreen(between).name()));
    disc.setRadius(40);
    QVERIFY(waitForDesk(between));
}

// The program's own translucent windows: the prompt's rounded card in a margin that holds its
// shadow, the ball's disc and pill, the countdown's red number over the whole screen.
void TestWindowShapesX11::programWindowsShowNoBlack_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("prompt") << 0;
    QTest::newRow("ball") << 1;
    QTest::newRow("countdown") << 2;
    QTest::newRow("uninstall") << 3;
}

void TestWindowShapesX11::programWindowsShowNoBlack()
{
    QFETCH(int, which);
    std::unique_ptr<QWidget> window;
    if (which == 0) {
        window = std::make_unique<MyPrompt>(QStringLiteral("提示文字"), false);
        window->move(600, 300);
        window->show();
    } else if (which == 1) {
        // It places itself at the desktop's edge when shown.
        auto ball = std::make_unique<sphere>();
        ball->show();
        ball->setStatus(0, QStringLiteral("Tavrin鼠标"), 0, 1000);
        QTest::qWait(500);
        window = std::move(ball);
    } else if (which == 3) {
        // Its card lies in a wide margin that must show the desk.
        window = std::make_unique<MyXiezai>();
        window->move(400, 150);
        window->show();
    } else {
        auto overlay = std::make_unique<countdown>();
        overlay->numberLabel.setText(QStringLiteral("3"));
        overlay->messageLabel.setText(QStringLiteral("结束录制请按F10"));
        overlay->showMaximized();
        window = std::move(overlay);
    }
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect frame = window->frameGeometry();
    QVERIFY(QRect(0, 0, 1920, 1080).contains(frame));
    const QPoint corner = frame.topLeft() + QPoint(2, 2);
    QVERIFY2(waitForDesk(corner), qPrintable(onScreen(corner).name()));
    // Something of the window itself shows: not the desk, and nowhere black (once the window
    // has painted, which may take a while on a busy machine).
    int own = 0;
    int black = 0;
    const auto look = [&] {
        const QImage shot = platform::screen().grab(frame);
        own = black = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                own += c != kDesk;
                black += c.red() < 16 && c.green() < 16 && c.blue() < 16;
            }
        return own > 200 && black < own / 50;
    };
    (void)QTest::qWaitFor(look, 20000);
    QVERIFY2(own > 200, qPrintable(QString::number(own)));
    QVERIFY2(black < own / 50, qPrintable(QString("%1 of %2").arg(black).arg(own)));
}

// The test's X server has no compositor: a window left whole shows black where it paints
// nothing.
void TestWindowShapesX11::compositorLeavesWindowsWhole()
{
    Disc disc(40);
    disc.show();
    QVERIFY(QTest::qWaitForWindowExposed(&disc));
    const QPoint corner(305, 205);
    QVERIFY(waitForDesk(corner));
    // A compositor starts: the next change of look makes the window whole again.
    m_screen->blends = true;
    disc.setRadius(50);
    QVERIFY(waitFor(corner, [](const QColor &c) { return c == QColor(Qt::black); }));
    // Shown afresh while one runs: never cut.
    disc.hide();
    QVERIFY(waitForDesk(corner));
    disc.show();
    QVERIFY(waitFor(corner, [](const QColor &c) { return c == QColor(Qt::black); }));
    QVERIFY(waitForWhite(QPoint(400, 300)));
    QTest::qWait(200);
    QCOMPARE(onScreen(corner), QColor(Qt::black));
}

namespace {

// Whether the X server holds the window whole: one rectangle covering it.
bool isWhole(const QWidget *w)
{
    const QList<QRect> shape = testsupport::boundingShape(w->winId());
    return shape.size() == 1 && shape.first() == QRect(QPoint(), w->size());
}

QString shapeText(const QWidget *w)
{
    QStringList out;
    for (const QRect &r : testsupport::boundingShape(w->winId()))
        out << QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    return QStringLiteral("window %1x%2, shape %3").arg(w->width()).arg(w->height()).arg(out.join(QStringLiteral("; ")));
}

// The first shown top-level widget that inherits the class.
QWidget *shownWindowOf(const char *className)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits(className) && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

// The tray's icon is a translucent window too (with a tray that blends), but the tray places
// it and its whole square must answer clicks, not only the pixels the icon paints. The icon is
// stood in for by a window of the same kind (the toolkit's tray icon, unembedded by a test
// tray, never reliably shows): frameless, kept from the window manager, a small dot painted.
namespace {
class TrayIconLike : public QWidget
{
public:
    TrayIconLike()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setGeometry(700, 20, 22, 22);
    }
    int presses = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(8, 8, 6, 6), Qt::white);
    }
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};
} // namespace

void TestWindowShapesX11::trayIconAnswersOverItsWholeSquare()
{
    TrayIconLike square;
    square.show();
    QVERIFY(QTest::qWaitForWindowExposed(&square));
    QVERIFY(!plenvo::isCutWhenAlone(&square));
    QVERIFY(waitForWhite(QPoint(700 + 10, 20 + 10)));
    square.update();
    QTest::qWait(200); // a cut would follow the paint at once
    QVERIFY2(isWhole(&square), qPrintable(shapeText(&square)));

    // A click on a corner, where the icon paints nothing, reaches it.
    platform::Input &input = platform::input();
    input.moveTo(QPoint(700 + 2, 20 + 2));
    input.press(platform::MouseButton::Left);
    input.release(platform::MouseButton::Left);
    QTRY_VERIFY_WITH_TIMEOUT(square.presses > 0, 20000);
}

// Drop-down lists, menus and tooltips are the toolkit's windows: never cut, even when they are
// translucent, so they cover what lies under them.
void TestWindowShapesX11::popupsAreLeftWhole_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("drop-down list of a step dialog") << QStringLiteral("combo");
    QTest::newRow("translucent menu") << QStringLiteral("menu");
    QTest::newRow("tooltip") << QStringLiteral("tooltip");
}

void TestWindowShapesX11::popupsAreLeftWhole()
{
    QFETCH(QString, which);
    // Kind 4 (mouse move) has a drop-down of its own in a translucent, cut dialog.
    std::unique_ptr<ActionDialog> dialog = createActionDialog(4, StepCount(3));
    dialog->move(500, 200);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // A tooltip closes (and is deleted) when the activation changes: let the dialog's own
    // activation land first.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    std::unique_ptr<QMenu> menu;
    QPointer<QWidget> popup;
    if (which == QLatin1String("combo")) {
        QComboBox *combo = dialog->findChild<QComboBox *>();
        QVERIFY(combo);
        combo->showPopup();
        popup = combo->view()->window();
    } else if (which == QLatin1String("menu")) {
        menu = std::make_unique<QMenu>(dialog.get());
        menu->setAttribute(Qt::WA_TranslucentBackground);
        // Square: left whole, rounded corners would show black with nothing to blend them.
        menu->setStyleSheet(QStringLiteral("QMenu{background: #ffffff;}"));
        for (const char *text : { "一", "二", "三" })
            menu->addAction(QString::fromUtf8(text));
        menu->popup(dialog->mapToGlobal(QPoint(60, 80)));
        popup = menu.get();
    } else {
        QToolTip::showText(dialog->mapToGlobal(QPoint(60, 80)), QStringLiteral("如果游戏里面无法设置运行"), dialog.get());
        QTRY_VERIFY_WITH_TIMEOUT((popup = shownWindowOf("QTipLabel")) != nullptr, 20000);
    }
    QVERIFY(popup);
    QVERIFY(QTest::qWaitForWindowExposed(popup.data()));
    QVERIFY(!plenvo::isCutWhenAlone(popup));
    VERIFY_SCREEN_SHOWS(popup);
    if (which != QLatin1String("tooltip")) // the toolkit may round a tooltip's corners itself
        QVERIFY2(isWhole(popup), qPrintable(shapeText(popup)));
    // Nothing of the desk shows through it.
    const QImage shot = platform::screen().grab(QRect(popup->mapToGlobal(QPoint()), popup->size()));
    int desk = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            desk += shot.pixelColor(x, y) == kDesk;
    QCOMPARE(desk, 0);
    popup->hide();
}

QTEST_MAIN(TestWindowShapesX11)
#include "test_window_shapes_x11.moc"
