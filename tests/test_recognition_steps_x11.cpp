// The recognition steps (kinds 6 to 9) inside a real macro run on its own thread, against a
// window on the X server that shows known pictures, colours and text and records the clicks
// that the steps' follow-ups send.
#include "engine/recognition_steps.h"
#include "engine/saved_point.h"
#include "engine/step_factory.h"
#include "platform/input.h"
#include "support/macro_harness.h"
#include "support/recognition_scene.h"
#include "support/step_signals.h"

#include <QLabel>
#include <QStyleHints>
#include <QtTest>

// Lets QTest::addColumn and QFETCH carry step nodes as the data of the table-driven tests below.
Q_DECLARE_METATYPE(MacroDialogNode)

using testsupport::MacroProbe;
using testsupport::ProbeEvent;
using testsupport::RecognitionScene;
using testsupport::SceneWindow;
using testsupport::StepSignals;

namespace {

// The shared part of every record: one attempt 10 ms after the start, no waits.
template <class Record> Record attempts(Record r, qint32 count = 1, qint32 intervalMs = 10)
{
    r.count = count;
    r.fixedCount = 1;
    // Unit 0 is the one the tests time in milliseconds; attemptsThenFailureWait checks that 150 is
    // not read as seconds.
    r.intervalUnit = 0;
    r.intervalValue = intervalMs;
    // Mode 1 is set on purpose; modeZeroBehavesAsOne covers the constructors' default of 0.
    r.macroMode = 1;
    return r;
}

// Per the nextStepChoices rows, foundNext 0 goes on to the following step, 1 ends the macro, and 3
// jumps to foundStep, counted from 1, where a step of 0 or below ends the run.
template <class Record> Record onFound(Record r, FoundMouseAction action, quint8 next = 0, qint8 step = 0)
{
    r.onFound = 1;
    r.mouseAction = quint8(action);
    r.foundNext = next;
    r.foundStep = step;
    return r;
}

// clickPoint 0 clicks the centre of the match, 1 to 4 the centres of its quarters, and 5 a random
// point inside it. Similarity 90 accepts a near match.
FindPictureData pictureStep(const QImage &picture, quint8 clickPoint = 0)
{
    FindPictureData r;
    r.picture = picture;
    r.similarity = 90;
    r.clickPoint = clickPoint;
    return attempts(r);
}

FindColorData colourStep(QRgb colour)
{
    FindColorData r;
    r.colour = StoredColor::fromQColor(QColor::fromRgb(colour));
    // A tolerance of 1 keeps the search on the scene's exact marker colour.
    r.tolerance = 1;
    return attempts(r);
}

LanguageData textStep(const QString &text, quint8 clickPoint = 0)
{
    LanguageData r;
    r.text = text;
    // Similarity 100 asks for the whole text as given.
    r.similarity = 100;
    r.clickPoint = clickPoint;
    return attempts(r);
}

// Unlike colourStep, this looks only at the one pixel at point.
MatchColorData matchStep(QPoint point, QRgb colour)
{
    MatchColorData r;
    r.point = point;
    r.colour = StoredColor::fromQColor(QColor::fromRgb(colour));
    r.tolerance = 1;
    return attempts(r);
}

// "press:left@(x,y) release:left@(x,y) ..." of the recorded clicks.
QString clicks(const QList<ProbeEvent> &events)
{
    QStringList parts;
    for (const ProbeEvent &e : events) {
        const QString at = QString("@(%1,%2)").arg(e.globalPos.x()).arg(e.globalPos.y());
        // Only presses, double clicks and releases count, so moves recorded while setRecordMoves
        // is on never change the string.
        switch (e.kind) {
        case ProbeEvent::Press: parts << "press:" + testsupport::buttonName(e.button) + at; break;
        case ProbeEvent::DoubleClick: parts << "double:" + testsupport::buttonName(e.button) + at; break;
        case ProbeEvent::Release: parts << "release:" + testsupport::buttonName(e.button) + at; break;
        default: break;
        }
    }
    return parts.join(' ');
}

// For example, click("left", QPoint(150, 150)) gives "press:left@(150,150)
// release:left@(150,150)".
QString click(const QString &button, QPoint at)
{
    const QString where = QString("@(%1,%2)").arg(at.x()).arg(at.y());
    return "press:" + button + where + " release:" + button + where;
}

// A double click as the window records it: press and release, then a double event and a second
// release, four events in all.
QString doubleClick(const QString &button, QPoint at)
{
    const QString where = QString("@(%1,%2)").arg(at.x()).arg(at.y());
    return click(button, at) + " double:" + button + where + " release:" + button + where;
}

} // namespace

