// Key steps reach real windows as the keys they name under every keyboard layout, also on the
// first press after the layout changed while Plenvo runs. The windows decode each press with
// their own copy of the keyboard map, as every program does. Runs on an X server of its own
// (desktop_session): it changes that server's layout with setxkbmap.
#include "engine/input_steps.h"
#include "platform/input.h"
#include "platform/x11_input.h"
#include "support/keyboard_layout.h"
#include "support/macro_harness.h"
#include "support/probe_window.h"
#include "support/x11_client.h"

#include <QtTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using testsupport::MacroProbe;
using testsupport::ProbeEvent;
using testsupport::ProbeWindow;

namespace {

bool setLayout(const QString &layout)
{
    return testsupport::setKeyboardLayout(layout);
}

QString keysymName(unsigned long keysym)
{
    const char *name = XKeysymToString(keysym);
    return name ? QString::fromLatin1(name) : QStringLiteral("0x%1").arg(keysym, 0, 16);
}

// Runs one key step (click) on a macro runner thread, as a macro run does.
bool runKeyStep(int key, const QList<int> &modifiers)
{
    KeysetClideData r;
    r.key = key;
    r.action = 0;
    r.modifiers = modifiers;
    MacroProbe probe({ makeActionNode(r) }, 0);
    probe.start();
    if (!probe.waitForEnd())
        return false;
    probe.stopAndWait();
    return probe.endCodes() == QList<int> { 0 };
}

// The keysym on a keycode as the server holds it now (a fresh connection has no stale copy).
unsigned long serverKeysymAt(unsigned keycode)
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return NoSymbol;
    int perCode = 0;
    KeySym *syms = XGetKeyboardMapping(dpy, KeyCode(keycode), 1, &perCode);
    const unsigned long sym = syms && perCode > 0 ? syms[0] : NoSymbol;
    if (syms)
        XFree(syms);
    XCloseDisplay(dpy);
    return sym;
}

unsigned serverKeycodeOf(unsigned long keysym)
{
    return testsupport::keycodeOf(keysym);
}

} // namespace

class TestKeyLayoutsX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void keyStepsAcrossLayouts_data();
    void keyStepsAcrossLayouts();
    void keyStepToAnotherProgram();
    void undoingABindingKeepsTheLayoutsKey();

private:
    std::unique_ptr<ProbeWindow> m_probe;
};

void TestKeyLayoutsX11::initTestCase()
{
    QVERIFY2(setLayout("us"), "setxkbmap failed (scripts/setup installs it)");
    m_probe = std::make_unique<ProbeWindow>(QRect(0, 0, 1920, 1080));
    QVERIFY(m_probe->showAndWait());
}

void TestKeyLayoutsX11::cleanupTestCase()
{
    setLayout("us");
}

void TestKeyLayoutsX11::init()
{
    m_probe->activateWindow();
    m_probe->setFocus();
    m_probe->clear();
}

void TestKeyLayoutsX11::cleanup()
{
    platform::input().releaseAll();
}

void TestKeyLayoutsX11::keyStepsAcrossLayouts_data()
{
    QTest::addColumn<QStringList>("layouts"); // set one after another while the program runs
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<int>>("modifiers");
    QTest::addColumn<quint32>("keysym");
    QTest::addColumn<int>("qtModifiers");
    const QStringList changing { "us", "ru", "de", "ru", "fr", "ru", "us", "ru" };
    const QList<int> ctrl { Qt::Key_Control };
    // Letters the layout lacks: a key of their own, bound while in use.
    QTest::newRow("ctrl+a") << changing << int(Qt::Key_A) << ctrl << quint32(XK_a)
                            << int(Qt::ControlModifier);
    QTest::newRow("ctrl+z") << changing << int(Qt::Key_Z) << ctrl << quint32(XK_z)
                            << int(Qt::ControlModifier);
    QTest::newRow("shift+a") << QStringList { "ru", "us", "ru" } << int(Qt::Key_A)
                             << QList<int> { Qt::Key_Shift } << quint32(XK_A) << int(Qt::ShiftModifier);
    // No layout of the test server has F13: every layout change takes its binding away.
    QTest::newRow("F13") << QStringList { "us", "ru", "us" } << int(Qt::Key_F13) << QList<int>()
                         << quint32(XK_F13) << int(Qt::NoModifier);
    // Digits are the keys of the digit row, whatever they type there.
    QTest::newRow("1 under fr") << QStringList { "fr" } << int(Qt::Key_1) << QList<int>()
                                << quint32(XK_ampersand) << int(Qt::NoModifier);
    QTest::newRow("7 under ru") << QStringList { "ru" } << int(Qt::Key_7) << QList<int>() << quint32(XK_7)
                                << int(Qt::NoModifier);
}

