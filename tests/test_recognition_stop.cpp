// A stop wins over a recognition step's search: when the run is stopped while the step looks at
// the screen, the run ends without a move, a click or a saved point, even though the search
// would find its target, for every kind of search and every follow-up. Steps that send input
// over a while send nothing after a stop but the release of what they hold.
// The screen is a picture whose every grab takes long; the input is recorded.
#include "engine/saved_point.h"
#include "platform/fake_input.h"
#include "platform/fake_screen.h"
#include "support/macro_harness.h"
#include "support/recognition_scene.h"
#include "support/recording_files.h"

#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using platform::FakeInput;
using testsupport::MacroProbe;
using testsupport::RecognitionScene;

Q_DECLARE_METATYPE(MacroDialogNode)

namespace {

// Each grab of the slow screen; the stop comes while one runs.
constexpr int kGrabMs = 1500;
const QPoint kUnsaved(-7777, -7777);

enum class Search { picture, colour, text, matchColour };

// The step looks once, 10 ms after its start, and acts on what it finds.
template <class Record> MacroDialogNode looking(Record r, FoundMouseAction action)
{
    r.count = 1;
    r.fixedCount = 1;
    r.intervalUnit = 0;
    r.intervalValue = 10;
    r.macroMode = 1;
    r.onFound = 1;
    r.mouseAction = quint8(action);
    return makeActionNode(r);
}

// A step that finds the scene's target of that kind, and the area the follow-up acts in.
MacroDialogNode searchStep(Search search, FoundMouseAction action, const RecognitionScene &s, QRect *target)
{
    switch (search) {
    case Search::picture: {
        FindPictureData r;
        r.picture = s.picture;
        r.similarity = 90;
        *target = s.pictureRect;
        return looking(r, action);
    }
    case Search::colour: {
        FindColorData r;
        r.colour = StoredColor::fromQColor(QColor::fromRgb(RecognitionScene::markerColour));
        r.tolerance = 1;
        *target = QRect(s.markerLow, QSize(1, 1));
        return looking(r, action);
    }
    case Search::text: {
        LanguageData r;
        r.text = s.chineseText;
        r.similarity = 100;
        *target = s.chineseRect.adjusted(-8, -8, 8, 8); // as the recogniser boxes it
        return looking(r, action);
    }
    case Search::matchColour: {
        MatchColorData r;
        r.point = s.markerHigh;
        r.colour = StoredColor::fromQColor(QColor::fromRgb(RecognitionScene::markerColour));
        r.tolerance = 1;
        *target = QRect(s.markerHigh, QSize(1, 1));
        return looking(r, action);
    }
    }
    return {};
}

const char *searchName(Search s)
{
    switch (s) {
    case Search::picture: return "picture";
    case Search::colour: return "colour";
    case Search::text: return "text";
    case Search::matchColour: return "colour at a point";
    }
    return "";
}

QString describe(const QList<FakeInput::Action> &actions)
{
    static const char *const kinds[] = { "move", "press", "release", "wheel", "key down", "key up" };
    QStringList out;
    for (const FakeInput::Action &a : actions)
        out << QStringLiteral("%1%2(%3,%4)")
                   .arg(QLatin1String(kinds[a.kind]), a.afterStop ? QStringLiteral(" after the stop ") : QString())
                   .arg(a.pos.x())
                   .arg(a.pos.y());
    return out.join(QStringLiteral(", "));
}

} // namespace

Q_DECLARE_METATYPE(Search)
Q_DECLARE_METATYPE(FoundMouseAction)

class TestRecognitionStop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void withoutAStopTheStepActs_data();
    void withoutAStopTheStepActs();
    void stopDuringTheSearchSendsNothing_data();
    void stopDuringTheSearchSendsNothing();
    void stopDuringAnInputStepOnlyLetsGo_data();
    void stopDuringAnInputStepOnlyLetsGo();

private:
    FakeInput &input() { return static_cast<FakeInput &>(platform::input()); }
    platform::FakeScreen &screen() { return static_cast<platform::FakeScreen &>(platform::screen()); }

    RecognitionScene m_scene;
    QTemporaryDir m_dir;
};

void TestRecognitionStop::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("plenvo.engine.debug=false"));
    QStandardPaths::setTestModeEnabled(true); // the playback reads the settings
    QVERIFY(m_dir.isValid());
    platform::setInput(std::make_unique<FakeInput>());
    platform::setScreen(std::make_unique<platform::FakeScreen>(m_scene.image));
}

void TestRecognitionStop::init()
{
    screen().setGrabDelay(0);
    input().clearActions();
    setSavedPoint(kUnsaved);
}

void TestRecognitionStop::cleanup()
{
    platform::input().releaseAll();
}

void TestRecognitionStop::withoutAStopTheStepActs_data()
{
    QTest::addColumn<Search>("search");
    for (Search s : { Search::picture, Search::colour, Search::text, Search::matchColour })
        QTest::newRow(searchName(s)) << s;
}

// What the stopped runs below would have done: each search finds its target and acts on it.
void TestRecognitionStop::withoutAStopTheStepActs()
{
    QFETCH(Search, search);
    QRect target;
    MacroProbe probe({ searchStep(search, FoundMouseAction::move, m_scene, &target) });
    probe.start();
    QVERIFY(probe.waitForEnd(60000));
    probe.stopAndWait();
    const QList<FakeInput::Action> actions = input().actions();
    QVERIFY2(actions.size() == 1 && actions.first().kind == FakeInput::Action::Move
            && target.contains(actions.first().pos),
        qPrintable(describe(actions)));
}

