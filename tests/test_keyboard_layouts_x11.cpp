// Hot keys under keyboard layouts other than US: each fires on the key that the layout in force
// types it with, whether it was registered under that layout or before the layout changed.
// Changes the X server's layout, so it runs on a server of its own (desktop_session).
#include "platform/hot_keys.h"
#include "platform/x11_hot_keys.h"
#include "support/keyboard_layout.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <X11/keysym.h>

using platform::HotKeys;
using platform::X11HotKeys;
using testsupport::keycodeOf;
using testsupport::setKeyboardLayout;

namespace {

// The server announces a new layout to us a moment after setxkbmap returns, and a press before
// we have grabbed the key again goes to the focused window: press until it fires.
bool fires(X11HotKeys &keys, int id, unsigned long modifierKeysym, unsigned long keysym)
{
    QSignalSpy spy(&keys, &HotKeys::activated);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 15000) {
        testsupport::pressKeysym(modifierKeysym, keysym);
        if (spy.wait(300))
            return spy.first().first().toInt() == id;
    }
    return false;
}

unsigned long modifierKeysym(int modifiers)
{
    if (modifiers & Qt::ControlModifier)
        return XK_Control_L;
    if (modifiers & Qt::AltModifier)
        return XK_Alt_L;
    return 0;
}

} // namespace

class TestKeyboardLayoutsX11 : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void firesUnderLayout_data();
    void firesUnderLayout();
};

void TestKeyboardLayoutsX11::cleanup()
{
    QVERIFY(setKeyboardLayout(QStringLiteral("us")));
}

void TestKeyboardLayoutsX11::firesUnderLayout_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<uint>("keysym"); // what the key types under the layout
    QTest::addColumn<bool>("keyMoves"); // another key than under us types it
    QTest::addColumn<bool>("onUs"); // us has the key: registered there first

    const int ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    QTest::newRow("us: Ctrl+Y") << "us" << ctrl << int(Qt::Key_Y) << uint(XK_y) << false << true;
    QTest::newRow("de: Ctrl+Y") << "de" << ctrl << int(Qt::Key_Y) << uint(XK_y) << true << true;
    QTest::newRow("de: Ctrl+Z") << "de" << ctrl << int(Qt::Key_Z) << uint(XK_z) << true << true;
    QTest::newRow("fr: Ctrl+A") << "fr" << ctrl << int(Qt::Key_A) << uint(XK_a) << true << true;
    QTest::newRow("fr: Alt+M") << "fr" << alt << int(Qt::Key_M) << uint(XK_m) << true << true;
    QTest::newRow("fr: Ctrl+2 (shifted)") << "fr" << ctrl << int(Qt::Key_2) << uint(XK_2) << false << true;
    QTest::newRow("ru: Ctrl+.") << "ru" << ctrl << int(Qt::Key_Period) << uint(XK_period) << true << true;
    QTest::newRow("ru: Ctrl+F9") << "ru" << ctrl << int(Qt::Key_F9) << uint(XK_F9) << false << true;
    QTest::newRow("ru: Ctrl+Ф") << "ru" << ctrl << 0x424 << uint(XK_Cyrillic_ef) << true << false;
    QTest::newRow("us,ru: Ctrl+Ф") << "us,ru" << ctrl << 0x424 << uint(XK_Cyrillic_ef) << true << false;
}

void TestKeyboardLayoutsX11::firesUnderLayout()
{
    QFETCH(QString, layout);
    QFETCH(int, modifiers);
    QFETCH(int, qtKey);
    QFETCH(uint, keysym);
    QFETCH(bool, keyMoves);
    QFETCH(bool, onUs);
    const auto mods = Qt::KeyboardModifiers(modifiers);
    const unsigned long modifierKey = modifierKeysym(modifiers);
    const unsigned usKeycode = keycodeOf(keysym);

    X11HotKeys keys;
    if (onUs) {
        QCOMPARE(keys.registerKey(1, mods, qtKey), HotKeys::Result::Ok);
        QVERIFY(fires(keys, 1, modifierKey, keysym));
    }
    QVERIFY(setKeyboardLayout(layout));
    QVERIFY(keycodeOf(keysym) != 0);
    QCOMPARE(keycodeOf(keysym) != usKeycode, keyMoves);
    if (onUs) {
        QVERIFY2(fires(keys, 1, modifierKey, keysym), "registered before the layout changed");
        keys.unregisterKey(1);
    }

    QCOMPARE(keys.registerKey(2, mods, qtKey), HotKeys::Result::Ok);
    QVERIFY2(fires(keys, 2, modifierKey, keysym), "registered under the layout");
}

QTEST_MAIN(TestKeyboardLayoutsX11)
#include "test_keyboard_layouts_x11.moc"
