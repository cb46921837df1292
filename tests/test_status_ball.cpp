// The floating status ball (states, counting, docking, dragging) and the countdown overlay.
#include "widgets/countdown_overlay.h"
#include "widgets/gui_setup.h"
#include "widgets/status_ball.h"
#include "widgets/window_geometry.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>

namespace {

// Drives the sphere status widget and the countdown overlay through synthetic events and short
// timer intervals. setStatus takes a mode, a label text, a counter start and a tick interval;
// tickTimer then updates counterLabel, and tests record each tick by connecting a lambda to the
// same timeout, which sees the text after that tick. Docking is checked in two ways: through the
// static sphere::dockTarget over lists of screen rectangles, and through dockTimer, which status
// changes and Leave events start. Mouse events are sent straight to the widget with this helper,
// which reports the given button as held on every event except a release.
void mouse(QWidget *w, QEvent::Type type, QPoint global, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // The local position is mapped from the global one at send time, so events stay correct after
    // the widget has moved.
    QMouseEvent e(type, w->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    // Sent synchronously, so the widget's handlers have run by the time this returns.
    QApplication::sendEvent(w, &e);
}

bool showsLogo(const sphere &ball)
{
    // The logo is showing when the counter label has a pixmap and no text; a running counter
    // replaces it with text.
    return !ball.counterLabel.pixmap(Qt::ReturnByValue).isNull() && ball.counterLabel.text().isEmpty();
}

} // namespace

class TestStatusBall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void construction();
    void formatSeconds_data();
    void formatSeconds();
    void textSize_data();
    void textSize();
    void countDownEndsIdle();
    void countDownPlainGoesBelowZero();
    void countUp();
    void idleStopsCounting();
    void statusChangeDocksLater();
    void hoverLeaveDocksEnterCancels();

    void dockTable_data();
    void dockTable();
    void showDocksBottomRight();
    void dragMovesAndClickStays();
    void doubleClickAnywhere_data();
    void doubleClickAnywhere();

    void countdownOverlay();
    void countdownCentresNumber_data();
    void countdownCentresNumber();
};

void TestStatusBall::initTestCase()
{
    // Done once, before any widget is created, because later slots check text widths in the named
    // font and the logo pixmap.
    plenvo::installFontSubstitutions();
    plenvo::registerResources();
}

void TestStatusBall::construction()
{
    sphere ball;
    // Fixed at 105 × 48; minimum equal to maximum keeps it from being resized.
    QCOMPARE(ball.size(), QSize(105, 48));
    QCOMPARE(ball.minimumSize(), ball.maximumSize());
    QVERIFY(ball.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(ball.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(ball.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(ball.hasMouseTracking());
    QCOMPARE(ball.mode, 0);
    QCOMPARE(ball.textLabel.text(), QStringLiteral("Tavrin鼠标"));
    // The text label spans the whole width, and the 32 × 32 counter disc sits over its left end.
    QCOMPARE(ball.textLabel.geometry(), QRect(0, 0, 105, 32));
    QCOMPARE(ball.counterLabel.geometry(), QRect(0, 0, 32, 32));
    QVERIFY(showsLogo(ball));
    QCOMPARE(ball.counterLabel.pixmap(Qt::ReturnByValue).size(), QSize(32, 32));
    QVERIFY(ball.counterLabel.styleSheet().contains(QLatin1String("#3670F7")));
    // Nothing counts until setStatus starts the timer.
    QVERIFY(!ball.tickTimer.isActive());
}

void TestStatusBall::formatSeconds_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "0";
    QTest::newRow("59") << 59 << "59";
    // Below a minute only seconds are shown; from 60 to 3599, minutes and seconds with no zero
    // padding (65 → 1:5); from 3600, hours and minutes with seconds dropped (3725 = 1 h 2 min 5 s
    // → 1:2).
    QTest::newRow("60") << 60 << "1:0";
    QTest::newRow("65") << 65 << "1:5";
    QTest::newRow("75") << 75 << "1:15";
    QTest::newRow("3599") << 3599 << "59:59";
    QTest::newRow("3600") << 3600 << "1:0";
    QTest::newRow("3725") << 3725 << "1:2";
    QTest::newRow("negative") << -3 << "-3";
}

void TestStatusBall::formatSeconds()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(sphere::formatSeconds(seconds), text);
}

void TestStatusBall::textSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("most"); // the largest size the text may have
    QTest::addColumn<bool>("whole");
    QTest::newRow("short") << QStringLiteral("录制中") << 14 << true;
    QTest::newRow("7 characters") << QStringLiteral("录制中(F9)") << 14 << true;
    QTest::newRow("idle, 8 characters") << QStringLiteral("Tavrin鼠标") << 14 << true;
    QTest::newRow("10 characters") << QStringLiteral("运行中(Alt+F)") << 14 << true;
    // Ten characters still fit at 14 px; here most equals the 8 px floor, so eleven must shrink to
    // exactly 8.
    QTest::newRow("11 characters") << QStringLiteral("运行中(Alt+F6)") << 8 << true;
    // Even 8 px is too wide, so the text is cut and ends in an ellipsis, and the full text moves
    // to the tooltip.
    QTest::newRow("too long even at 8 px") << QStringLiteral("录制中(Ctrl+Alt+Shift+F12)") << 8 << false;
}