class TestRecognitionStepsX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void followUpClicks_data();
    void followUpClicks();
    void randomPointInsideTheMatch();
    void moveAndSavedPoint();
    void nextStepChoices_data();
    void nextStepChoices();
    void restartAtStepOne();
    void attemptsThenFailureWait();
    void untilFoundKeepsLooking();
    void modeZeroBehavesAsOne();
    void stopWhileSearching();

private:
    // Runs the steps on a macro runner thread; the trace of the steps it started.
    QString run(const StepList &steps, int timeoutMs = 30000);

    // The scene's image, the pictures and text it shows, and where each target lies on the screen.
    RecognitionScene m_scene;
    // Created once in initTestCase and shared by every test; it shows the scene and records the
    // input it receives.
    std::unique_ptr<SceneWindow> m_window;
};

void TestRecognitionStepsX11::initTestCase()
{
    // Silences the engine's debug logging so test output stays readable.
    QLoggingCategory::setFilterRules(QStringLiteral("plenvo.engine.debug=false"));
    m_window = std::make_unique<SceneWindow>(m_scene.image);
    // Searches only make sense once the scene is really on the screen, so nothing runs until it is
    // shown.
    QVERIFY(m_window->showSceneAndWait());
}

void TestRecognitionStepsX11::init()
{
    // Far from the last click in time, so no test inherits a pending double click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    // Keeps the scene window in front, since the steps search the real screen.
    m_window->activateWindow();
    m_window->setRecordMoves(false);
    // Starts each test with no events left over from the last one.
    m_window->clear();
}

void TestRecognitionStepsX11::cleanup()
{
    // No button or key stays down after a test that failed halfway.
    platform::input().releaseAll();
}

QString TestRecognitionStepsX11::run(const StepList &steps, int timeoutMs)
{
    MacroProbe probe(steps, 10);
    probe.start();
    // A sentinel instead of a trace, so the comparison shows that the run hung.
    if (!probe.waitForEnd(timeoutMs))
        return "(no end)";
    probe.stopAndWait();
    return probe.trace();
}

void TestRecognitionStepsX11::followUpClicks_data()
{
    QTest::addColumn<MacroDialogNode>("step");
    QTest::addColumn<QString>("expected");

    const RecognitionScene &s = m_scene;
    // With a 100 x 100 picture, the quarter centres lie at 25 and 75 on each axis and the centre
    // at 50.
    const QPoint p = s.pictureRect.topLeft(); // 100 x 100
    using A = FoundMouseAction;
    QTest::newRow("picture, centre") << makeActionNode(onFound(pictureStep(s.picture, 0), A::leftClick))
                                     << click("left", p + QPoint(50, 50));
    QTest::newRow("picture, upper left quarter") << makeActionNode(onFound(pictureStep(s.picture, 1), A::leftClick))
                                                 << click("left", p + QPoint(25, 25));
    // Point 2 is the lower left quarter, (25, 75); point 3 is the upper right, (75, 25); point 4
    // is the lower right, (75, 75).
    QTest::newRow("picture, lower left quarter") << makeActionNode(onFound(pictureStep(s.picture, 2), A::rightClick))
                                                 << click("right", p + QPoint(25, 75));
    QTest::newRow("picture, upper right quarter")
        << makeActionNode(onFound(pictureStep(s.picture, 3), A::middleClick)) << click("middle", p + QPoint(75, 25));
    QTest::newRow("picture, lower right quarter")
        << makeActionNode(onFound(pictureStep(s.picture, 4), A::leftDoubleClick))
        << doubleClick("left", p + QPoint(75, 75));
    // A 48 x 36 picture inside an area: the quarter points of its own size, on the screen.
    FindPictureData inArea = onFound(pictureStep(s.smallPicture, 4), A::leftClick);
    inArea.useArea = 1;
    inArea.areaTopLeft = QPoint(500, 300); // corners reversed
    inArea.areaBottomRight = QPoint(200, 150);
    // Point 4 on the 48 x 36 copy inside the area: 48 * 3 / 4 = 36 and 36 * 3 / 4 = 27.
    QTest::newRow("picture in an area") << makeActionNode(inArea) << click("left", s.smallRect1.topLeft() + QPoint(36, 27));
    // A colour search reports markerLow as its first pixel, while a one-pixel picture search finds
    // markerHigh.
    QTest::newRow("colour, the first pixel") << makeActionNode(onFound(colourStep(RecognitionScene::markerColour), A::rightDoubleClick))
                                             << doubleClick("right", s.markerLow);
    // A point match clicks the checked point itself.
    QTest::newRow("point of a colour match")
        << makeActionNode(onFound(matchStep(s.markerHigh, RecognitionScene::markerColour), A::middleDoubleClick))
        << doubleClick("middle", s.markerHigh);
}

