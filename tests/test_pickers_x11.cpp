// The point, area and colour pickers on the real X server, driven by synthesized input over a
// painted test pattern whose every pixel has its own colour.
#include "engine/screen_capture.h"
#include "platform/input.h"
#include "support/recognition_scene.h"
#include "widgets/area_picker.h"
#include "widgets/colour_picker.h"
#include "widgets/gui_setup.h"
#include "widgets/point_picker.h"

#include <QPainter>
#include <QStyleHints>
#include <QtTest>

using platform::MouseButton;
using testsupport::ProbeEvent;
using testsupport::SceneWindow;

namespace {

const int VK_ESCAPE = 0x1B;
const int VK_LEFT = 0x25;
const int VK_UP = 0x26;
const int VK_RIGHT = 0x27;
const int VK_DOWN = 0x28;

// A colour per pixel: red and green the low bytes of x and y, blue their high bits (all below
// 0x80 on any screen of this size), so a colour names its pixel.
QColor codedColour(int x, int y)
{
    return QColor(x & 0xff, y & 0xff, ((x >> 8) & 0x0f) | (((y >> 8) & 0x07) << 4));
}

const QColor kMarker(255, 0, 255); // blue 255 never occurs in the coded pattern
const QRect kArea(100, 50, 200, 150);

// Every pixel coded, and the marker area painted over them.
QImage codedPattern()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = codedColour(x, y).rgb();
    }
    QPainter p(&image);
    p.fillRect(kArea, kMarker);
    return image;
}

bool showAndActivate(QWidget *w)
{
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        return false;
    w->raise();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

} // namespace

class TestPickersX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pointPickerReportsClickedPoint_data();
    void pointPickerReportsClickedPoint();
    void pointPickerEscReportsNothing();
    void pointPickerReadoutIdleAtOrigin();

    void areaPickerReportsDraggedArea();
    void areaPickerClickWithoutDrag();

    void colourPickerReportsColourAndMovesByArrows();
    void colourPickerInjectsNoClick();
    void colourPickerAtTheEdges_data();
    void colourPickerAtTheEdges();
    void colourPickerFollowsOverItsReadout();

    void coversShowTheDesktop_data();
    void coversShowTheDesktop();

private:
    // Moves the pointer and waits until the pattern (or whatever window is on top) has it.
    void moveTo(QPoint p);

    QImage m_image;
    std::unique_ptr<SceneWindow> m_pattern;
};

void TestPickersX11::initTestCase()
{
    plenvo::installFontSubstitutions();
    plenvo::registerResources();
    // The readouts' "黑体" is set in the substituted font on the X server's platform too.
    QCOMPARE(QFontInfo(QFont(QStringLiteral("黑体"))).family(), QStringLiteral("WenQuanYi Zen Hei"));
    m_image = codedPattern();
    m_pattern = std::make_unique<SceneWindow>(m_image);
    QVERIFY(m_pattern->showSceneAndWait());
    QCOMPARE(MyDefine::grabAllScreens().size(), QSize(1920, 1080));
}

void TestPickersX11::init()
{
    // Far enough in time from the last click that no press turns into a double click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    m_pattern->raise();
    m_pattern->activateWindow();
    m_pattern->clear();
}

void TestPickersX11::cleanup()
{
    platform::input().releaseAll();
}

void TestPickersX11::moveTo(QPoint p)
{
    QVERIFY(platform::input().moveTo(p));
    QTRY_COMPARE(QCursor::pos(), p);
}

void TestPickersX11::pointPickerReportsClickedPoint_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::newRow("inside") << QPoint(613, 427);
    QTest::newRow("top left corner") << QPoint(1, 0);
    QTest::newRow("bottom right corner") << QPoint(1919, 1079);
}

