// Global hot keys grabbed on the X server: presses reach the handler, released keys reach other
// programs again, and a combination another program holds is reported, not fatal.
#include "platform/hot_keys.h"
#include "platform/input.h"
#include "platform/x11_hot_keys.h"
#include "support/x11_client.h"

#include <QSignalSpy>
#include <QtTest>

#include <X11/X.h>
#include <X11/keysym.h>

using platform::HotKeys;
using platform::X11HotKeys;

// Registers HotKeys::Result with Qt's meta-type system so that it can be held in a QVariant.
Q_DECLARE_METATYPE(HotKeys::Result)

namespace {

// Virtual-key codes fed to platform::input() for the modifiers and the two lock keys.
constexpr int kVkShift = 0x10, kVkControl = 0x11, kVkAlt = 0x12, kVkCapsLock = 0x14, kVkNumLock = 0x90;

// Presses and releases the keys in order, releasing in reverse (virtual-key codes).
void chord(const QList<int> &vks)
{
    for (int vk : vks)
        platform::input().keyDown(vk);
    for (int i = vks.size() - 1; i >= 0; --i)
        platform::input().keyUp(vks[i]);
}

} // namespace

class TestHotKeysX11 : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void pressReachesHandler_data();
    void pressReachesHandler();
    void locksDoNotMatter_data();
    void locksDoNotMatter();
    void otherModifiersDoNotFire();
    void clearedKeyReachesOtherClient();
    void ungrabbableKeysGrabNothing_data();
    void ungrabbableKeysGrabNothing();
    void firstRegistrationWins();
    void heldByOtherClientIsRefused();
    void autoRepeatFiresAgain();

private:
    // One backend is shared by every test, and cleanup() unregisters each id the tests use so that
    // no grab carries over.
    X11HotKeys m_keys;
};

void TestHotKeysX11::cleanup()
{
    // Releases any key a failed test left down before the grabs are dropped.
    platform::input().releaseAll();
    for (int id : { 1, 2, 3, 249, 3856, 65280 })
        m_keys.unregisterKey(id);
    QTest::qWait(20);
}

void TestHotKeysX11::pressReachesHandler_data()
{
    // Each row registers modifiers and qtKey under id 3856 and types vks, which are virtual-key
    // codes with letters and digits as their ASCII capitals. Exactly one activation with that id
    // must follow.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<QList<int>>("vks");
    QTest::newRow("F10") << 0 << int(Qt::Key_F10) << QList<int> { 0x79 };
    QTest::newRow("Ctrl+R") << int(Qt::ControlModifier) << int(Qt::Key_R) << QList<int> { kVkControl, 'R' };
    QTest::newRow("Backspace") << 0 << int(Qt::Key_Backspace) << QList<int> { 0x08 };
    QTest::newRow("period") << 0 << int(Qt::Key_Period) << QList<int> { 0xBE };
    QTest::newRow("Alt+5") << int(Qt::AltModifier) << int(Qt::Key_5) << QList<int> { kVkAlt, '5' };
    // Key_Exclam is stored together with Shift, and typing Shift then 1 fires it.
    QTest::newRow("Shift+1 is !") << int(Qt::ShiftModifier) << int(Qt::Key_Exclam)
                                  << QList<int> { kVkShift, '1' };
    QTest::newRow("Ctrl+Shift+Delete") << int(Qt::ControlModifier | Qt::ShiftModifier) << int(Qt::Key_Delete)
                                       << QList<int> { kVkControl, kVkShift, 0x2E };
    QTest::newRow("Return") << 0 << int(Qt::Key_Return) << QList<int> { 0x0D };
}

void TestHotKeysX11::pressReachesHandler()
{
    QFETCH(int, modifiers);
    QFETCH(int, qtKey);
    QFETCH(QList<int>, vks);
    QCOMPARE(m_keys.registerKey(3856, Qt::KeyboardModifiers(modifiers), qtKey), HotKeys::Result::Ok);
    QSignalSpy spy(&m_keys, &HotKeys::activated);
    chord(vks);
    QVERIFY(spy.wait(10000));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 3856);
}

void TestHotKeysX11::locksDoNotMatter_data()
{
    QTest::addColumn<QList<int>>("locks");
    QTest::newRow("CapsLock") << QList<int> { kVkCapsLock };
    QTest::newRow("NumLock") << QList<int> { kVkNumLock };
    QTest::newRow("both") << QList<int> { kVkCapsLock, kVkNumLock };
}

// The lock keys are toggled on before F9 and off again before any check, so a failure does not
// leave CapsLock or NumLock on for later tests.
void TestHotKeysX11::locksDoNotMatter()
{
    QFETCH(QList<int>, locks);
    QCOMPARE(m_keys.registerKey(249, Qt::NoModifier, Qt::Key_F9), HotKeys::Result::Ok);
    for (int vk : locks)
        chord({ vk }); // turn the lock on
    QSignalSpy spy(&m_keys, &HotKeys::activated);
    chord({ 0x78 });
    const bool fired = spy.wait(10000);
    for (int vk : locks)
        chord({ vk }); // and off again
    QVERIFY(fired);
    QCOMPARE(spy.at(0).at(0).toInt(), 249);
}