void TestRecognitionStepsX11::followUpClicks()
{
    QFETCH(MacroDialogNode, step);
    QFETCH(QString, expected);
    // A trace of "1" means only the recognition step started before the run ended.
    QCOMPARE(run({ step }), QString("1"));
    // The number of expected events is one more than the number of spaces: four for a double
    // click.
    const int events = expected.count(' ') + 1;
    // The clicks reach the window through the X server after the run has ended, so wait until
    // enough of them have arrived.
    QVERIFY(m_window->waitFor([&](const QList<ProbeEvent> &) { return clicks(m_window->events()).count(' ') + 1 >= events; }));
    QCOMPARE(clicks(m_window->events()), expected);
}

void TestRecognitionStepsX11::randomPointInsideTheMatch()
{
    // The 48 x 36 picture in an area that holds its second copy; the text's box.
    FindPictureData picture = onFound(pictureStep(m_scene.smallPicture, 5), FoundMouseAction::leftClick);
    picture.useArea = 1;
    // Growing smallRect2 by 10 pixels on every side gives an area that holds only the second copy.
    picture.areaTopLeft = m_scene.smallRect2.topLeft() - QPoint(10, 10);
    picture.areaBottomRight = m_scene.smallRect2.bottomRight() + QPoint(10, 10);
    QCOMPARE(run({ makeActionNode(picture) }), QString("1"));
    QVERIFY(m_window->waitForCount(ProbeEvent::Release, 1));
    // value(0) gives a null point when nothing was pressed, which then fails the contains check.
    const QPoint at = m_window->events(ProbeEvent::Press).value(0).globalPos;
    QVERIFY2(m_scene.smallRect2.contains(at), qPrintable(clicks(m_window->events())));

    // A found place of one pixel leaves one choice (a picture search takes the upper marker).
    QImage onePixel(1, 1, QImage::Format_ARGB32);
    onePixel.fill(RecognitionScene::markerColour);
    m_window->clear();
    // Without this pause, the second click could join the first into a double click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QCOMPARE(run({ makeActionNode(onFound(pictureStep(onePixel, 5), FoundMouseAction::leftClick)) }), QString("1"));
    QVERIFY(m_window->waitForCount(ProbeEvent::Release, 1));
    QCOMPARE(clicks(m_window->events()), click("left", m_scene.markerHigh));

    // The text's box, and the random points a 2 x 2 place can give: all four, never outside.
    LanguageData text = onFound(textStep(m_scene.chineseText, 5), FoundMouseAction::leftClick);
    m_window->clear();
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QCOMPARE(run({ makeActionNode(text) }), QString("1"));
    QVERIFY(m_window->waitForCount(ProbeEvent::Release, 1));
    const QPoint inText = m_window->events(ProbeEvent::Press).value(0).globalPos;
    // The recogniser's box may reach beyond the drawn text, hence the 10 and 15 pixel margins.
    QVERIFY2(m_scene.chineseRect.adjusted(-10, -15, 10, 15).contains(inText), qPrintable(clicks(m_window->events())));
    QSet<int> seen;
    for (int i = 0; i < 200; ++i) {
        // clickOffset is called directly, 200 times, with point 5 on a 2 x 2 place.
        const QPoint offset = clickOffset(5, QSize(2, 2));
        QVERIFY(QRect(0, 0, 2, 2).contains(offset));
        // y * 2 + x numbers the four pixels 0 to 3.
        seen.insert(offset.y() * 2 + offset.x());
    }
    // Every one of the four pixels must come up among the 200 draws.
    QCOMPARE(seen.size(), 4);
}

