// What each global hot key does, by busy lock and macro run; the debounce and the
// hold-to-exit count; which combinations the hot-key widget registers.
#include "app/hot_key_dispatcher.h"
#include "app/hot_key_widget.h"
#include "engine/setup_record.h"
#include "engine/shell_state.h"
#include "platform/fake_hot_keys.h"

#include <QtTest>

#include <cstring>

namespace {

// The main window and its pages, reduced to a log of what they were asked to do.
class FakePages : public HotKeyTargets
{
public:
    // Returned by hotKeysEnabled(). While it is false, the dispatcher acts on no key and counts no
    // press toward hold-to-exit, as nothingBeforeTheDisclaimer shows.
    bool enabled = true;
    // The busy lock that currentOperation() reports. The routing rows use 0 for idle, and 9, 10,
    // 11 and 12 for the activities their row names give.
    int operation = OperationIdle;
    // Reported by macroRunning(). While it is true, the clicker, record and playback keys are
    // dropped whatever the lock holds, but force stop, create and run still act.
    bool macro = false;
    // Each routed action appends its name, so a test compares the whole sequence joined with
    // commas. An empty string means nothing was routed.
    QStringList calls;

    bool hotKeysEnabled() const override { return enabled; }
    int currentOperation() const override { return operation; }
    bool macroRunning() const override { return macro; }
    void hideMineMenu() override { } // every accepted key; not part of the routing
    void forceStop() override { calls << "forceStop"; }
    void exitProgram() override { calls << "exit"; }
    void createMacro() override { calls << "createMacro"; }
    void runMacro() override { calls << "runMacro"; }
    void toggleClicking() override { calls << "toggleClicking"; }
    void toggleRecording() override { calls << "toggleRecording"; }
    void togglePlayback() override { calls << "togglePlayback"; }
    void finishScheduledRun() override { calls << "finishScheduledRun"; }
};

// One simulated hot-key arrival: key is the dispatcher id and at is the millisecond timestamp
// passed to onKey.
struct Press
{
    int key;
    qint64 at;
};

} // namespace

// Lets QList<Press> serve as a typed QTest data column, whose values are held in QVariant.
Q_DECLARE_METATYPE(QList<Press>)

class TestHotKeyDispatch : public QObject
{
    Q_OBJECT

private slots:
    void routing_data();
    void routing();
    void timing_data();
    void timing();
    void holdToExit_data();
    void holdToExit();
    void lettingGoStartsAgain();
    void nothingBeforeTheDisclaimer();
    void registration_data();
    void registration();
    void forceStopRegisteredAtOnce();
};

// Each row sends one key at one lock and macro state, and expected names the single FakePages call
// it must produce. Force stop always acts. Clicker, record and playback reach their page whenever
// no macro runs, except that playback during a scheduled run finishes that run. Create and run act
// only at lock 0, with or without a macro.
void TestHotKeyDispatch::routing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("macroRunning");
    QTest::addColumn<QString>("expected");

    QTest::newRow("force stop idle") << int(HotKeyForceStop) << 0 << false << "forceStop";
    QTest::newRow("force stop while clicking") << int(HotKeyForceStop) << 9 << false << "forceStop";
    QTest::newRow("force stop during a macro") << int(HotKeyForceStop) << 0 << true << "forceStop";
    QTest::newRow("force stop during a scheduled run") << int(HotKeyForceStop) << 12 << false << "forceStop";

    QTest::newRow("clicker idle") << int(HotKeyClicker) << 0 << false << "toggleClicking";
    QTest::newRow("clicker while clicking") << int(HotKeyClicker) << 9 << false << "toggleClicking";
    // The page refuses by itself while another activity holds the lock.
    QTest::newRow("clicker while recording goes to the page")
        << int(HotKeyClicker) << 10 << false << "toggleClicking";
    // The macro flag alone is enough to drop the clicker key, at lock 0 just as at lock 9.
    QTest::newRow("clicker during a macro, lock 0") << int(HotKeyClicker) << 0 << true << "";
    QTest::newRow("clicker during a macro, lock 9") << int(HotKeyClicker) << 9 << true << "";

    QTest::newRow("record idle") << int(HotKeyRecord) << 0 << false << "toggleRecording";
    QTest::newRow("record while recording") << int(HotKeyRecord) << 10 << false << "toggleRecording";
    QTest::newRow("record during a macro") << int(HotKeyRecord) << 0 << true << "";

    QTest::newRow("playback idle") << int(HotKeyPlayback) << 0 << false << "togglePlayback";
    QTest::newRow("playback while playing") << int(HotKeyPlayback) << 11 << false << "togglePlayback";
    QTest::newRow("playback during a scheduled run")
        << int(HotKeyPlayback) << 12 << false << "finishScheduledRun";
    // The macro flag wins over the scheduled-run case, so nothing is called.
    QTest::newRow("playback during a scheduled run and a macro") << int(HotKeyPlayback) << 12 << true << "";

    QTest::newRow("create idle") << int(HotKeyCreateMacro) << 0 << false << "createMacro";
    // Create depends on the lock only: a macro at lock 0 still gets createMacro, while any other
    // lock value refuses it.
    QTest::newRow("create during a macro, lock 0") << int(HotKeyCreateMacro) << 0 << true << "createMacro";
    QTest::newRow("create while clicking") << int(HotKeyCreateMacro) << 9 << false << "";
    QTest::newRow("create during a scheduled run") << int(HotKeyCreateMacro) << 12 << false << "";

    QTest::newRow("run idle") << int(HotKeyRunMacro) << 0 << false << "runMacro";
    QTest::newRow("run during a macro stops it") << int(HotKeyRunMacro) << 0 << true << "runMacro";
    QTest::newRow("run while recording") << int(HotKeyRunMacro) << 10 << false << "";
    QTest::newRow("run while playing") << int(HotKeyRunMacro) << 11 << false << "";

    // An id the dispatcher does not know produces no call and no failure.
    QTest::newRow("unknown id") << 1234 << 0 << false << "";
}