void TestStatusBall::textSize()
{
    QFETCH(QString, text);
    QFETCH(int, most);
    QFETCH(bool, whole);
    sphere ball;
    ball.setStatus(sphere::CountUp, text, 0, 1000);
    QCOMPARE(ball.statusText, text);
    const QRegularExpressionMatch size
        = QRegularExpression("font: (\\d+)px \"黑体\"").match(ball.textLabel.styleSheet());
    QVERIFY2(size.hasMatch(), qPrintable(ball.textLabel.styleSheet()));
    const int px = size.captured(1).toInt();
    QVERIFY2(px >= 8 && px <= most, qPrintable(QString::number(px)));
    // Drawn at that size, the text fits between the disc and the pill's round end.
    QFont font(QStringLiteral("黑体"));
    font.setPixelSize(px);
    const QString shown = ball.textLabel.text();
    // The text may take 105 − 30 − 6 = 69 px at the chosen size.
    QVERIFY2(QFontMetrics(font).horizontalAdvance(shown) <= 105 - 30 - 6, qPrintable(shown));
    if (whole) {
        QCOMPARE(shown, text);
        QVERIFY(ball.textLabel.toolTip().isEmpty());
    } else {
        // Cut text keeps a leading part of the original and ends with the U+2026 ellipsis.
        QVERIFY2(shown.endsWith(QChar(0x2026)) && text.startsWith(shown.left(shown.size() - 1)),
            qPrintable(shown));
        QCOMPARE(ball.textLabel.toolTip(), text);
    }
    // A short idle text is back at 14 px.
    ball.setStatus(sphere::Idle, QStringLiteral("空闲"), 0, 1000);
    // The size is chosen again on every setStatus, so a shrunk size does not carry over.
    QVERIFY(ball.textLabel.styleSheet().contains(QLatin1String("font: 14px")));
}

void TestStatusBall::countDownEndsIdle()
{
    sphere ball;
    QStringList shown;
    connect(&ball.tickTimer, &QTimer::timeout, this, [&] { shown << ball.counterLabel.text(); });
    // Counting down from 3 with 10 ms ticks keeps the test short.
    ball.setStatus(sphere::CountDown, QStringLiteral("播放中(F10)"), 3, 10);
    QCOMPARE(ball.counterLabel.text(), QStringLiteral("3"));
    QVERIFY(ball.tickTimer.isActive());
    QCOMPARE(ball.tickTimer.timerType(), Qt::PreciseTimer);
    // Reaching zero stops the timer without any outside call.
    QTRY_VERIFY(!ball.tickTimer.isActive());
    // 2, 1, then the logo in place of 0.
    QCOMPARE(shown, (QStringList { "2", "1", "" }));
    // Mode stays CountDown after the end; only the logo and the idle text return.
    QVERIFY(showsLogo(ball));
    QCOMPARE(ball.textLabel.text(), QStringLiteral("Tavrin鼠标"));
    QCOMPARE(ball.mode, int(sphere::CountDown));
}