void TestRecognitionStepsX11::moveAndSavedPoint()
{
    m_window->setRecordMoves(true);
    // The cursor starts away from every target, so a correct final position shows that the steps
    // moved it.
    platform::input().moveTo(QPoint(5, 5));
    // Setting (0, 0) first lets the comparison below prove that the step wrote the centre.
    setSavedPoint(QPoint(0, 0));

    // Find the text and move there; find the block and save its centre; then a move step that
    // goes to the saved point.
    MouseMoveData toSaved;
    toSaved.useSavedPoint = 1;
    // Duration 0 jumps straight to the point rather than easing there.
    toSaved.duration = 0;
    const StepList moveToText { makeActionNode(onFound(textStep(m_scene.chineseText, 0), FoundMouseAction::move)) };
    QCOMPARE(run(moveToText), QString("1"));
    QVERIFY(m_scene.chineseRect.adjusted(-10, -15, 10, 15).contains(platform::input().cursorPos()));

    const StepList saveThenMove { makeActionNode(onFound(pictureStep(m_scene.picture, 0), FoundMouseAction::savePoint)),
                                  makeActionNode(toSaved) };
    // "1 2" shows that the saved-point follow-up went on to the move step.
    QCOMPARE(run(saveThenMove), QString("1 2"));
    const QPoint centre = m_scene.pictureRect.topLeft() + QPoint(50, 50);
    QCOMPARE(savedPoint(), centre);
    // QTRY lets the reported cursor position catch up with the move.
    QTRY_COMPARE(platform::input().cursorPos(), centre);
    // Neither move nor savePoint presses a button.
    QVERIFY(m_window->events(ProbeEvent::Press).isEmpty());
}

void TestRecognitionStepsX11::nextStepChoices_data()
{
    QTest::addColumn<MacroDialogNode>("step");
    QTest::addColumn<QString>("trace");

    using A = FoundMouseAction;
    const MatchColorData found = matchStep(m_scene.markerHigh, RecognitionScene::markerColour);
    // Same point, but a colour that the scene does not have there, so the search fails.
    const MatchColorData missing = matchStep(m_scene.markerHigh, RecognitionScene::absentColour);
    auto onMissing = [](MatchColorData r, bool on, quint8 next, qint32 step) {
        r.onMissing = on;
        r.missingNext = next;
        r.missingStep = qint8(step);
        return r;
    };
    // The found choice stays set to step 3, so these rows prove it is ignored once onFound is 0.
    auto withoutFollowUp = [](MatchColorData r) {
        r.onFound = 0;
        return r;
    };
    // Step 1 is the recognition step; steps 2 and 3 are waits.
    QTest::newRow("found: next step") << makeActionNode(onFound(found, A::savePoint, 0)) << "1 2 3";
    QTest::newRow("found: end of the macro") << makeActionNode(onFound(found, A::savePoint, 1)) << "1";
    QTest::newRow("found: step 3") << makeActionNode(onFound(found, A::savePoint, 3, 3)) << "1 3";
    QTest::newRow("found: step 0 ends") << makeActionNode(onFound(found, A::savePoint, 3, 0)) << "1";
    QTest::newRow("found: step -2 ends") << makeActionNode(onFound(found, A::savePoint, 3, -2)) << "1";
    QTest::newRow("found without follow-up")
        << makeActionNode(withoutFollowUp(onFound(found, A::savePoint, 3, 3))) << "1 2 3";
    QTest::newRow("missing: step 3") << makeActionNode(onMissing(missing, true, 3, 3)) << "1 3";
    QTest::newRow("missing: end of the macro") << makeActionNode(onMissing(missing, true, 1, 0)) << "1";
    // With onMissing off, the jump to step 3 is ignored and the run goes on to step 2.
    QTest::newRow("missing without follow-up") << makeActionNode(onMissing(missing, false, 3, 3)) << "1 2 3";
    QTest::newRow("found, missing choice unused")
        << makeActionNode(onMissing(withoutFollowUp(found), true, 1, 0)) << "1 2 3";
}

void TestRecognitionStepsX11::nextStepChoices()
{
    QFETCH(MacroDialogNode, step);
    QFETCH(QString, trace);
    // The two zero-length waits make the trace show exactly which steps ran.
    QCOMPARE(run({ step, testsupport::waitStep(0), testsupport::waitStep(0) }), trace);
}

void TestRecognitionStepsX11::restartAtStepOne()
{
    // foundNext 2 sends the run back to step 1, so the third step never starts.
    MatchColorData found = onFound(matchStep(m_scene.markerHigh, RecognitionScene::markerColour),
                                   FoundMouseAction::savePoint, 2);
    MacroProbe probe({ testsupport::waitStep(0), makeActionNode(found), testsupport::waitStep(0) }, 10);
    probe.start();
    // Three rounds of "1 2" make six started steps. The loop never ends on its own, hence the
    // stop.
    QVERIFY(probe.waitForSteps(6));
    probe.stopAndWait();
    // startsWith, because more rounds may start before the stop lands.
    QVERIFY2(probe.trace().startsWith("1 2 1 2 1 2"), qPrintable(probe.trace()));
}

