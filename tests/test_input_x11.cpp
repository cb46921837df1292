// Synthesized input reaches a real window on the X server exactly as sent.
#include "platform/input.h"
#include "platform/x11_input.h"
#include "support/probe_window.h"
#include "support/x11_query.h"

#include <QStyleHints>
#include <QThread>
#include <QtTest>

#include <X11/keysym.h>

using platform::MouseButton;
using testsupport::ProbeEvent;
using testsupport::ProbeWindow;

namespace {

QString typedText(const QList<ProbeEvent> &events)
{
    QString s;
    for (const ProbeEvent &e : events)
        if (e.kind == ProbeEvent::KeyDown)
            s += e.text;
    return s;
}

} // namespace

class TestInputX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void clickArrivesAtPoint_data();
    void clickArrivesAtPoint();
    void rightDoubleClick();
    void wheelBothWays_data();
    void wheelBothWays();
    void sideButtons();
    void keys_data();
    void keys();
    void fromWorkerThread();
    void releaseAllLeavesNothingDown();
    void spareKeyBindingsAreUndone();
    void cursorAndScreen();

private:
    std::unique_ptr<ProbeWindow> m_probe;
};

void TestInputX11::initTestCase()
{
    m_probe = std::make_unique<ProbeWindow>(QRect(0, 0, 1920, 1080));
    QVERIFY(m_probe->showAndWait());
}

void TestInputX11::init()
{
    // A click far from the last one, so no test inherits a pending double click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    m_probe->activateWindow();
    m_probe->setFocus();
    m_probe->clear();
}

void TestInputX11::cleanup()
{
    platform::input().releaseAll();
}

void TestInputX11::clickArrivesAtPoint_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("qtButton");
    QTest::newRow("left") << QPoint(100, 200) << int(MouseButton::Left) << int(Qt::LeftButton);
    QTest::newRow("right") << QPoint(1500, 900) << int(MouseButton::Right) << int(Qt::RightButton);
    QTest::newRow("middle") << QPoint(960, 540) << int(MouseButton::Middle) << int(Qt::MiddleButton);
    QTest::newRow("corner") << QPoint(1919, 1079) << int(MouseButton::Left) << int(Qt::LeftButton);
}

void TestInputX11::clickArrivesAtPoint()
{
    QFETCH(QPoint, point);
    QFETCH(int, button);
    QFETCH(int, qtButton);
    auto &in = platform::input();
    QVERIFY(in.moveTo(point));
    QVERIFY(in.click(MouseButton(button)));
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 1));
    const auto events = m_probe->events();
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[0].kind, ProbeEvent::Press);
    QCOMPARE(events[1].kind, ProbeEvent::Release);
    for (const ProbeEvent &e : events) {
        QCOMPARE(e.globalPos, point);
        QCOMPARE(int(e.button), qtButton);
    }
    QCOMPARE(in.cursorPos(), point);
}

void TestInputX11::rightDoubleClick()
{
    auto &in = platform::input();
    in.moveTo(QPoint(640, 480));
    in.click(MouseButton::Right);
    in.click(MouseButton::Right);
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 2));
    QStringList kinds;
    for (const ProbeEvent &e : m_probe->events()) {
        kinds << testsupport::kindName(e.kind);
        QCOMPARE(e.button, Qt::RightButton);
    }
    QCOMPARE(kinds, QStringList({ "press", "release", "double", "release" }));
}

void TestInputX11::wheelBothWays_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<int>("notches");
    QTest::addColumn<QPoint>("perNotch");
    QTest::newRow("up") << 120 << false << 1 << QPoint(0, 120);
    QTest::newRow("down 3") << -360 << false << 3 << QPoint(0, -120);
    QTest::newRow("right") << 240 << true << 2 << QPoint(-120, 0);
    QTest::newRow("left") << -120 << true << 1 << QPoint(120, 0);
    // Amounts from a file are bounded per event, whatever int they hold.
    QTest::newRow("largest int") << INT_MAX << false << platform::kMaxWheelNotches << QPoint(0, 120);
    QTest::newRow("smallest int") << INT_MIN << true << platform::kMaxWheelNotches << QPoint(120, 0);
    QTest::newRow("half a notch") << -60 << false << 1 << QPoint(0, -120);
}