void TestStatusBall::countDownPlainGoesBelowZero()
{
    sphere ball;
    QStringList shown;
    connect(&ball.tickTimer, &QTimer::timeout, this, [&] { shown << ball.counterLabel.text(); });
    ball.setStatus(sphere::CountDownPlain, QStringLiteral("倒计时"), 75, 10);
    QCOMPARE(ball.counterLabel.text(), QStringLiteral("1:15"));
    // Setting counter to 1 directly skips ahead from 75, so the next three ticks cross zero.
    ball.counter = 1;
    QTRY_VERIFY(shown.size() >= 3);
    QCOMPARE(shown.mid(0, 3), (QStringList { "0", "-1", "-2" }));
    // Unlike CountDown, this mode keeps ticking below zero.
    QVERIFY(ball.tickTimer.isActive());
}

void TestStatusBall::countUp()
{
    sphere ball;
    QStringList shown;
    connect(&ball.tickTimer, &QTimer::timeout, this, [&] { shown << ball.counterLabel.text(); });
    ball.setStatus(sphere::CountUp, QStringLiteral("录制中(F9)"), 500, 10);
    QCOMPARE(ball.counter, 0); // start is ignored when counting up
    QCOMPARE(ball.counterLabel.text(), QStringLiteral("0"));
    QTRY_VERIFY(shown.size() >= 2);
    QCOMPARE(shown.mid(0, 2), (QStringList { "1", "2" }));
    // Stopped before counter is changed so no tick runs in between; after the restart at 10 ms the
    // next tick goes from 59 to 60 and shows 1:0.
    ball.tickTimer.stop();
    ball.counter = 59;
    ball.tickTimer.start(10);
    QTRY_VERIFY(shown.contains(QStringLiteral("1:0")));
}

void TestStatusBall::idleStopsCounting()
{
    sphere ball;
    ball.setStatus(sphere::CountUp, QStringLiteral("运行中(F6)"), 0, 1000);
    // Counting hides the logo; Idle brings it back and stops the timer.
    QVERIFY(!showsLogo(ball));
    ball.setStatus(sphere::Idle, QStringLiteral("Tavrin鼠标"), 0, 1000);
    QVERIFY(!ball.tickTimer.isActive());
    QVERIFY(showsLogo(ball));
    QCOMPARE(ball.mode, 0);
}

void TestStatusBall::statusChangeDocksLater()
{
    sphere ball;
    QVERIFY(!ball.dockTimer.isActive());
    ball.setStatus(sphere::CountUp, QStringLiteral("录制中(F9)"), 0, 1000);
    // Any status change arms the dock timer for 10 s; it is not running before.
    QVERIFY(ball.dockTimer.isActive());
    QCOMPARE(ball.dockTimer.interval(), 10000);
}

void TestStatusBall::hoverLeaveDocksEnterCancels()
{
    sphere ball;
    ball.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ball));
    // Waits out any dock started by showing, so the docked position is final before it is
    // recorded.
    QTRY_VERIFY(!ball.dockTimer.isActive());
    const QPoint docked = ball.pos();
    // Moved 300 by 200 away from the docked place, so a later dock visibly moves it.
    ball.move(docked - QPoint(300, 200));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&ball, &leave);
    QVERIFY(ball.dockTimer.isActive());
    // Leave arms the dock timer with 100 ms; an Enter before it fires stops it, and the ball stays
    // where it was.
    QCOMPARE(ball.dockTimer.interval(), 100);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&ball, &enter);
    QVERIFY(!ball.dockTimer.isActive());
    QCOMPARE(ball.pos(), docked - QPoint(300, 200));

    // Leaving for good docks it.
    QApplication::sendEvent(&ball, &leave);
    // After the second Leave the ball ends where dockTarget puts its current rectangle on the real
    // screens.
    QTRY_COMPARE(ball.pos(), sphere::dockTarget(ball.geometry(), desktop::screenRects()));
    QVERIFY(ball.pos() != docked - QPoint(300, 200));
}