// The dispatcher is built with 0 and the key arrives at 1000. That is 1000 ms later, so the 200 ms
// debounce never hides a row's call.
void TestHotKeyDispatch::routing()
{
    QFETCH(int, key);
    QFETCH(int, operation);
    QFETCH(bool, macroRunning);
    QFETCH(QString, expected);
    FakePages pages;
    pages.operation = operation;
    pages.macro = macroRunning;
    HotKeyDispatcher dispatcher(&pages, 0);
    dispatcher.onKey(key, 1000);
    QCOMPARE(pages.calls.join(','), expected);
}

// The debounce runs from the last accepted press across all keys, and a press acts only once at
// least 200 ms have passed. So 1000 then 1150 drops the second press (150 < 200), while 1000 then
// 1200 keeps both.
void TestHotKeyDispatch::timing_data()
{
    QTest::addColumn<QList<Press>>("presses");
    QTest::addColumn<QString>("expected");
    const int c = HotKeyClicker;
    QTest::newRow("150 ms apart: second ignored")
        << QList<Press> { { c, 1000 }, { c, 1150 } } << "toggleClicking";
    QTest::newRow("250 ms apart: both act")
        << QList<Press> { { c, 1000 }, { c, 1250 } } << "toggleClicking,toggleClicking";
    QTest::newRow("exactly 200 ms apart: both act")
        << QList<Press> { { c, 1000 }, { c, 1200 } } << "toggleClicking,toggleClicking";
    // The press at 1150 is dropped and does not become the reference. 1210 is 210 ms after the
    // accepted 1000, so it acts.
    QTest::newRow("an ignored key does not restart the wait")
        << QList<Press> { { c, 1000 }, { c, 1150 }, { c, 1210 } } << "toggleClicking,toggleClicking";
    QTest::newRow("debounce spans different keys")
        << QList<Press> { { c, 1000 }, { HotKeyRecord, 1100 } } << "toggleClicking";
    // The 0 given to the constructor counts as the time of the last accepted press, so a key at
    // 150 ms is dropped.
    QTest::newRow("within 200 ms of the start") << QList<Press> { { c, 150 } } << "";
    // Force stops at 1000 and 1400 act; the one at 1150 is dropped.
    QTest::newRow("force stop is debounced too")
        << QList<Press> { { HotKeyForceStop, 1000 }, { HotKeyForceStop, 1150 }, { HotKeyForceStop, 1400 } }
        << "forceStop,forceStop";
}

void TestHotKeyDispatch::timing()
{
    QFETCH(QList<Press>, presses);
    QFETCH(QString, expected);
    FakePages pages;
    HotKeyDispatcher dispatcher(&pages, 0);
    for (const Press &p : presses)
        dispatcher.onKey(p.key, p.at);
    QCOMPARE(pages.calls.join(','), expected);
}