void TestInputX11::wheelBothWays()
{
    QFETCH(int, delta);
    QFETCH(bool, horizontal);
    QFETCH(int, notches);
    QFETCH(QPoint, perNotch);
    auto &in = platform::input();
    in.moveTo(QPoint(300, 300));
    QVERIFY(in.wheel(delta, horizontal));
    QVERIFY(m_probe->waitForCount(ProbeEvent::Wheel, notches));
    QTest::qWait(50); // no extra notch may follow
    const auto wheels = m_probe->events(ProbeEvent::Wheel);
    QCOMPARE(wheels.size(), notches);
    for (const ProbeEvent &e : wheels) {
        // Qt reports X's button 6 (scroll left) as a positive x angle.
        QCOMPARE(e.angleDelta, perNotch);
        QCOMPARE(e.globalPos, QPoint(300, 300));
    }
}

void TestInputX11::sideButtons()
{
    auto &in = platform::input();
    in.moveTo(QPoint(50, 60));
    in.click(MouseButton::X1);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    in.click(MouseButton::X2);
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 2));
    const auto presses = m_probe->events(ProbeEvent::Press);
    QCOMPARE(presses.size(), 2);
    QCOMPARE(presses[0].button, Qt::BackButton);
    QCOMPARE(presses[1].button, Qt::ForwardButton);
    QCOMPARE(testsupport::serverButtonMask(), 0u);
}

void TestInputX11::keys_data()
{
    QTest::addColumn<QList<int>>("downs"); // pressed in order, released in reverse
    QTest::addColumn<int>("expectKey");
    QTest::addColumn<QString>("expectText");
    QTest::addColumn<int>("expectModifiers");
    QTest::newRow("shift+a") << QList<int> { 0xA0, 'A' } << int(Qt::Key_A) << "A" << int(Qt::ShiftModifier);
    QTest::newRow("a") << QList<int> { 'A' } << int(Qt::Key_A) << "a" << int(Qt::NoModifier);
    QTest::newRow("F5") << QList<int> { 0x74 } << int(Qt::Key_F5) << "" << int(Qt::NoModifier);
    QTest::newRow("F20") << QList<int> { 0x83 } << int(Qt::Key_F20) << "" << int(Qt::NoModifier);
    QTest::newRow("delete") << QList<int> { 0x2E } << int(Qt::Key_Delete) << "\x7f" << int(Qt::NoModifier);
    QTest::newRow("ctrl+v") << QList<int> { 0xA2, 'V' } << int(Qt::Key_V) << "\x16"
                            << int(Qt::ControlModifier);
    QTest::newRow("period") << QList<int> { 0xBE } << int(Qt::Key_Period) << "." << int(Qt::NoModifier);
    QTest::newRow("digit 7") << QList<int> { '7' } << int(Qt::Key_7) << "7" << int(Qt::NoModifier);
    QTest::newRow("numpad *") << QList<int> { 0x6A } << int(Qt::Key_Asterisk) << "*"
                              << int(Qt::KeypadModifier);
    QTest::newRow("alt+left") << QList<int> { 0xA4, 0x25 } << int(Qt::Key_Left) << "" << int(Qt::AltModifier);
}

void TestInputX11::keys()
{
    QFETCH(QList<int>, downs);
    QFETCH(int, expectKey);
    QFETCH(QString, expectText);
    QFETCH(int, expectModifiers);
    auto &in = platform::input();
    for (int vk : downs)
        QVERIFY(in.keyDown(vk));
    for (int i = downs.size() - 1; i >= 0; --i)
        QVERIFY(in.keyUp(downs[i]));
    QVERIFY(m_probe->waitForCount(ProbeEvent::KeyUp, downs.size()));
    const auto presses = m_probe->events(ProbeEvent::KeyDown);
    QCOMPARE(presses.size(), downs.size());
    const ProbeEvent &last = presses.last();
    QCOMPARE(last.key, expectKey);
    QCOMPARE(last.text, expectText);
    QCOMPARE(int(last.modifiers), expectModifiers);
    // The modifiers arrive first and leave last.
    const auto all = m_probe->events();
    QCOMPARE(all.first().kind, ProbeEvent::KeyDown);
    QCOMPARE(all.last().kind, ProbeEvent::KeyUp);
    if (downs.size() > 1)
        QVERIFY(all.last().key != expectKey);
}