void TestRecognitionStepsX11::attemptsThenFailureWait()
{
    // Three attempts 150 ms apart, then the failure wait of 400 ms: failure after about 850 ms.
    MatchColorData r = matchStep(m_scene.markerHigh, RecognitionScene::absentColour);
    r.count = 3;
    r.intervalValue = 150;
    r.missingUnit = 0;
    r.missingValue = 400;
    // A one-step macro's state with one result byte, so the step can run without a runner.
    StepState state;
    state.stepCount = 1;
    state.stepResults = QByteArray(1, 0);
    run_matchColor step(r, state);
    QElapsedTimer clock;
    QList<QPair<QString, qint64>> seen;
    connect(&step, &StepRunner::workSignalse, this, [&](bool ok) { seen.append({ ok ? "ok" : "fail", clock.elapsed() }); });
    connect(&step, &StepRunner::delayedSignalse, this, [&] { seen.append({ "delayed", clock.elapsed() }); });
    clock.start();
    step.start();
    // The step must not report from inside start(); results come later through the event loop.
    QVERIFY(seen.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 30000);
    QCOMPARE(seen[0].first, QString("fail"));
    QCOMPARE(seen[1].first, QString("delayed"));
    QCOMPARE(step.attempts(), qint64(3));
    // Not before the attempts and the wait were due; the upper bound only catches a unit taken
    // for seconds (minutes of waiting), far above what a loaded machine adds to three searches.
    QVERIFY2(seen[0].second >= 3 * 150 + 400 - 20 && seen[0].second < 15000, qPrintable(QString::number(seen[0].second)));
    QCOMPARE(state.nextIndex, 0); // no failure choice: the runner's own next step stays
}

void TestRecognitionStepsX11::untilFoundKeepsLooking()
{
    // Counting to 1, but until found: the colour appears only after a while.
    MatchColorData r = matchStep(QPoint(1700, 1000), RecognitionScene::absentColour);
    // Until found overrides the count of 1, so the step keeps searching after its first miss.
    r.untilFound = 1;
    r.intervalValue = 50;
    StepSignals step(makeActionNode(r));
    QVERIFY(step.created());
    step.start();
    QTest::qWait(400);
    // 400 ms is about eight 50 ms intervals with no report.
    QVERIFY(step.received().isEmpty());

    auto *patch = new QLabel(m_window.get());
    // The 20 x 20 patch covers (1700, 1000), the point the step checks.
    patch->setGeometry(1690, 990, 20, 20);
    patch->setStyleSheet("background-color: rgb(3, 250, 3);");
    patch->show();
    QVERIFY(step.waitForDelayed());
    // The step must report success, then its delayed signal.
    QVERIFY(step.keptContract(true));
    delete patch;
    // Removing the patch and showing the scene again keeps later tests on the unchanged scene.
    QVERIFY(m_window->showSceneAndWait());
}

void TestRecognitionStepsX11::modeZeroBehavesAsOne()
{
    // Mode 0 (the record constructors' default): the step still reports once, at its real end.
    FindPictureData r = pictureStep(testsupport::texturedPicture(40, 40, 77));
    r.macroMode = 0;
    r.count = 2;
    r.intervalValue = 200;
    StepSignals step(makeActionNode(r));
    QVERIFY(step.created());
    step.start();
    QVERIFY(step.waitForDelayed());
    QVERIFY(step.keptContract(false));
    // The first report comes only after both 200 ms attempts, 2 * 200 - 20 = 380 ms at the
    // earliest, not after the first attempt.
    QVERIFY(step.received().first().msecs >= 2 * 200 - 20);
}

void TestRecognitionStepsX11::stopWhileSearching()
{
    FindColorData r = colourStep(RecognitionScene::absentColour);
    // With a colour that is absent and until found set, the step would search forever.
    r.untilFound = 1;
    MacroProbe probe({ makeActionNode(r), testsupport::waitStep(0) }, 10);
    probe.start();
    // The stop must come while step 1 is searching, not before it starts.
    QVERIFY(probe.waitForSteps(1));
    QTest::qWait(300);
    // A search that never looked at the stop would keep the run past the 20 s given to it.
    QVERIFY(probe.stopAndWait(20000) < 5000);
    QVERIFY(!probe.runner()->isRunning());
    // The wait step never started: the stop ended the run inside the search.
    QCOMPARE(probe.trace(), QString("1"));
}

QTEST_MAIN(TestRecognitionStepsX11)
#include "test_recognition_steps_x11.moc"