// A repeat counts toward exiting only when it comes less than 100 ms after the previous press, and
// 101 such repeats in a row end the program. With gap 40 the first press is at 1000 and repeat 100
// at 5000. Force stops act at 1000, 1200, …, 5000, which makes 21. Repeat 101 at 5040 calls exit,
// even though it is only 40 ms after the last force stop.
void TestHotKeyDispatch::holdToExit_data()
{
    // A held Ctrl+Shift+Delete: a first press, then auto-repeats `gap` ms apart.
    QTest::addColumn<int>("repeats");
    QTest::addColumn<int>("gap");
    QTest::addColumn<bool>("exits");
    QTest::addColumn<int>("forceStops");
    // Every 40 ms, as the X server repeats a held key.
    QTest::newRow("100 repeats stay") << 100 << 40 << false << 21;
    QTest::newRow("the 101st repeat ends the program") << 101 << 40 << true << 21;
    // With gap 99 a force stop acts every third press (1000, 1297, 1594, … up to repeat 99), which
    // makes 34, and repeat 101 still exits.
    QTest::newRow("repeats 99 ms apart count") << 101 << 99 << true << 34;
    // At gap 100 every second press is 200 ms after the last accepted one. So 151 force stops act
    // over presses 0 to 300, and no repeat counts.
    QTest::newRow("repeats 100 ms apart never count") << 300 << 100 << false << 151;
}

// Sends the first press at 1000, then `repeats` more presses, each `gap` ms after the one before,
// all as HotKeyForceStop.
void TestHotKeyDispatch::holdToExit()
{
    QFETCH(int, repeats);
    QFETCH(int, gap);
    QFETCH(bool, exits);
    QFETCH(int, forceStops);
    FakePages pages;
    HotKeyDispatcher dispatcher(&pages, 0);
    qint64 t = 1000;
    dispatcher.onKey(HotKeyForceStop, t);
    for (int i = 0; i < repeats; ++i)
        dispatcher.onKey(HotKeyForceStop, t += gap);
    QCOMPARE(pages.calls.contains("exit"), exits);
    if (exits)
        QCOMPARE(pages.calls.last(), QString("exit")); // nothing after it
    // Force stops at most every 200 ms while held.
    QCOMPARE(pages.calls.count("forceStop"), forceStops);
}

// Two runs of 90 presses 40 ms apart, with a 140 ms gap between them. The gap breaks the run, so
// neither run reaches 101 repeats and no exit is called, though together they would. Twenty more
// presses lengthen the second run to 109 repeats, past 101, so exit becomes the last call.
void TestHotKeyDispatch::lettingGoStartsAgain()
{
    FakePages pages;
    HotKeyDispatcher dispatcher(&pages, 0);
    qint64 t = 1000;
    for (int i = 0; i < 90; ++i)
        dispatcher.onKey(HotKeyForceStop, t += 40);
    t += 100; // let go for 100 ms
    for (int i = 0; i < 90; ++i)
        dispatcher.onKey(HotKeyForceStop, t += 40);
    QVERIFY(!pages.calls.contains("exit"));
    for (int i = 0; i < 20; ++i)
        dispatcher.onKey(HotKeyForceStop, t += 40);
    QCOMPARE(pages.calls.last(), QString("exit"));
}

// While hotKeysEnabled() is false, no call results from 300 force-stop presses 40 ms apart or from
// a clicker press 300 ms later.
void TestHotKeyDispatch::nothingBeforeTheDisclaimer()
{
    FakePages pages;
    pages.enabled = false;
    HotKeyDispatcher dispatcher(&pages, 0);
    qint64 t = 1000;
    for (int i = 0; i < 300; ++i)
        dispatcher.onKey(HotKeyForceStop, t += 40);
    dispatcher.onKey(HotKeyClicker, t += 300);
    QVERIFY(pages.calls.isEmpty());
    // Nothing was counted meanwhile: after "同意" the first press is one force stop.
    pages.enabled = true;
    dispatcher.onKey(HotKeyForceStop, t += 40);
    QCOMPARE(pages.calls, QStringList { "forceStop" });
}