void TestPickersX11::pointPickerReportsClickedPoint()
{
    QFETCH(QPoint, point);
    FullScreen picker;
    QCOMPARE(picker.geometry(), QRect(0, 0, 1920, 1080));
    QCOMPARE(picker.clickCatcher.geometry(), QRect(0, 0, 1920, 1080));
    QVERIFY(picker.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(picker.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QSignalSpy picked(&picker, &FullScreen::posSignals);
    QVERIFY(showAndActivate(&picker));

    moveTo(point);
    QTRY_COMPARE(picker.positionLabel.text(), QStringLiteral("(X:%1,Y:%2)").arg(point.x()).arg(point.y()));
    QCOMPARE(picker.positionLabel.geometry(), QRect(1000, 0, 100, 40));
    QVERIFY(platform::input().press(MouseButton::Left));
    QVERIFY(picked.wait());
    QVERIFY(platform::input().release(MouseButton::Left));
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(0).toPoint(), point);
    QVERIFY(picker.isHidden());
    QVERIFY(!picker.refreshTimer.isActive());
    // The point is the pattern's pixel there.
    QCOMPARE(m_image.pixelColor(picked.at(0).at(0).toPoint()), codedColour(point.x(), point.y()));
}

void TestPickersX11::pointPickerEscReportsNothing()
{
    moveTo(QPoint(800, 600));
    auto picker = std::make_unique<FullScreen>();
    QSignalSpy picked(picker.get(), &FullScreen::posSignals);
    QVERIFY(showAndActivate(picker.get()));
    QVERIFY(platform::input().keyTap(VK_ESCAPE));
    QTRY_VERIFY(picker->isHidden());
    picker.reset();
    QCOMPARE(picked.count(), 0);
}

void TestPickersX11::pointPickerReadoutIdleAtOrigin()
{
    moveTo(QPoint(0, 0));
    FullScreen picker;
    QVERIFY(showAndActivate(&picker));
    QSignalSpy ticks(&picker.refreshTimer, &QTimer::timeout);
    QTRY_VERIFY(ticks.count() >= 2);
    QVERIFY(picker.positionLabel.text().isEmpty());
    moveTo(QPoint(1, 0));
    QTRY_COMPARE(picker.positionLabel.text(), QStringLiteral("(X:1,Y:0)"));
    picker.hide();
}

void TestPickersX11::areaPickerReportsDraggedArea()
{
    screenshot picker(nullptr);
    QCOMPARE(picker.geometry(), QRect(0, 0, 1920, 1080));
    QSignalSpy area(&picker, &screenshot::rectSignalse);
    QVERIFY(showAndActivate(&picker));

    // Drag from the area's bottom-right corner to its top-left one.
    const QPoint from = kArea.topLeft() + QPoint(kArea.width(), kArea.height());
    moveTo(from);
    QTRY_COMPARE(picker.readoutLabel.text(), QStringLiteral("p:(%1,%2)").arg(from.x()).arg(from.y()));
    QCOMPARE(picker.readoutLabel.geometry(), QRect(from.x(), from.y() + 20, 150, 20));
    QVERIFY(platform::input().press(MouseButton::Left));
    QTRY_COMPARE(picker.startPoint, from);
    moveTo(QPoint(250, 150));
    QTRY_COMPARE(picker.selectionLabel.geometry(), QRect(250, 150, 50, 50));
    QCOMPARE(picker.readoutLabel.geometry(), QRect(150, 200, 150, 50));
    moveTo(kArea.topLeft());
    QTRY_COMPARE(picker.selectionLabel.geometry(), kArea);
    QCOMPARE(picker.readoutLabel.text(), QStringLiteral("p:(100,50)\nsize:(200,150)"));
    QVERIFY(platform::input().release(MouseButton::Left));
    QVERIFY(area.wait());
    QCOMPARE(area.count(), 1);
    QCOMPARE(area.at(0).at(0).toRect(), kArea);
    picker.hide();

    // The rectangle is exactly the painted area: all of it marker colour, nothing round it.
    QTRY_VERIFY(MyDefine::pixelColorAt(MyDefine::grabAllScreens(), 99, 49) == m_image.pixelColor(99, 49));
    const QImage shot = MyDefine::grabAllScreens().toImage();
    const QRect got = area.at(0).at(0).toRect();
    for (int y = got.top(); y <= got.bottom(); ++y)
        for (int x = got.left(); x <= got.right(); ++x)
            QVERIFY2(shot.pixelColor(x, y) == kMarker, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    for (const QPoint outside : { got.topLeft() - QPoint(1, 0), got.topLeft() - QPoint(0, 1),
             got.bottomRight() + QPoint(1, 0), got.bottomRight() + QPoint(0, 1) })
        QVERIFY(shot.pixelColor(outside) != kMarker);
}

void TestPickersX11::areaPickerClickWithoutDrag()
{
    screenshot picker(nullptr);
    QSignalSpy area(&picker, &screenshot::rectSignalse);
    QSignalSpy released(&picker, &MyWidget::release);
    QVERIFY(showAndActivate(&picker));
    moveTo(QPoint(700, 500));
    QVERIFY(platform::input().press(MouseButton::Left));
    QTRY_COMPARE(picker.startPoint, QPoint(700, 500));
    QVERIFY(platform::input().release(MouseButton::Left));
    QVERIFY(released.wait());
    QCOMPARE(area.count(), 0);
    QCOMPARE(picker.startPoint, QPoint(-1, -1));

    // A right click is no selection either.
    QVERIFY(platform::input().click(MouseButton::Right));
    QVERIFY(released.wait());
    QCOMPARE(area.count(), 0);
    picker.hide();
}

void TestPickersX11::colourPickerReportsColourAndMovesByArrows()
{
    moveTo(QPoint(500, 500));
    pixel1 picker(nullptr);
    QCOMPARE(picker.picture.size(), QSize(1920, 1080));
    QCOMPARE(picker.geometry(), QRect(0, 0, 1920, 1080));
    QSignalSpy colour(&picker, &pixel1::pointSignalse);
    QVERIFY(showAndActivate(&picker));

    QPoint p(777, 333);
    moveTo(p);
    QTRY_COMPARE(picker.readoutLabel.text(), pixel1::readoutText(p, codedColour(p.x(), p.y())));
    // Below and right of the pointer, magnifier under readout; the readout holds its three lines.
    const QRect readout = picker.readoutLabel.geometry();
    QCOMPARE(readout.topLeft(), p + QPoint(0, 20));
    QVERIFY(readout.width() >= 160);
    QVERIFY2(readout.height() >= picker.readoutLabel.sizeHint().height()
            && readout.width() >= picker.readoutLabel.sizeHint().width(),
        qPrintable(QString("%1x%2 for %3x%4")
                       .arg(readout.width())
                       .arg(readout.height())
                       .arg(picker.readoutLabel.sizeHint().width())
                       .arg(picker.readoutLabel.sizeHint().height())));
    QCOMPARE(picker.magnifierLabel.geometry(), QRect(readout.bottomLeft() + QPoint(0, 1), QSize(160, 160)));
    // Each pixel of the lens is an 8 x 8 block; the cursor's pixel is the block at (80, 80).
    const QImage lens = picker.magnifierLabel.pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(lens.size(), QSize(160, 160));
    QCOMPARE(lens.pixelColor(80, 80), codedColour(p.x(), p.y()));
    QCOMPARE(lens.pixelColor(87, 87), codedColour(p.x(), p.y()));
    QCOMPARE(lens.pixelColor(88, 80), codedColour(p.x() + 1, p.y()));
    QCOMPARE(lens.pixelColor(0, 0), codedColour(p.x() - 10, p.y() - 10));

    // Arrow keys move the real pointer by one pixel; readout follows.
    const QList<QPair<int, QPoint>> steps { { VK_RIGHT, { 1, 0 } }, { VK_DOWN, { 0, 1 } },
        { VK_LEFT, { -1, 0 } }, { VK_UP, { 0, -1 } }, { VK_UP, { 0, -1 } } };
    for (const auto &step : steps) {
        QVERIFY(platform::input().keyTap(step.first));
        p += step.second;
        QTRY_COMPARE(QCursor::pos(), p);
        QTRY_COMPARE(picker.readoutLabel.text(), pixel1::readoutText(p, codedColour(p.x(), p.y())));
    }
    QCOMPARE(p, QPoint(777, 332));

    QVERIFY(platform::input().click(MouseButton::Left));
    QVERIFY(colour.wait());
    QCOMPARE(colour.count(), 1);
    QCOMPARE(colour.at(0).at(0).value<QColor>(), codedColour(777, 332));
    QVERIFY(picker.isVisible()); // the owner hides it

    // A right click picks nothing; Esc hides the picker without a colour.
    QVERIFY(platform::input().click(MouseButton::Right));
    QVERIFY(platform::input().keyTap(VK_ESCAPE));
    QTRY_VERIFY(picker.isHidden());
    QCOMPARE(colour.count(), 1);
}

// Building the picker sends no click to the window under the pointer.
void TestPickersX11::colourPickerInjectsNoClick()
{
    m_pattern->setRecordMoves(true);
    moveTo(QPoint(640, 480));
    {
        pixel1 picker(nullptr);
        QVERIFY(showAndActivate(&picker));
        picker.hide();
    }
    // A move sent after the picker has gone reaches the pattern after anything sent before it.
    m_pattern->clear();
    QVERIFY(platform::input().moveTo(QPoint(641, 481)));
    QVERIFY(m_pattern->waitFor([](const QList<ProbeEvent> &events) {
        for (const ProbeEvent &e : events)
            if (e.kind == ProbeEvent::Move && e.globalPos == QPoint(641, 481))
                return true;
        return false;
    }));
    m_pattern->setRecordMoves(false);
    QCOMPARE(m_pattern->events(ProbeEvent::Press).size(), 0);
    QCOMPARE(m_pattern->events(ProbeEvent::Release).size(), 0);
}

void TestPickersX11::colourPickerAtTheEdges_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::newRow("top left corner") << QPoint(0, 1); // (0, 0) is as black as the padding
    QTest::newRow("near the top left") << QPoint(4, 7);
    QTest::newRow("right edge") << QPoint(1919, 500);
    QTest::newRow("bottom edge") << QPoint(900, 1079);
    QTest::newRow("bottom right corner") << QPoint(1916, 1075);
}

void TestPickersX11::colourPickerAtTheEdges()
{
    QFETCH(QPoint, pos);
    moveTo(QPoint(500, 500));
    pixel1 picker(nullptr);
    QVERIFY(showAndActivate(&picker));
    moveTo(pos);
    QTRY_COMPARE(picker.readoutLabel.text(), pixel1::readoutText(pos, codedColour(pos.x(), pos.y())));

    // Readout and magnifier stay on the screen.
    const QRect screen(0, 0, 1920, 1080);
    QVERIFY(screen.contains(picker.readoutLabel.geometry()));
    QVERIFY(screen.contains(picker.magnifierLabel.geometry()));
    QVERIFY(!picker.readoutLabel.geometry().contains(pos));
    QVERIFY(!picker.magnifierLabel.geometry().contains(pos));

    // The lens keeps the pointer's pixel in its middle block; beyond the screen it is black.
    const QImage lens = picker.magnifierLabel.pixmap(Qt::ReturnByValue).toImage();
    for (const QPoint d : { QPoint(0, 0), QPoint(-10, -10), QPoint(9, 9), QPoint(-10, 9), QPoint(9, -10) }) {
        const QPoint at = pos + d;
        const QColor want = screen.contains(at) ? codedColour(at.x(), at.y()) : QColor(Qt::black);
        QCOMPARE(lens.pixelColor(80 + 8 * d.x(), 80 + 8 * d.y()), want);
        QCOMPARE(lens.pixelColor(87 + 8 * d.x(), 87 + 8 * d.y()), want);
    }

    // On the X server's screen, the magnifier shows the pointer's pixel as one whole 8 x 8 block.
    const QRect magnifier = picker.magnifierLabel.geometry();
    QImage shot;
    // Its blue frame is there once the screen shows it.
    QTRY_VERIFY(
        (shot = MyDefine::grabAllScreens().toImage().copy(magnifier)).pixelColor(magnifier.width() / 2, 0)
        == QColor(0, 0, 255));
    const QRgb cursorPixel = codedColour(pos.x(), pos.y()).rgb();
    int block = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            block += (shot.pixel(x, y) & 0xffffff) == (cursorPixel & 0xffffff);
    QVERIFY2(block >= 40 && block <= 64, qPrintable(QString::number(block))); // the cross-hair covers some
    picker.hide();
}

// Moving onto the readout or the magnifier still moves the picker's readout along.
void TestPickersX11::colourPickerFollowsOverItsReadout()
{
    moveTo(QPoint(500, 500));
    pixel1 picker(nullptr);
    QVERIFY(showAndActivate(&picker));
    QPoint p(600, 300);
    moveTo(p);
    QTRY_COMPARE(picker.readoutLabel.text(), pixel1::readoutText(p, codedColour(p.x(), p.y())));
    for (int i = 0; i < 2; ++i) {
        const QRect target = (i ? picker.magnifierLabel : picker.readoutLabel).geometry();
        p = target.center();
        moveTo(p);
        QTRY_COMPARE(picker.readoutLabel.text(), pixel1::readoutText(p, codedColour(p.x(), p.y())));
    }
    QVERIFY(platform::input().click(MouseButton::Left));
    QSignalSpy colour(&picker, &pixel1::pointSignalse);
    QVERIFY(platform::input().click(MouseButton::Left));
    QVERIFY(colour.wait());
    QCOMPARE(colour.at(0).at(0).value<QColor>(), codedColour(p.x(), p.y()));
    picker.hide();
}

void TestPickersX11::coversShowTheDesktop_data()
{
    QTest::addColumn<bool>("area");
    QTest::newRow("point picker") << false;
    QTest::newRow("area picker") << true;
}

// Without a compositing manager (as on Xvfb) the covers show the desktop through their veil.
void TestPickersX11::coversShowTheDesktop()
{
    QFETCH(bool, area);
    moveTo(QPoint(960, 900));
    std::unique_ptr<QWidget> picker;
    if (area)
        picker = std::make_unique<screenshot>(nullptr);
    else
        picker = std::make_unique<FullScreen>();
    QVERIFY(showAndActivate(picker.get()));
    if (area) { // a selection over the marker area
        QVERIFY(platform::input().moveTo(QPoint(150, 100)));
        QVERIFY(platform::input().press(MouseButton::Left));
        moveTo(QPoint(250, 180));
        QTRY_COMPARE(
            static_cast<screenshot *>(picker.get())->selectionLabel.geometry(), QRect(150, 100, 100, 80));
    }
    // At 30 %: what the screen shows is 70 % of the desktop under it, plus the veil's share.
    const auto veiled = [](QColor desk, QColor veil) {
        return QColor(qRound(0.7 * desk.red() + 0.3 * veil.red()),
            qRound(0.7 * desk.green() + 0.3 * veil.green()), qRound(0.7 * desk.blue() + 0.3 * veil.blue()));
    };
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
            && std::abs(a.blue() - b.blue()) <= 3;
    };
    QImage shot;
    QTRY_VERIFY(
        (shot = MyDefine::grabAllScreens().toImage()).pixelColor(400, 600) != m_image.pixelColor(400, 600));
    if (area) {
        // White veil; the selection darkens it with black at the same opacity, over the marker.
        for (const QPoint p : { QPoint(400, 600), QPoint(1500, 300), QPoint(1900, 1000), QPoint(20, 20) })
            QVERIFY2(near(shot.pixelColor(p), veiled(m_image.pixelColor(p), Qt::white)),
                qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
        QTRY_VERIFY2(near(MyDefine::grabAllScreens().toImage().pixelColor(200, 140),
                         veiled(veiled(kMarker, Qt::white), Qt::black)),
            qPrintable(MyDefine::grabAllScreens().toImage().pixelColor(200, 140).name()));
        QVERIFY(platform::input().release(MouseButton::Left));
    } else {
        // The cover is a plain button face, the same along a row: two places of a row differ
        // by 70 % of what differs on the desktop under them.
        for (const int y : { 300, 600, 1000 }) {
            const QColor a = shot.pixelColor(300, y), b = shot.pixelColor(1700, y);
            const QColor da = m_image.pixelColor(300, y), db = m_image.pixelColor(1700, y);
            QVERIFY2(std::abs((a.red() - b.red()) - 0.7 * (da.red() - db.red())) <= 3
                    && std::abs((a.blue() - b.blue()) - 0.7 * (da.blue() - db.blue())) <= 3,
                qPrintable(QString("row %1: %2 vs %3").arg(y).arg(a.name()).arg(b.name())));
        }
    }
    picker->hide();
}

QTEST_MAIN(TestPickersX11)
#include "test_pickers_x11.moc"