void TestStatusBall::dockTable_data()
{
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QPoint>("docked");
    // Each row gives the ball's top-left on one or more screen rectangles and where dockTarget
    // must move it; the ball is 105 × 48 throughout.
    const QList<QRect> one { QRect(0, 0, 1920, 1080) };
    QTest::newRow("top edge nearest keeps x") << one << QPoint(900, 20) << QPoint(900, 0);
    // The nearest of the top, left and right edges wins, and at equal distance the top wins over
    // the left.
    QTest::newRow("top and left equally near") << one << QPoint(30, 30) << QPoint(30, 0);
    QTest::newRow("left side") << one << QPoint(100, 500) << QPoint(0, 500);
    // Docking right puts the ball's left side at 1920 − 105 = 1815.
    QTest::newRow("right side") << one << QPoint(1800, 500) << QPoint(1815, 500);
    QTest::newRow("right edge exactly") << one << QPoint(1920, 500) << QPoint(1815, 500);
    // The bottom edge is not a target: (1000, 1060) is nearest the right edge, 815 px away, and
    // its y is raised to 1080 − 98 = 982.
    QTest::newRow("dropped low is raised") << one << QPoint(1000, 1060) << QPoint(1815, 982);
    QTest::newRow("left and low") << one << QPoint(5, 1070) << QPoint(0, 982);
    // A ball outside the screen is pulled back onto its nearest edge.
    QTest::newRow("above the screen") << one << QPoint(700, -40) << QPoint(700, 0);
    QTest::newRow("left of the screen") << one << QPoint(-60, 400) << QPoint(0, 400);
    const QList<QRect> leftOfPrimary { QRect(0, 0, 1920, 1080), QRect(-1920, 0, 1920, 1080) };
    // With a screen at negative x, docking uses that screen's own left edge at −1920.
    QTest::newRow("screen left of primary, left side")
        << leftOfPrimary << QPoint(-1800, 600) << QPoint(-1920, 600);
    QTest::newRow("screen left of primary, right side")
        << leftOfPrimary << QPoint(1700, 600) << QPoint(1815, 600);
    const QList<QRect> stacked { QRect(0, 0, 1920, 1080), QRect(0, 1080, 1920, 1080) };
    QTest::newRow("stacked, lower screen") << stacked << QPoint(60, 1500) << QPoint(0, 1500);
    // The lower screen ends at 2160, so its y limit is 2160 − 98 = 2062.
    QTest::newRow("stacked, bottom") << stacked << QPoint(1700, 2150) << QPoint(1815, 2062);
    // The right screen is taller: a ball docked low on the left screen stays on it.
    const QList<QRect> uneven { QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440) };
    QTest::newRow("uneven, left screen low") << uneven << QPoint(100, 1000) << QPoint(0, 982);
    // The right screen's own size gives x = 4480 − 105 = 4375 and a y limit of 1440 − 98 = 1342.
    QTest::newRow("uneven, right screen low") << uneven << QPoint(4000, 1400) << QPoint(4375, 1342);
}

void TestStatusBall::dockTable()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, at);
    QFETCH(QPoint, docked);
    // Called statically on a 105 × 48 rectangle, so no window is shown for these rows.
    QCOMPARE(sphere::dockTarget(QRect(at, QSize(105, 48)), screens), docked);
}

void TestStatusBall::showDocksBottomRight()
{
    sphere ball;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The opening place is 105 px from the right and 98 px from the bottom, the same bottom margin
    // the dock table uses.
    const QPoint docked = screen.topLeft() + QPoint(screen.width() - 105, screen.height() - 98);
    ball.show();
    // It opens there, before any dock: the places a window manager reports while it takes the
    // window over must not be where the dock starts from.
    QCOMPARE(ball.pos(), docked);
    QVERIFY(QTest::qWaitForWindowExposed(&ball));
    // Still there after exposure, so no later dock moved it.
    QTRY_COMPARE(ball.pos(), docked);
}

void TestStatusBall::dragMovesAndClickStays()
{
    sphere ball;
    ball.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ball));
    QTRY_VERIFY(!ball.dockTimer.isActive());
    ball.move(300, 200);
    QSignalSpy clicked(&ball, &MyWidget::clicked);

    // The drag keeps this grab offset, so a (40, −30) move takes the ball from (300, 200) to (340,
    // 170).
    const QPoint grab = ball.mapToGlobal(QPoint(50, 20));
    mouse(&ball, QEvent::MouseButtonPress, grab);
    mouse(&ball, QEvent::MouseMove, grab + QPoint(40, -30));
    QCOMPARE(ball.pos(), QPoint(340, 170));
    mouse(&ball, QEvent::MouseButtonRelease, grab + QPoint(40, -30));
    // A release that ends a drag does not emit clicked.
    QCOMPARE(clicked.count(), 0);
    // Released: moves no longer carry it.
    mouse(&ball, QEvent::MouseMove, grab + QPoint(90, 90));
    QCOMPARE(ball.pos(), QPoint(340, 170));

    const QPoint here = ball.mapToGlobal(QPoint(10, 10));
    // A right press and release in place emits clicked once with (0, 0) and leaves the ball where
    // it was.
    mouse(&ball, QEvent::MouseButtonPress, here, Qt::RightButton);
    mouse(&ball, QEvent::MouseButtonRelease, here, Qt::RightButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toPoint(), QPoint(0, 0));
    QCOMPARE(ball.pos(), QPoint(340, 170));
}