void TestRecognitionStop::stopDuringTheSearchSendsNothing_data()
{
    QTest::addColumn<Search>("search");
    QTest::addColumn<FoundMouseAction>("action");
    using A = FoundMouseAction;
    const std::pair<A, const char *> actions[] = { { A::move, "move" }, { A::leftClick, "left click" },
        { A::leftDoubleClick, "left double click" }, { A::rightClick, "right click" },
        { A::rightDoubleClick, "right double click" }, { A::middleClick, "middle click" },
        { A::middleDoubleClick, "middle double click" }, { A::savePoint, "save point" } };
    for (Search s : { Search::picture, Search::colour, Search::text, Search::matchColour })
        for (const auto &a : actions)
            QTest::addRow("%s, %s", searchName(s), a.second) << s << a.first;
}

void TestRecognitionStop::stopDuringTheSearchSendsNothing()
{
    QFETCH(Search, search);
    QFETCH(FoundMouseAction, action);
    QRect target;
    screen().setGrabDelay(kGrabMs);
    const int grabs = screen().grabCount();
    MacroProbe probe({ searchStep(search, action, m_scene, &target), testsupport::waitStep() });
    probe.start();
    QVERIFY(QTest::qWaitFor([&] { return screen().grabCount() > grabs; }, 30000));
    probe.stopAndWait(60000);
    QVERIFY(probe.runner()->isFinished());

    const QList<FakeInput::Action> actions = input().actions();
    QVERIFY2(actions.isEmpty(), qPrintable(describe(actions)));
    QCOMPARE(savedPoint(), kUnsaved);
    QCOMPARE(probe.trace(), QStringLiteral("1"));
    QVERIFY(probe.endCodes().isEmpty());
}

void TestRecognitionStop::stopDuringAnInputStepOnlyLetsGo_data()
{
    QTest::addColumn<MacroDialogNode>("step");
    QTest::addColumn<int>("inputBeforeTheStop"); // actions to wait for before stopping

    // Input every 50 ms, so that the stop comes between two sends.
    MouseMoveData move;
    move.target = QPoint(1900, 1000);
    move.duration = 20000;
    move.tickMs = 50;
    QTest::newRow("a move over 20 s") << makeActionNode(move) << 3;

    MouseRollerData wheel;
    wheel.steps = 400;
    wheel.deltaPerStep = 120;
    wheel.duration = 20000;
    QTest::newRow("the wheel over 20 s") << makeActionNode(wheel) << 3;

    MouseClickData click;
    click.position = QPoint(300, 200);
    click.moveFirst = 1;
    click.action = 1; // double
    click.holdMs = 20000;
    click.modifiers = { Qt::Key_Control, Qt::Key_Shift };
    QTest::newRow("a double click held 20 s with modifiers") << makeActionNode(click) << 4;

    // A press held over a few events now and then, all at one place (nothing to ease between).
    QList<MouseEventRecord> events;
    for (int i = 0; i < 400; ++i)
        events << testsupport::mouseEvent(i % 10 == 1 ? LeftDownEvent : i % 10 == 5 ? LeftUpEvent : MoveEvent,
            50, 400, 300);
    const QString recording = m_dir.filePath(QStringLiteral("long"));
    QVERIFY(testsupport::writeRecording(recording + ".tvmr", events));
    MousePlaybackData playback;
    playback.path = recording;
    QTest::newRow("a playback of 20 s") << makeActionNode(playback) << 4;
}

// The stop comes while the step is sending: after it only what the step holds goes up.
void TestRecognitionStop::stopDuringAnInputStepOnlyLetsGo()
{
    QFETCH(MacroDialogNode, step);
    QFETCH(int, inputBeforeTheStop);
    MacroProbe probe({ step, testsupport::waitStep() });
    probe.start();
    QVERIFY(QTest::qWaitFor([&] { return input().actionCount() >= inputBeforeTheStop; }, 30000));
    probe.stopAndWait(30000);
    QVERIFY(probe.runner()->isFinished());

    QSet<int> held, keys; // buttons and keys down when the stop came
    const QList<FakeInput::Action> actions = input().actions();
    for (int i = 0; i < actions.size(); ++i) {
        const FakeInput::Action &a = actions.at(i);
        if (!a.afterStop) {
            if (a.kind == FakeInput::Action::Press)
                held.insert(int(a.button));
            else if (a.kind == FakeInput::Action::Release)
                held.remove(int(a.button));
            else if (a.kind == FakeInput::Action::KeyDown)
                keys.insert(a.value);
            else if (a.kind == FakeInput::Action::KeyUp)
                keys.remove(a.value);
            continue;
        }
        const bool letsGo = (a.kind == FakeInput::Action::Release && held.remove(int(a.button)))
            || (a.kind == FakeInput::Action::KeyUp && keys.remove(a.value));
        QVERIFY2(letsGo, qPrintable(describe(actions.mid(i))));
    }
    QVERIFY(!input().isHeld(platform::MouseButton::Left));
    QVERIFY(!input().isKeyHeld(0x11));
}

QTEST_MAIN(TestRecognitionStop)
#include "test_recognition_stop.moc"
