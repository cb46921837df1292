// Translucent windows on an X server without a compositing manager (Xvfb has none): what lies
// under their transparent pixels must show on the screen, not black, and the cut follows the
// window's look when it changes; with a compositor nothing is cut.
#include "platform/screen.h"
#include "platform/x11_screen.h"
#include "support/recognition_scene.h"
#include "widgets/gui_setup.h"
#include "widgets/countdown_overlay.h"
#include "widgets/prompt_dialog.h"
#include "widgets/status_ball.h"
#include "widgets/window_shapes.h"

#include <QPainter>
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
bool waitFor(QPoint p, const std::function<bool(const QColor &)> &expected, int timeoutMs = 3000)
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
    // Something of the window itself shows: not the desk, and nowhere black.
    const QImage shot = platform::screen().grab(frame);
    int own = 0;
    int black = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            own += c != kDesk;
            black += c.red() < 16 && c.green() < 16 && c.blue() < 16;
        }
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

QTEST_MAIN(TestWindowShapesX11)
#include "test_window_shapes_x11.moc"