void TestStatusBall::doubleClickAnywhere_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::newRow("origin") << QPoint(0, 0);
    QTest::newRow("middle") << QPoint(347, 211);
    QTest::newRow("docked right") << QPoint(800 - 105, 120);
}

// The double click counts wherever the ball stands; single clicks never do.
void TestStatusBall::doubleClickAnywhere()
{
    QFETCH(QPoint, at);
    sphere ball;
    ball.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ball));
    QTRY_VERIFY(!ball.dockTimer.isActive());
    ball.move(at);
    QSignalSpy dbl(&ball, &sphere::doubleChlide);
    const QPoint p = ball.mapToGlobal(QPoint(60, 16));
    // Two press and release pairs without a MouseButtonDblClick event do not count as a double
    // click.
    mouse(&ball, QEvent::MouseButtonPress, p);
    mouse(&ball, QEvent::MouseButtonRelease, p);
    QCOMPARE(dbl.count(), 0);
    mouse(&ball, QEvent::MouseButtonPress, p);
    mouse(&ball, QEvent::MouseButtonRelease, p);
    QCOMPARE(dbl.count(), 0);
    mouse(&ball, QEvent::MouseButtonPress, p);
    // The press, DblClick, release sequence emits the signal once, and the ball does not move.
    mouse(&ball, QEvent::MouseButtonDblClick, p);
    mouse(&ball, QEvent::MouseButtonRelease, p);
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(ball.pos(), at);
}

void TestStatusBall::countdownOverlay()
{
    countdown overlay;
    // The overlay covers the primary screen at a fixed size.
    QCOMPARE(overlay.size(), QGuiApplication::primaryScreen()->size());
    QCOMPARE(overlay.minimumSize(), overlay.maximumSize());
    QCOMPARE(overlay.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(overlay.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(overlay.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // With a translucent background, only the red number and message show over the desktop.
    QVERIFY(overlay.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(overlay.numberLabel.styleSheet().contains(QStringLiteral("font: 90px \"黑体\";color: #ff0000;")));
    QVERIFY(
        overlay.messageLabel.styleSheet().contains(QStringLiteral("font: 50px \"黑体\";color: #ff0000;")));
}

void TestStatusBall::countdownCentresNumber_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("with message") << QStringLiteral("结束录制请按F9");
    QTest::newRow("empty message") << QString();
}

void TestStatusBall::countdownCentresNumber()
{
    QFETCH(QString, message);
    countdown overlay;
    overlay.numberLabel.setText(QStringLiteral("3"));
    overlay.messageLabel.setText(message);
    overlay.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    QCOMPARE(overlay.size(), QGuiApplication::primaryScreen()->size());
    const QPoint centre = overlay.rect().center();
    const QRect number(overlay.numberLabel.mapTo(&overlay, QPoint()), overlay.numberLabel.size());
    // The number is centred horizontally within 1 px.
    QVERIFY2(qAbs(number.center().x() - centre.x()) <= 1, qPrintable(QString::number(number.center().x())));
    QVERIFY(number.height() >= 90);
    // The pair sits in the middle: the number just above the centre line, the message below it.
    QVERIFY(number.top() < centre.y());
    QVERIFY(number.bottom() > centre.y() - number.height() - 60);
    if (!message.isEmpty()) {
        const QRect text(overlay.messageLabel.mapTo(&overlay, QPoint()), overlay.messageLabel.size());
        QVERIFY(qAbs(text.center().x() - centre.x()) <= 1);
        // The message starts below the number and no more than 60 px under the centre line.
        QVERIFY(text.top() >= number.bottom());
        QVERIFY(text.top() <= centre.y() + 60);
    }
    // Counting is the owner's: the overlay changes nothing by itself.
    QTest::qWait(50);
    QCOMPARE(overlay.numberLabel.text(), QStringLiteral("3"));
}

// QTEST_MAIN creates a full application object, which these widget tests need.
QTEST_MAIN(TestStatusBall)
#include "test_status_ball.moc"