void TestInputX11::fromWorkerThread()
{
    QThread *worker = QThread::create([] {
        auto &in = platform::input();
        in.moveTo(QPoint(700, 300));
        in.click(MouseButton::Left);
        in.keyDown(0xA0);
        in.keyTap('B');
        in.keyUp(0xA0);
        in.keyTap('C');
    });
    worker->start();
    QVERIFY(m_probe->waitFor([](const QList<ProbeEvent> &ev) { return typedText(ev) == "Bc"; }));
    QVERIFY(worker->wait(5000));
    delete worker;
    const auto presses = m_probe->events(ProbeEvent::Press);
    QCOMPARE(presses.size(), 1);
    QCOMPARE(presses[0].globalPos, QPoint(700, 300));
}

void TestInputX11::releaseAllLeavesNothingDown()
{
    auto &in = platform::input();
    in.moveTo(QPoint(400, 400));
    in.press(MouseButton::Left);
    in.press(MouseButton::Right);
    in.keyDown(0xA2);
    in.keyDown(0xA0);
    QVERIFY(in.isHeld(MouseButton::Left));
    QVERIFY(in.isKeyHeld(0xA2));
    QVERIFY(QTest::qWaitFor([] { return testsupport::serverButtonMask() == (1u | 4u); }));
    QVERIFY(testsupport::serverKeyDown(0xffe3)); // Control_L

    // A stop from another thread releases what this one pressed.
    QThread *stopper = QThread::create([] { platform::input().releaseAll(); });
    stopper->start();
    QVERIFY(stopper->wait(5000));
    delete stopper;

    QCOMPARE(testsupport::serverButtonMask(), 0u);
    QVERIFY(!testsupport::serverKeyDown(0xffe3));
    QVERIFY(!testsupport::serverKeyDown(0xffe1));
    QVERIFY(!in.isHeld(MouseButton::Left));
    QVERIFY(!in.isKeyHeld(0xA0));
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 2));
}

void TestInputX11::spareKeyBindingsAreUndone()
{
    // F13-F17 have no key in the server's map: each is bound to a spare keycode while in use.
    const int vkF13 = 0x7C, vkF14 = 0x7D, vkF15 = 0x7E;
    const int runA = 0, runB = 0; // two activities
    auto &in = platform::input();
    {
        platform::InputOwnerScope b(&runB);
        QVERIFY(in.keyDown(vkF15));
    }
    {
        platform::InputOwnerScope a(&runA);
        QVERIFY(in.keyTap(vkF13));
    }
    QVERIFY(m_probe->waitFor([](const QList<ProbeEvent> &ev) {
        return std::count_if(
                   ev.cbegin(), ev.cend(), [](const ProbeEvent &e) { return e.kind == ProbeEvent::KeyDown; })
            == 2
            && std::any_of(ev.cbegin(), ev.cend(),
                [](const ProbeEvent &e) { return e.kind == ProbeEvent::KeyUp && e.key == Qt::Key_F13; });
    }));
    QVERIFY(testsupport::serverMapsKeysym(XK_F13));
    QVERIFY(testsupport::serverMapsKeysym(XK_F15));

    // The end of an activity undoes what no held key uses, once it has had time to settle.
    QTest::qWait(platform::X11Input::kBindingSettleMs + 50);
    in.releaseOwned(&runA);
    QVERIFY(!testsupport::serverMapsKeysym(XK_F13));
    QVERIFY(testsupport::serverMapsKeysym(XK_F15)); // still held by the other activity
    QVERIFY(testsupport::serverKeyDown(XK_F15));
    in.releaseOwned(&runB);
    QVERIFY(!testsupport::serverMapsKeysym(XK_F15));

    // The key still works afterwards, although this thread's copy of the map is stale.
    m_probe->clear();
    QVERIFY(in.keyTap(vkF13));
    QVERIFY(m_probe->waitForCount(ProbeEvent::KeyUp, 1));
    QCOMPARE(m_probe->events(ProbeEvent::KeyDown).value(0).key, int(Qt::Key_F13));

    // At exit every binding goes, even one used a moment ago.
    {
        platform::X11Input own;
        QVERIFY(own.keyTap(vkF14));
        QVERIFY(testsupport::serverMapsKeysym(XK_F14));
    }
    QVERIFY(!testsupport::serverMapsKeysym(XK_F14));
}

void TestInputX11::cursorAndScreen()
{
    auto &in = platform::input();
    QCOMPARE(in.screenSize(), QSize(1920, 1080));
    in.moveTo(QPoint(-50, 5000)); // clamped by the server
    QCOMPARE(in.cursorPos(), QPoint(0, 1079));
}

QTEST_MAIN(TestInputX11)
#include "test_input_x11.moc"
