// The floating ball's caption on the real X server's screen: whatever its length, it is drawn
// inside the white pill, between the disc and the pill's round end.
#include "engine/screen_capture.h"
#include "support/recognition_scene.h"
#include "widgets/gui_setup.h"
#include "widgets/status_ball.h"

#include <QtTest>

#include <cmath>

class TestStatusBallX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void captionStaysInThePill_data();
    void captionStaysInThePill();

private:
    std::unique_ptr<testsupport::SceneWindow> m_backdrop;
};

void TestStatusBallX11::initTestCase()
{
    plenvo::installFontSubstitutions();
    plenvo::registerResources();
    // A plain mid-grey desktop: neither the pill's white nor the text's black.
    QImage grey(1920, 1080, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    m_backdrop = std::make_unique<testsupport::SceneWindow>(grey);
    QVERIFY(m_backdrop->showSceneAndWait());
}

void TestStatusBallX11::captionStaysInThePill_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("idle") << QStringLiteral("Tavrin鼠标");
    QTest::newRow("8 characters") << QStringLiteral("录制中(F10)");
    QTest::newRow("10 characters") << QStringLiteral("运行中(Alt+F)");
    QTest::newRow("11 characters") << QStringLiteral("运行中(Alt+F6)");
    QTest::newRow("very long") << QStringLiteral("录制中(Ctrl+Alt+Shift+F12)");
}

void TestStatusBallX11::captionStaysInThePill()
{
    QFETCH(QString, text);
    sphere ball;
    ball.setStatus(sphere::CountUp, text, 0, 1000);
    ball.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ball));
    // Docked (10 ms after showing) and drawn there.
    QTRY_VERIFY(!ball.dockTimer.isActive());
    QImage shot;
    QTRY_VERIFY(
        (shot = MyDefine::grabAllScreens().toImage().copy(ball.geometry())).pixelColor(60, 3) == Qt::white);

    // Text pixels: dark ones inside the pill (the rounded rectangle 105 x 32) and right of the
    // disc (32 px). None may touch the disc or come near the round end, where a longer text is
    // cut off; and some must be there.
    const auto insidePill = [](int x, int y) {
        const double r = 16;
        const double cx = std::clamp(x + 0.5, r, 105 - r), cy = r;
        return std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r - 1;
    };
    int dark = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 32; x < 105; ++x) {
            if (!insidePill(x, y) || qGray(shot.pixel(x, y)) > 110)
                continue;
            ++dark;
            const bool clear = x >= 34 && [&] {
                for (int dx = 1; dx <= 2; ++dx)
                    if (!insidePill(x + dx, y))
                        return false;
                return true;
            }();
            QVERIFY2(clear, qPrintable(QString("text at %1,%2 of the ball").arg(x).arg(y)));
        }
    }
    QVERIFY(dark > 20);
    // The next row's ball docks at the same place: the backdrop must be back first, or that
    // row could read this ball's pill and text.
    const QRect where = ball.geometry();
    ball.hide();
    QTRY_COMPARE(MyDefine::grabAllScreens().toImage().copy(where).pixelColor(60, 3), QColor(128, 128, 128));
}

QTEST_MAIN(TestStatusBallX11)
#include "test_status_ball_x11.moc"