void TestKeyLayoutsX11::keyStepsAcrossLayouts()
{
    QFETCH(QStringList, layouts);
    QFETCH(int, key);
    QFETCH(QList<int>, modifiers);
    QFETCH(quint32, keysym);
    QFETCH(int, qtModifiers);
    constexpr int kPresses = 20;
    QStringList wrong; // per layout: how many presses arrived otherwise, and the first of them
    for (const QString &layout : layouts) {
        QVERIFY(setLayout(layout));
        int misses = 0;
        QString first;
        for (int i = 0; i < kPresses; ++i) {
            m_probe->clear();
            QVERIFY(runKeyStep(key, modifiers));
            if (!m_probe->waitForCount(ProbeEvent::KeyUp, 1 + modifiers.size())) {
                misses = kPresses - i;
                first = first.isEmpty() ? QStringLiteral("press %1: nothing arrived").arg(i + 1) : first;
                break;
            }
            const QList<ProbeEvent> downs = m_probe->events(ProbeEvent::KeyDown);
            const ProbeEvent pressed = downs.value(modifiers.size());
            if (downs.size() == 1 + modifiers.size() && pressed.keysym == keysym
                && int(pressed.modifiers) == qtModifiers)
                continue;
            ++misses;
            if (first.isEmpty())
                first = QStringLiteral("press %1: %2 with modifiers 0x%3")
                            .arg(i + 1)
                            .arg(keysymName(pressed.keysym))
                            .arg(int(pressed.modifiers), 0, 16);
        }
        if (misses)
            wrong << QStringLiteral("%1: %2 of %3 wrong, first %4")
                         .arg(layout)
                         .arg(misses)
                         .arg(kPresses)
                         .arg(first);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
}

void TestKeyLayoutsX11::keyStepToAnotherProgram()
{
    // A plain Xlib client, which keeps its copy of the map up to date from the server's events.
    QVERIFY(setLayout("us"));
    testsupport::OtherXClient other;
    QVERIFY(other.isOpen());
    QVERIFY(other.showFocusedWindow());
    int presses = 0;
    QStringList wrong;
    for (const QString &layout : QStringList { "ru", "de", "ru" }) {
        QVERIFY(setLayout(layout));
        int misses = 0;
        QString first;
        for (int i = 0; i < 20; ++i) {
            QVERIFY(runKeyStep(Qt::Key_A, { Qt::Key_Control }));
            presses += 2; // Control, then the key
            const QList<unsigned long> got = other.keyPresses(presses, 20000);
            QCOMPARE(got.size(), presses);
            if (got.last() == XK_a)
                continue;
            ++misses;
            first = first.isEmpty() ? QStringLiteral("press %1: %2").arg(i + 1).arg(keysymName(got.last()))
                                    : first;
        }
        if (misses)
            wrong << QStringLiteral("%1: %2 of 20 wrong, first %3").arg(layout).arg(misses).arg(first);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
}

void TestKeyLayoutsX11::undoingABindingKeepsTheLayoutsKey()
{
    QVERIFY(setLayout("us"));
    const int vkF13 = 0x7C;
    const int run = 0;
    auto &in = platform::input();
    {
        platform::InputOwnerScope scope(&run);
        QVERIFY(in.keyTap(vkF13));
    }
    QVERIFY(m_probe->waitForCount(ProbeEvent::KeyUp, 1));
    m_probe->clear();
    const unsigned code = serverKeycodeOf(XK_F13);
    QVERIFY(code != 0);

    // A layout change puts a key of its own on that keycode while the binding is idle.
    Display *dpy = XOpenDisplay(nullptr);
    QVERIFY(dpy);
    KeySym layoutsKey[1] = { XK_F30 };
    XChangeKeyboardMapping(dpy, int(code), 1, layoutsKey, 1);
    XSync(dpy, False);
    XCloseDisplay(dpy);

    QTest::qWait(platform::X11Input::kBindingSettleMs + 50);
    in.releaseOwned(&run);
    QCOMPARE(keysymName(serverKeysymAt(code)), keysymName(XK_F30));

    // The key is bound afresh for the next press, elsewhere.
    QVERIFY(in.keyTap(vkF13));
    QVERIFY(m_probe->waitForCount(ProbeEvent::KeyUp, 1));
    QCOMPARE(keysymName(m_probe->events(ProbeEvent::KeyDown).value(0).keysym), keysymName(XK_F13));
    QCOMPARE(keysymName(serverKeysymAt(code)), keysymName(XK_F30));
    QVERIFY(setLayout("us")); // takes the stand-in key away again
}

QTEST_MAIN(TestKeyLayoutsX11)
#include "test_key_layouts_x11.moc"