// Each row stores modifier and key in the recording slot. It expects the Result the widget
// reports, and the combination the fake backend then holds for HotKeyRecord; an empty Combination
// means nothing is registered.
void TestHotKeyDispatch::registration_data()
{
    using Combination = platform::FakeHotKeys::Combination;
    QTest::addColumn<int>("modifier");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::addColumn<Combination>("registered");
    QTest::newRow("F10") << 0 << int(Qt::Key_F10) << int(platform::HotKeys::Result::Ok)
                         << Combination(0, Qt::Key_F10);
    QTest::newRow("Ctrl + R") << int(Qt::ControlModifier) << int(Qt::Key_R)
                              << int(platform::HotKeys::Result::Ok)
                              << Combination(Qt::ControlModifier, Qt::Key_R);
    QTest::newRow("Backspace") << 0 << int(Qt::Key_Backspace) << int(platform::HotKeys::Result::Ok)
                               << Combination(0, Qt::Key_Backspace);
    QTest::newRow("period") << 0 << int(Qt::Key_Period) << int(platform::HotKeys::Result::Ok)
                            << Combination(0, Qt::Key_Period);
    // Ctrl and Alt together register as the key alone with no modifier, and Meta is dropped the
    // same way.
    QTest::newRow("two modifiers give none")
        << int(Qt::ControlModifier | Qt::AltModifier) << int(Qt::Key_K) << int(platform::HotKeys::Result::Ok)
        << Combination(0, Qt::Key_K);
    QTest::newRow("Meta is no modifier") << int(Qt::MetaModifier) << int(Qt::Key_K)
                                         << int(platform::HotKeys::Result::Ok) << Combination(0, Qt::Key_K);
    // Insert is reported as NoKey and registers nothing, like a cleared slot whose key is 0.
    QTest::newRow("Insert never fires")
        << 0 << int(Qt::Key_Insert) << int(platform::HotKeys::Result::NoKey) << Combination();
    QTest::newRow("cleared slot") << 0 << 0 << int(platform::HotKeys::Result::NoKey) << Combination();
    // Slot 0 keeps F9 by default: the recording slot set to F9 as well gets nothing.
    QTest::newRow("same key as slot 0")
        << 0 << int(Qt::Key_F9) << int(platform::HotKeys::Result::Duplicate) << Combination();
}

// Installs a FakeHotKeys as the global backend through setHotKeys and keeps the backend it
// replaces, to put back at the end. keys stays a plain pointer into the fake, which the backend
// slot then owns.
void TestHotKeyDispatch::registration()
{
    QFETCH(int, modifier);
    QFETCH(int, key);
    QFETCH(int, result);
    QFETCH(platform::FakeHotKeys::Combination, registered);
    auto fake = std::make_unique<platform::FakeHotKeys>();
    platform::FakeHotKeys *keys = fake.get();
    auto old = platform::setHotKeys(std::move(fake));
    {
        // The widget lives only inside this block, so it is destroyed while the fake is still
        // installed.
        MyWidget_KEY widget;
        SetUpRecord record;
        // Slots 0 to 4 get F9, F10, F11, F5 and F6. The results are indexed like the slots, so
        // index 1 is the recording slot, and slot 0 stays on F9 for HotKeyClicker.
        const int defaults[5] = { Qt::Key_F9, Qt::Key_F10, Qt::Key_F11, Qt::Key_F5, Qt::Key_F6 };
        for (int i = 0; i < 5; ++i)
            record.hotKeys[i].key = defaults[i];
        record.hotKeys[1].modifier = modifier; // the recording slot, id 3856
        record.hotKeys[1].key = key;
        const auto results = widget.registerHotKeys(&record);
        QCOMPARE(int(results.at(1)), result);
        QCOMPARE(keys->registered().value(HotKeyRecord), registered);
        QCOMPARE(keys->registered().value(HotKeyClicker), platform::FakeHotKeys::Combination(0, Qt::Key_F9));

        // Registering again replaces the slot's earlier key.
        record.hotKeys[1].modifier = 0;
        record.hotKeys[1].key = Qt::Key_F12;
        widget.registerHotKeys(&record);
        QCOMPARE(keys->registered().value(HotKeyRecord), platform::FakeHotKeys::Combination(0, Qt::Key_F12));
        // Once F12 replaces it, the old combination must no longer fire. The one exception is F9,
        // which slot 0 still holds for the clicker.
        QVERIFY(!keys->press(Qt::KeyboardModifiers(modifier), key) || key == Qt::Key_F9);
    }
    platform::setHotKeys(std::move(old));
}

// Constructing the widget alone registers Ctrl+Shift+Delete for HotKeyForceStop, and one press of
// it emits keySignals once with that id.
void TestHotKeyDispatch::forceStopRegisteredAtOnce()
{
    auto fake = std::make_unique<platform::FakeHotKeys>();
    platform::FakeHotKeys *keys = fake.get();
    auto old = platform::setHotKeys(std::move(fake));
    {
        MyWidget_KEY widget;
        QCOMPARE(keys->registered().value(HotKeyForceStop),
            platform::FakeHotKeys::Combination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Delete));
        QSignalSpy spy(&widget, &MyWidget_KEY::keySignals);
        QVERIFY(keys->press(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Delete));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), int(HotKeyForceStop));
        // Settings never touch it.
        SetUpRecord record;
        widget.registerHotKeys(&record);
        QVERIFY(keys->registered().contains(HotKeyForceStop));
    }
    platform::setHotKeys(std::move(old));
}

QTEST_MAIN(TestHotKeyDispatch)
#include "test_hot_key_dispatch.moc"