// Plain F9 and Ctrl+F9 are grabbed under different ids. Ctrl+F9 must fire only id 1, and the extra
// 100 ms gives a wrong second activation time to arrive.
void TestHotKeysX11::otherModifiersDoNotFire()
{
    QCOMPARE(m_keys.registerKey(249, Qt::NoModifier, Qt::Key_F9), HotKeys::Result::Ok);
    QCOMPARE(m_keys.registerKey(1, Qt::ControlModifier, Qt::Key_F9), HotKeys::Result::Ok);
    QSignalSpy spy(&m_keys, &HotKeys::activated);
    chord({ kVkControl, 0x78 });
    QVERIFY(spy.wait(10000));
    QTest::qWait(100);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
}

// Another client with a focused window sees the key only when no grab holds it. It sees nothing
// within 200 ms while the key is registered, then F10 once after unregisterKey, and the handler
// gets no second activation.
void TestHotKeysX11::clearedKeyReachesOtherClient()
{
    testsupport::OtherXClient other;
    QVERIFY(other.showFocusedWindow());
    QCOMPARE(m_keys.registerKey(3856, Qt::NoModifier, Qt::Key_F10), HotKeys::Result::Ok);
    QSignalSpy spy(&m_keys, &HotKeys::activated);

    chord({ 0x79 });
    QVERIFY(spy.wait(10000));
    QVERIFY(other.keyPresses(1, 200).isEmpty()); // the grab took it

    m_keys.unregisterKey(3856);
    chord({ 0x79 });
    QCOMPARE(other.keyPresses(1, 10000), QList<unsigned long> { XK_F10 });
    QTest::qWait(50);
    QCOMPARE(spy.size(), 1);
}

void TestHotKeysX11::ungrabbableKeysGrabNothing_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::newRow("cleared slot") << 0;
    QTest::newRow("Insert") << int(Qt::Key_Insert);
    QTest::newRow("no keycode on this keyboard") << 0x416; // Cyrillic Zhe
}

void TestHotKeysX11::ungrabbableKeysGrabNothing()
{
    QFETCH(int, qtKey);
    testsupport::OtherXClient other;
    QVERIFY(other.showFocusedWindow());
    // Each of these keys is refused with NoKey.
    QCOMPARE(m_keys.registerKey(2, Qt::NoModifier, qtKey), HotKeys::Result::NoKey);
    // Keycode 0 would have taken the whole keyboard: every key still reaches the other client.
    chord({ 'A' });
    chord({ 0x2D });
    // The 'A' key and Insert (0x2D) both arrive, in that order, at the other client.
    QCOMPARE(other.keyPresses(2, 10000), (QList<unsigned long> { XK_a, XK_Insert }));
}

// A second id asking for the same combination gets Duplicate, and only id 1 fires, once per press.
void TestHotKeysX11::firstRegistrationWins()
{
    QCOMPARE(m_keys.registerKey(1, Qt::NoModifier, Qt::Key_F7), HotKeys::Result::Ok);
    QCOMPARE(m_keys.registerKey(2, Qt::NoModifier, Qt::Key_F7), HotKeys::Result::Duplicate);
    QSignalSpy spy(&m_keys, &HotKeys::activated);
    chord({ 0x76 });
    QVERIFY(spy.wait(10000));
    QTest::qWait(50);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    // The duplicate grabbed nothing of its own: clearing it leaves the first one working.
    m_keys.unregisterKey(2);
    chord({ 0x76 });
    QVERIFY(spy.wait(10000));
    QCOMPARE(spy.at(1).at(0).toInt(), 1);
}

void TestHotKeysX11::heldByOtherClientIsRefused()
{
    testsupport::OtherXClient other;
    // The other client grabs Alt+F8 first, so asking for the same combination returns Refused.
    QVERIFY(other.grabKey(Mod1Mask, XK_F8));
    QCOMPARE(m_keys.registerKey(1, Qt::AltModifier, Qt::Key_F8), HotKeys::Result::Refused);
    // We are still here and still working; the other program keeps its key.
    QCOMPARE(m_keys.registerKey(2, Qt::NoModifier, Qt::Key_F8), HotKeys::Result::Ok);
    QSignalSpy spy(&m_keys, &HotKeys::activated);
    chord({ kVkAlt, 0x77 });
    // Alt+F8 goes to the other client and plain F8 goes to id 2, so exactly one activation
    // arrives.
    chord({ 0x77 });
    QVERIFY(spy.wait(10000));
    QTest::qWait(100);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
}

// Ctrl, Shift and Delete are held down without release, so the server's auto-repeat produces press
// after press. At least five activations must arrive, each with the registered id, before
// releaseAll lets go.
void TestHotKeysX11::autoRepeatFiresAgain()
{
    QCOMPARE(m_keys.registerKey(65280, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Delete),
        HotKeys::Result::Ok);
    QSignalSpy spy(&m_keys, &HotKeys::activated);
    platform::input().keyDown(kVkControl);
    platform::input().keyDown(kVkShift);
    platform::input().keyDown(0x2E);
    QTRY_VERIFY_WITH_TIMEOUT(spy.size() >= 5, 10000);
    platform::input().releaseAll();
    for (const QList<QVariant> &call : qAsConst(spy))
        QCOMPARE(call.at(0).toInt(), 65280);
}

QTEST_MAIN(TestHotKeysX11)
#include "test_hot_keys_x11.moc"
