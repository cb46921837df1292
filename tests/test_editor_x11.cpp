// The macro editor window on the X server: macro files opened into rows and saved again,
// editing with undo and redo, batch deletion, search, dragging rows with real pointer input,
// and runs started, stopped and reported from the editor.
#include "dialogs/dialog_factory.h"
#include "dialogs/wait_dialogs.h"
#include "editor/action_catalogue.h"
#include "editor/edit_macro.h"
#include "engine/macro_runner.h"
#include "engine/setup_record.h"
#include "platform/input.h"
#include "services/net/product_source.h"
#include "support/loopback_server.h"
#include "support/macro_harness.h"
#include "support/modal_watchdog.h"
#include "support/screen_truth.h"
#include "support/text_fit_check.h"
#include "support/x11_query.h"
#include "widgets/dialog_frame.h"
#include "widgets/gui_setup.h"
#include "widgets/row_strips.h"
#include "widgets/status_ball.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Request path the loopback server answers with a code-200 JSON reply; the run tests check that
// each report they receive was sent to this path.
const QByteArray kReportPath = "/index.php/api/Index/scanningRecord";

// The wait values of the steps (each test step is a wait whose value names it).
QString values(const StepList &steps)
{
    QStringList out;
    // A step that is not a wait shows as "?", so a list of mixed kinds still compares position by
    // position; for example, waits 1, 2, 3 give "1 2 3".
    for (const MacroDialogNode &node : steps)
        out << (node.as<StopData>() ? QString::number(node.as<StopData>()->value) : QStringLiteral("?"));
    return out.join(' ');
}

// Builds one wait step per id, in the given order, so waits({ 4, 5 }) read back through values()
// gives "4 5"; an empty list gives an empty StepList.
StepList waits(const QList<int> &ids)
{
    StepList steps;
    for (int id : ids)
        steps << testsupport::waitStep(id);
    return steps;
}

} // namespace

// QtTest calls init() before and cleanup() after each slot, so every test starts with a fresh
// temporary folder, settings, user state, windows and report server; each _data slot feeds rows to
// the slot of the same name.
class TestEditorX11 : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any slot: font substitutions and compiled resources are installed so icons
    // and captions render the same in every test.
    void initTestCase();
    void init();
    void cleanup();

    void opensFileIntoNumberedRows();
    void unreadableFileLeavesListEmptyAndIsNotOverwritten();
    void editSequences_data();
    void editSequences();
    void batchDeleteAndItsUndo();
    void clearAllAsksAndCanBeUndone();
    void searchShowsMatchingRows_data();
    void searchShowsMatchingRows();
    void dragReordersAndUndoRestores();
    void dropRules_data();
    void dropRules();
    void holdingAboveTheListScrollsUp();
    void catalogueHasItsGroups();
    void catalogueEntriesAddTheirSteps_data();
    void catalogueEntriesAddTheirSteps();
    void renameIsCheckedAndReachesTheNextSave();
    void failedSaveIsReportedAndEmitsNothing();

    void editingARowCanBeUndone();
    void runWhileAnotherRunsAsksFirst();
    void runEndsWithCaptionBallAndOneReport();
    void stopDuringLongWaitIsQuickAndReleasesButtons();
    void editingDuringRunDoesNotChangeWhatRuns();
    void closingDuringRunStopsIt();
    void stoppedFromOutsideLeavesTheEditorIdle_data();
    void stoppedFromOutsideLeavesTheEditorIdle();
    void closingDuringRunBringsTheMainWindowBack();
    void accountArea();
    void panelsAndRowsFitTheWindow();

private:
    // Saves the steps as name + ".tvmc" in the test's temporary folder and returns the path, or an
    // empty string when saveMacroFile does not report ok.
    QString writeMacro(const QString &name, const StepList &steps);
    // Builds an editor bound to this test's settings, user state and window list, shows it and
    // returns null if the X server never exposes it.
    std::unique_ptr<EditMacro> open(const QString &path, const QString &name = QStringLiteral("宏"));
    // Every row shows its own number and the step at its position.
    void verifyRows(EditMacro &editor);
    // Clicks Save and reads the file back: "not saved" unless the save signal fired exactly once,
    // "unreadable" if the file does not parse, otherwise its wait values.
    QString savedValues(EditMacro &editor);
    // Polls the editor every 5 ms and returns whether the run ended before `timeoutMs` (30 s by
    // default).
    bool waitForRunEnd(EditMacro &editor, int timeoutMs = 30000);
    // Watches for the next modal dialog as long as `scope` lives (the test by default).
    void answerNextModal(const std::function<void(QDialog *)> &answer, QObject *scope = nullptr);
    // Presses on row `row`, moves past the pick-up threshold and on to `to` (global), and
    // releases there, all through the X server's own input; `hold` ms pass before the release.
    void dragRow(EditMacro &editor, int row, QPoint to, int hold = 50);

    // Recreated in init() and removed in cleanup(), so macro files never outlive the test that
    // wrote them.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Reset each test; init() then gives the hot key at index 4 the text and key F6, which the run
    // captions checked later end with.
    SetUpRecord m_settings;
    UserState m_user;
    // The status ball whose mode and text the run tests read; it is also the first entry of
    // m_windows.
    std::unique_ptr<sphere> m_ball;
    // A plain widget that the run tests show and then expect to be minimized and restored when
    // autoHideMainWindow is set.
    std::unique_ptr<QWidget> m_main;
    // The window list handed to every editor; it holds the ball and m_main, and an open editor
    // adds itself, giving three entries.
    WindowList m_windows;
    // Answers the report path with code 200 and logs each request, so tests can count reports and
    // read their JSON bodies.
    std::unique_ptr<testsupport::LoopbackServer> m_server;
    // Parent of the modal watchers a test leaves unanswered; they end with the test.
    std::unique_ptr<QObject> m_watchers;
    // Fails a test on a modal box none of its watchers expects, instead of hanging in it.
    std::unique_ptr<testsupport::ModalWatchdog> m_watchdog;
};

void TestEditorX11::initTestCase()
{
    plenvo::installFontSubstitutions();
    plenvo::registerResources();
}

void TestEditorX11::init()
{
    // A new folder per test keeps one test's files from being read by the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_watchers = std::make_unique<QObject>();
    m_watchdog = std::make_unique<testsupport::ModalWatchdog>();
    m_settings = SetUpRecord();
    // Only this hot key is set; the editor's Run caption and the ball text are expected to carry
    // "(F6)".
    HotKeyData &run = m_settings.hotKeys[4];
    qstrncpy(run.keyText, "F6", sizeof run.keyText);
    run.key = Qt::Key_F6;
    m_user = UserState();
    m_ball = std::make_unique<sphere>();
    m_main = std::make_unique<QWidget>();
    m_windows = { m_ball.get(), m_main.get() };
    m_server = std::make_unique<testsupport::LoopbackServer>();
    // The reply is scripted before the URL is exported, so even the first report a run sends gets
    // an answer.
    m_server->script(kReportPath, testsupport::ScriptedReply::json(R"({"code":200})"));
    qputenv("PLENVO_STATISTICS_URL", m_server->baseUrl());
    // A fixed product source supplies the deviceCode and channelID that
    // runEndsWithCaptionBallAndOneReport later finds copied into the report body.
    auto source = std::make_unique<net::FixedProductSource>();
    source->product.insert("deviceCode", "S-1-5-21-1-2-3KWZT");
    source->product.insert("channelID", "7");
    net::setProductSource(std::move(source));
}

void TestEditorX11::cleanup()
{
    // Watchers and the watchdog go first, so no leftover answer callback fires while the rest is
    // torn down.
    m_watchers.reset();
    m_watchdog.reset();
    // Waits up to 10 s for any run to end before the product source and server it reports through
    // are removed.
    QTRY_VERIFY_WITH_TIMEOUT(currentMacroThread() == nullptr, 10000);
    net::setProductSource(nullptr);
    qunsetenv("PLENVO_STATISTICS_URL");
    m_server.reset();
    // Releases every button the input layer still holds, then checks the X server's button mask,
    // so a button held by one test cannot leak into the next.
    platform::input().releaseAll();
    QCOMPARE(testsupport::serverButtonMask(), 0u);
    // The main widget and the ball are destroyed after every editor has gone, because the editors
    // were given raw pointers to both through m_windows.
    m_main.reset();
    m_ball.reset();
    m_dir.reset();
}

QString TestEditorX11::writeMacro(const QString &name, const StepList &steps)
{
    MacroEditInfo info;
    info.path = m_dir->filePath(name + ".tvmc");
    info.name = name;
    // A failed save returns an empty path, which callers reject with QVERIFY(!path.isEmpty()).
    if (saveMacroFile(steps, info) != MacroFileStatus::ok)
        return QString();
    return info.path;
}

std::unique_ptr<EditMacro> TestEditorX11::open(const QString &path, const QString &name)
{
    MacroEditInfo info;
    info.settings = &m_settings;
    info.userState = &m_user;
    info.windowList = &m_windows;
    info.path = path;
    info.name = name;
    auto editor = std::make_unique<EditMacro>(info);
    // A 10 ms first-step delay keeps runs short; tests that need time to watch a step raise it
    // again.
    editor->setFirstStepDelay(10);
    // A fixed position keeps the editor on screen, so drags through real pointer input and the
    // screen grabs land on its widgets.
    editor->move(100, 50);
    editor->show();
    // The wait for exposure matters to the tests that read screen pixels or drive the X server's
    // pointer, since both need a mapped window.
    if (!QTest::qWaitForWindowExposed(editor.get()))
        return nullptr;
    return editor;
}

void TestEditorX11::verifyRows(EditMacro &editor)
{
    // The list's row count must equal the model's step count before each row is checked.
    QCOMPARE(editor.stepList.count(), editor.steps().size());
    for (int n = 1; n <= editor.steps().size(); ++n) {
        // ensureRowVisible scrolls the row into view and returns it, so even rows far down the
        // list are checked while shown.
        MacroTableItem *row = editor.stepList.ensureRowVisible(n);
        QVERIFY2(row, qPrintable(QString("row %1").arg(n)));
        QCOMPARE(row->index(), n);
        // Each row must carry the very record of the step at its position, not just an equal
        // value.
        QCOMPARE(row->node().record, editor.steps().at(n - 1).record);
        QVERIFY(row->isVisible());
    }
    // The add-to-row box allows positions up to one past the last step; with three steps its
    // maximum is 4, and with none it is 1.
    QCOMPARE(editor.addToRowBox.maximum(), editor.steps().size() + 1);
    // Undo and Redo must be enabled exactly when their stacks are non-empty, after every edit.
    QCOMPARE(editor.undoButton.isEnabled(), !editor.undoStack().isEmpty());
    QCOMPARE(editor.redoButton.isEnabled(), !editor.redoStack().isEmpty());
}

QString TestEditorX11::savedValues(EditMacro &editor)
{
    QSignalSpy saved(&editor, &EditMacro::saveSignalse);
    editor.saveButton.click();
    // The check fails unless the save signal fired exactly once; zero or two emissions both give
    // "not saved".
    if (saved.count() != 1)
        return QStringLiteral("not saved");
    const MacroReadResult read = readMacroSteps(editor.filePath());
    return read.status == MacroFileStatus::ok ? values(read.steps) : QStringLiteral("unreadable");
}

// The title bar's account part: the shared menu opens inside the editor and is given back when
// the editor goes; logged out, the log-in button opens the QR-code log-in.
void TestEditorX11::accountArea()
{
    QWidget menu; // stands in for the main window's account menu
    // The editor is handed this widget as the shared account menu through the user state.
    m_user.menu = &menu;
    const QString path = writeMacro("account", waits({ 10 }));
    QVERIFY(!path.isEmpty());
    auto editor = open(path);
    QVERIFY(editor);
    // Logged out, title button 1 carries the log-in caption.
    QCOMPARE(editor->titleButtons.at(1)->text(), QStringLiteral("登录享受更多权益"));
    // Title button 2 toggles the menu: the first press shows it inside the editor, the second
    // hides it, and the third leaves it open for the log-in check below.
    editor->titleButtons.at(2)->click();
    QVERIFY(menu.isVisible());
    QCOMPARE(menu.parentWidget(), editor.get());
    editor->titleButtons.at(2)->click();
    QVERIFY(!menu.isVisible());
    editor->titleButtons.at(2)->click();

    QString opened;
    bool listed = false;
    // The watcher records the class of the dialog the log-in button opens and whether it joined
    // the window list, then rejects it.
    answerNextModal([&](QDialog *d) {
        opened = QString::fromLatin1(d->metaObject()->className());
        listed = m_windows.contains(d);
        d->reject();
    });
    editor->titleButtons.at(1)->click();
    QCOMPARE(opened, QStringLiteral("Qllq"));
    QVERIFY(listed);
    // Opening the log-in dialog hides the account menu that was left open.
    QVERIFY(!menu.isVisible());
    // After the rejected log-in the user level is still 0.
    QCOMPARE(m_user.level, 0);
    // Destroying the editor must hand the menu back with no parent, or the menu would be deleted
    // with the editor while the user state still points to it.
    editor.reset();
    QCOMPARE(menu.parentWidget(), nullptr);
}

bool TestEditorX11::waitForRunEnd(EditMacro &editor, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The 5 ms wait keeps the event loop running, so the run's end can reach the editor while the
    // loop polls.
    while (editor.isRunning() && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    return !editor.isRunning();
}

// Answers the modal dialog that the next action opens, from inside its modal run.
void TestEditorX11::answerNextModal(const std::function<void(QDialog *)> &answer, QObject *scope)
{
    // Unless given a scope, a watcher is parented to m_watchers, which cleanup() deletes, so a
    // watcher left unanswered ends with its test.
    testsupport::answerNextBox<QDialog>(answer, scope ? scope : m_watchers.get());
}

void TestEditorX11::opensFileIntoNumberedRows()
{
    const QString path
        = writeMacro("open", waits({ 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24 }));
    QVERIFY(!path.isEmpty());
    // The file's bytes are captured before the editor opens it, so the end of the test can prove
    // that unsaved edits leave it byte for byte unchanged.
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    auto editor = open(path);
    QVERIFY(editor);
    QCOMPARE(values(editor->steps()), QString("11 12 13 14 15 16 17 18 19 20 21 22 23 24"));
    // The add-to-row box starts at -1, the value that appends, as the "append with -1" row of
    // editSequences shows.
    QCOMPARE(editor->addToRowBox.minimum(), -1);
    QCOMPARE(editor->addToRowBox.value(), -1);
    verifyRows(*editor);
    QVERIFY(!editor->undoButton.isEnabled());
    QVERIFY(!editor->redoButton.isEnabled());
    MacroTableItem *row = editor->stepList.ensureRowVisible(3);
    QCOMPARE(row->title(), QStringLiteral("等待"));
    // A wait row must show either a delay text or a parameter text, not blank cells.
    QVERIFY(!row->delayText().isEmpty() || !row->paramText().isEmpty());
    QCOMPARE(editor->stepList.headerRow()->indexLabel.text(), QStringLiteral("序号"));

    // What the screen shows: the blue Run button and the tool icons, drawn from resources.
    editor->stepList.ensureRowVisible(1);
    VERIFY_SCREEN_SHOWS(editor.get()); // the last paint has reached the screen
    // Grabbing window 0 captures the whole screen, and global coordinates from mapToGlobal index
    // it directly.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString shot = qEnvironmentVariable("PLENVO_SCREENSHOT_DIR");
    if (!shot.isEmpty())
        screen.copy(editor->frameGeometry()).save(shot + "/macro_editor.png");
    // Samples 8 px in from the left edge of the Run button, at half its height.
    const QPoint runAt = editor->runButton.mapToGlobal(QPoint(8, editor->runButton.height() / 2));
    QCOMPARE(QColor(screen.pixel(runAt)), QColor(0x36, 0x70, 0xF7));
    // A widget counts as drawn when any of its pixels has a lightness below 200; an empty, light
    // area fails.
    const auto drawn = [&screen](const QWidget *w) {
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (QColor(screen.pixel(x, y)).lightness() < 200)
                    return true;
        return false;
    };
    for (QPushButton *b : { &editor->undoButton, &editor->stepSearchButton, &editor->renameButton })
        QVERIFY(drawn(b));
    // Rows handed to other steps while the list scrolled back up show their new texts.
    for (int n = 1; n <= 4; ++n)
        QVERIFY2(drawn(&editor->stepList.rowWidget(n)->indexLabel), qPrintable(QString("row %1").arg(n)));
    QVERIFY(m_windows.contains(editor.get()));

    // Edits that are not saved leave the file as it was; closing asks nothing.
    editor->onRemoveStep(1);
    // Title button 5 closes the editor; it only hides, and the window list keeps it until the
    // object is destroyed.
    editor->titleButtons.at(5)->click();
    QVERIFY(!editor->isVisible());
    // Three entries: the ball, the main widget and this editor.
    QCOMPARE(m_windows.size(), 3);
    editor.reset();
    QCOMPARE(m_windows.size(), 2); // it took itself off the list
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void TestEditorX11::unreadableFileLeavesListEmptyAndIsNotOverwritten()
{
    const QString path = m_dir->filePath("damaged.tvmc");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The JSON breaks off mid-object, so the file cannot be parsed.
        f.write("{\"data\": [ {\"ST\": 10, \"data\"");
    }
    auto editor = open(path);
    QVERIFY(editor);
    QCOMPARE(editor->steps().size(), 0);
    QCOMPARE(editor->stepList.count(), 0);
    // A step is added so there is content that could overwrite the damaged file.
    editor->addNode(testsupport::waitStep(5));
    QSignalSpy saved(editor.get(), &EditMacro::saveSignalse);
    // The box that reports the failed save is hidden rather than answered.
    answerNextModal([](QDialog *d) { d->hide(); });
    // saveFile() returns false and emits nothing, and the damaged bytes are still on disk
    // afterwards.
    QVERIFY(!editor->saveFile());
    QCOMPARE(saved.count(), 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("{\"data\": [ {\"ST\": 10, \"data\""));
}

// Operations, one token each: "a7@0" adds a wait 7 with the add-to-row box at 0; "c2@-1"
// copies row 2 the way a row's copy dialog hands it over; "r2" deletes row 2 with its strip's
// delete button; "m1>3" moves row 1 to row 3 as a drop does; "u" undo; "d" redo.
void TestEditorX11::editSequences_data()
{
    QTest::addColumn<QList<int>>("file");
    QTest::addColumn<QString>("ops");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("undoDepth");
    QTest::addColumn<int>("redoDepth");

    const QList<int> three { 1, 2, 3 };
    // With the box at 0 or 1 the new step goes first, at n+1 or -1 it goes last, and at 2 it goes
    // before the current row 2.
    QTest::newRow("append with -1") << three << "a7@-1"
                                    << "1 2 3 7" << 1 << 0;
    QTest::newRow("box 0 puts first") << three << "a7@0"
                                      << "7 1 2 3" << 1 << 0;
    QTest::newRow("box 1 puts first") << three << "a7@1"
                                      << "7 1 2 3" << 1 << 0;
    QTest::newRow("box n+1 appends") << three << "a7@4"
                                     << "1 2 3 7" << 1 << 0;
    QTest::newRow("box in the middle") << three << "a7@2"
                                       << "1 7 2 3" << 1 << 0;
    // Three inserts give 7 8 1 2 3 9; three undos go back to 1 2 3 with all three entries on the
    // redo stack.
    QTest::newRow("three inserts undone") << three << "a7@0 a8@2 a9@-1 u u u"
                                          << "1 2 3" << 0 << 3;
    QTest::newRow("three inserts redone") << three << "a7@0 a8@2 a9@-1 u u u d d d"
                                          << "7 8 1 2 3 9" << 3 << 0;
    QTest::newRow("remove row 2, undo") << three << "r2 u"
                                        << "1 2 3" << 0 << 1;
    QTest::newRow("remove row 2, undo, redo") << three << "r2 u d"
                                              << "1 3" << 1 << 0;
    QTest::newRow("move down, undo") << three << "m1>3 u"
                                     << "1 2 3" << 0 << 1;
    QTest::newRow("move down, undo, redo") << three << "m1>3 u d"
                                           << "2 3 1" << 1 << 0;
    QTest::newRow("move up") << QList<int> { 1, 2, 3, 4, 5 } << "m5>2"
                             << "1 5 2 3 4" << 1 << 0;
    QTest::newRow("copy appends at the box, not after the row") << three << "c1@-1"
                                                                << "1 2 3 1" << 1 << 0;
    QTest::newRow("copy to the top") << three << "c3@0"
                                     << "3 1 2 3" << 1 << 0;
    // r1 then u leaves one redo entry; the new add clears it, so the stacks end at 1 and 0.
    QTest::newRow("new entry empties redo") << three << "r1 u a9@-1"
                                            << "1 2 3 9" << 1 << 0;
    QTest::newRow("remove all, undo all") << three << "r1 r1 r1 u u u"
                                          << "1 2 3" << 0 << 3;
    // Trace: r2 gives 1 3 4, a5@2 gives 1 5 3 4, m4>1 gives 4 1 5 3, c2@0 gives 1 4 1 5 3, u gives
    // 4 1 5 3, r3 gives 4 1 3 and clears redo, u u go back to 1 5 3 4, and d gives 4 1 5 3, with 3
    // undo entries and 1 redo entry.
    QTest::newRow("mixed") << QList<int> { 1, 2, 3, 4 } << "r2 a5@2 m4>1 c2@0 u r3 u u d"
                           << "4 1 5 3" << 3 << 1;
    // The first two undos act on empty stacks; a4@0 then adds one entry, its undo moves it to
    // redo, and the last undo finds nothing.
    QTest::newRow("undo past the start does nothing") << three << "u u a4@0 u u"
                                                      << "1 2 3" << 0 << 1;
}

void TestEditorX11::editSequences()
{
    QFETCH(QList<int>, file);
    QFETCH(QString, ops);
    QFETCH(QString, expected);
    QFETCH(int, undoDepth);
    QFETCH(int, redoDepth);

    auto editor = open(writeMacro("seq", waits(file)));
    QVERIFY(editor);
    // Each token's first character picks the operation; the rest holds its numbers, separated by
    // '@' or '>'.
    for (const QString &op : ops.split(' ', Qt::SkipEmptyParts)) {
        const QChar c = op.at(0);
        if (c == 'a' || c == 'c') {
            const QStringList parts = op.mid(1).split('@');
            // The box is set before the add, because adds and copies read their position from it.
            editor->addToRowBox.setValue(parts.at(1).toInt());
            if (c == 'a')
                editor->addNode(testsupport::waitStep(parts.at(0).toInt()));
            else
                emit editor->stepList.addItemSignalse(
                    cloneActionData(editor->steps().at(parts.at(0).toInt() - 1)));
            // Adding or copying leaves the box where it was set.
            QCOMPARE(editor->addToRowBox.value(), parts.at(1).toInt());
        } else if (c == 'r') {
            MacroTableItem *row = editor->stepList.ensureRowVisible(op.mid(1).toInt());
            QVERIFY(row);
            // The strip's close button deletes the row.
            row->operateStrip->closeButton.click();
        } else if (c == 'm') {
            const QStringList parts = op.mid(1).split('>');
            const int from = parts.at(0).toInt() - 1;
            const int to = parts.at(1).toInt() - 1;
            // The swap signal takes 0-based indices and moveItem takes 1-based rows, so "m1>3"
            // sends (0, 2) and then moves row 1 to row 3.
            emit editor->stepList.swpSignalse(from, to);
            editor->stepList.moveItem(from + 1, to + 1);
        } else if (c == 'u') {
            editor->undoButton.click();
        } else if (c == 'd') {
            editor->redoButton.click();
        }
        // Rows, numbering, box maximum and Undo/Redo state are checked after every single
        // operation, not only at the end.
        verifyRows(*editor);
    }
    QCOMPARE(values(editor->steps()), expected);
    QCOMPARE(editor->undoStack().size(), undoDepth);
    QCOMPARE(editor->redoStack().size(), redoDepth);
    // The saved file must hold the same order the editor shows.
    QCOMPARE(savedValues(*editor), expected);
}

void TestEditorX11::batchDeleteAndItsUndo()
{
    auto editor = open(writeMacro("batch", waits({ 1, 2, 3, 4, 5 })));
    QVERIFY(editor);
    // Undo is disabled by hand first, so the check after the delete proves that the delete itself
    // enabled it.
    editor->undoButton.setEnabled(false);
    const bool wasOn = EditMacro::s_batchEdit;
    editor->batchEditButton.click();
    if (wasOn) // another editor had left the shared flag on: the first press only turns it off
        editor->batchEditButton.click();
    QVERIFY(editor->deleteButton.isVisible());
    QVERIFY(editor->cancelButton.isVisible());
    for (int n : { 2, 4 }) {
        MacroTableItem *row = editor->stepList.ensureRowVisible(n);
        QVERIFY(row->checkBox.isVisible());
        // A press on the row, away from its check box and strip, ticks it.
        QTest::mouseClick(&row->paramLabel, Qt::LeftButton);
        QVERIFY(row->isChecked());
    }
    // Row 1 was not clicked and stays unticked.
    QVERIFY(!editor->stepList.isChecked(1));
    // Both ticked rows go in one delete: 1 2 3 4 5 becomes 1 3 5.
    editor->deleteButton.click();
    QCOMPARE(values(editor->steps()), QString("1 3 5"));
    verifyRows(*editor);
    QVERIFY(editor->deleteButton.isVisible()); // batch mode stays on
    QVERIFY(editor->undoButton.isEnabled());
    VERIFY_SCREEN_SHOWS(editor.get());

    // One undo brings back both rows, so the batch delete is a single undo entry.
    editor->undoButton.click();
    QCOMPARE(values(editor->steps()), QString("1 2 3 4 5"));
    verifyRows(*editor);
    VERIFY_SCREEN_SHOWS(editor.get());
    editor->redoButton.click();
    QCOMPARE(values(editor->steps()), QString("1 3 5"));
    verifyRows(*editor);
    QCOMPARE(savedValues(*editor), QString("1 3 5"));

    // Cancel leaves batch mode: the delete button and the check boxes hide.
    editor->cancelButton.click();
    QVERIFY(!editor->deleteButton.isVisible());
    QVERIFY(!editor->stepList.ensureRowVisible(1)->checkBox.isVisible());
    VERIFY_SCREEN_SHOWS(editor.get());
    // Outside batch mode a press on a row ticks nothing.
    MacroTableItem *row = editor->stepList.ensureRowVisible(2);
    QTest::mouseClick(&row->paramLabel, Qt::LeftButton);
    QVERIFY(!row->isChecked());
}

void TestEditorX11::clearAllAsksAndCanBeUndone()
{
    auto editor = open(writeMacro("clear", waits({ 1, 2, 3 })));
    QVERIFY(editor);
    QString question;
    // The first Clear is answered with Cancel while the watcher records the label that mentions
    // clearing.
    answerNextModal([&](QDialog *d) {
        const auto labels = d->findChildren<QLabel *>();
        for (QLabel *l : labels)
            if (l->text().contains(QStringLiteral("清空")))
                question = l->text();
        static_cast<BaseDialog *>(d)->cancelButton.click();
    });
    editor->clearButton.click();
    QCOMPARE(question, QStringLiteral("是否确定清空全部数据"));
    QCOMPARE(values(editor->steps()), QString("1 2 3"));
    VERIFY_SCREEN_SHOWS(editor.get());

    // The second Clear is confirmed with OK and empties the list.
    answerNextModal([](QDialog *d) { static_cast<BaseDialog *>(d)->okButton.click(); });
    editor->clearButton.click();
    QCOMPARE(editor->steps().size(), 0);
    verifyRows(*editor);
    // With no steps left the box maximum is 1, the one position that appends.
    QCOMPARE(editor->addToRowBox.maximum(), 1);
    VERIFY_SCREEN_SHOWS(editor.get());
    // A single undo restores all three steps.
    editor->undoButton.click();
    QCOMPARE(values(editor->steps()), QString("1 2 3"));
    verifyRows(*editor);
    VERIFY_SCREEN_SHOWS(editor.get());
}

void TestEditorX11::searchShowsMatchingRows_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("鼠标") << QStringLiteral("鼠标") << QList<int> { 1, 2 };
    QTest::newRow("等待") << QStringLiteral("等待") << QList<int> { 3, 4 };
    QTest::newRow("characters in any order") << QStringLiteral("动移") << QList<int> { 1 };
    QTest::newRow("empty shows all") << QString() << QList<int> { 1, 2, 3, 4, 5 };
    QTest::newRow("nothing matches") << QStringLiteral("xyz") << QList<int> {};
}

void TestEditorX11::searchShowsMatchingRows()
{
    QFETCH(QString, query);
    QFETCH(QList<int>, shown);
    // Five rows: mouse move, mouse click, a wait, a random stop and a key step; each data row
    // lists the rows its query keeps.
    StepList steps { createActionData(int(ActionKind::mouseMove)),
        createActionData(int(ActionKind::mouseClick)), testsupport::waitStep(1),
        createActionData(int(ActionKind::randomStop)), createActionData(int(ActionKind::keysetclide)) };
    auto editor = open(writeMacro("search", steps));
    QVERIFY(editor);
    editor->stepSearchEdit.setText(query);
    // Return in the search field applies the query.
    QTest::keyClick(&editor->stepSearchEdit, Qt::Key_Return);
    for (int n = 1; n <= 5; ++n) {
        // A row is shown only when each character of the query occurs in its title, in any order;
        // an empty query shows all rows.
        QCOMPARE(editor->stepList.isRowShown(n), shown.contains(n));
        MacroTableItem *row = editor->stepList.ensureRowVisible(n);
        // ensureRowVisible returns null for a row the search hides.
        QCOMPARE(row != nullptr, shown.contains(n));
        if (row) // hidden rows keep their numbers
            QCOMPARE(row->index(), n);
    }
    // A row added later is shown.
    editor->addNode(testsupport::waitStep(9));
    QVERIFY(editor->stepList.isRowShown(6));
}

void TestEditorX11::dragRow(EditMacro &editor, int row, QPoint to, int hold)
{
    MacroTableItem *w = editor.stepList.ensureRowVisible(row);
    QVERIFY(w);
    // On the parameter text, away from the check box and the strip.
    const QPoint start = w->paramLabel.mapToGlobal(QPoint(10, w->paramLabel.height() / 2));
    platform::Input &in = platform::input();
    // The pointer moves to the row first and waits 50 ms, so the move reaches the row before the
    // press.
    QVERIFY(in.moveTo(start));
    QTest::qWait(50);
    QVERIFY(in.press(platform::MouseButton::Left));
    QTest::qWait(30);
    // Six 1 px diagonal moves carry the press past the pick-up threshold before the long travel
    // starts.
    for (int i = 1; i <= 6; ++i) {
        in.moveTo(start + QPoint(i, i));
        QTest::qWait(15);
    }
    const QPoint from = start + QPoint(6, 6);
    // Ten moves cover the rest linearly; from (110, 300) to (310, 500) the first lands at (130,
    // 320) and the tenth at the target.
    for (int i = 1; i <= 10; ++i) {
        in.moveTo(from + (to - from) * i / 10);
        QTest::qWait(15);
    }
    // The pointer stays still at the target for `hold` ms, which lets an auto-scroll run before
    // the release.
    QTest::qWait(hold);
    QVERIFY(in.release(platform::MouseButton::Left));
    // 100 ms let the drop finish before the caller checks the list.
    QTest::qWait(100);
}

// Counts visible top-level row widgets, which is how the copy that follows the pointer during a
// drag appears.
int floatingCopies()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return int(std::count_if(windows.begin(), windows.end(),
        [](QWidget *w) { return qobject_cast<MacroTableItem *>(w) && w->isVisible(); }));
}

void TestEditorX11::dragReordersAndUndoRestores()
{
    auto editor = open(writeMacro("drag", waits({ 1, 2, 3, 4, 5 })));
    QVERIFY(editor);
    QSignalSpy swapped(&editor->stepList, &MyScrollArea::swpSignalse);
    MacroTableItem *third = editor->stepList.ensureRowVisible(3);
    // 200 px into row 3 and 5 px below its middle.
    const QPoint intoThird = third->mapToGlobal(QPoint(200, third->height() / 2 + 5));
    dragRow(*editor, 1, intoThird);
    QCOMPARE(swapped.count(), 1);
    // The swap is reported once with 0-based indices (0, 2): the first step now sits third, giving
    // 2 3 1 4 5.
    QCOMPARE(swapped.at(0).at(0).toInt(), 0);
    QCOMPARE(swapped.at(0).at(1).toInt(), 2);
    QCOMPARE(values(editor->steps()), QString("2 3 1 4 5"));
    verifyRows(*editor);
    // The drop marker hides once the row is dropped.
    QVERIFY(!editor->stepList.dropMarker()->isVisible());
    // The floating copy went with the drop.
    QTRY_COMPARE(floatingCopies(), 0);
    VERIFY_SCREEN_SHOWS(editor.get());
    editor->undoButton.click();
    QCOMPARE(values(editor->steps()), QString("1 2 3 4 5"));
    verifyRows(*editor);
    VERIFY_SCREEN_SHOWS(editor.get());
    editor->redoButton.click();
    QCOMPARE(values(editor->steps()), QString("2 3 1 4 5"));
    QCOMPARE(savedValues(*editor), QString("2 3 1 4 5"));
}

// Where the pointer is released: a row's number (1-based) with "top"/"mid" inside it, "header"
// (the column header above row 1), "below" (under the last row), "above" (above the list).
void TestEditorX11::dropRules_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("moved");

    QTest::newRow("down into row 3 goes above row 4") << 1 << "3 mid"
                                                      << "2 3 1 4 5" << true;
    QTest::newRow("down into row 5 goes above the last") << 2 << "5 mid"
                                                         << "1 3 4 2 5" << true;
    // Row 5 dropped in the middle of row 2 goes below it: 1 2 5 3 4.
    QTest::newRow("up into row 2 goes below it") << 5 << "2 mid"
                                                 << "1 2 5 3 4" << true;
    QTest::newRow("up into row 1 goes below it") << 4 << "1 top"
                                                 << "1 4 2 3 5" << true;
    QTest::newRow("onto the header goes first") << 4 << "header"
                                                << "4 1 2 3 5" << true;
    QTest::newRow("below the last row goes last") << 2 << "below"
                                                  << "1 3 4 5 2" << true;
    // Dropping a row on its own place still emits the swap and adds an undo entry, though the
    // order stays 1 2 3 4 5.
    QTest::newRow("own place moves nothing") << 3 << "3 mid"
                                             << "1 2 3 4 5" << true;
    // A release above the list emits nothing, moves nothing and adds no undo entry.
    QTest::newRow("above the list is ignored") << 2 << "above"
                                               << "1 2 3 4 5" << false;
}

void TestEditorX11::dropRules()
{
    QFETCH(int, row);
    QFETCH(QString, place);
    QFETCH(QString, expected);
    QFETCH(bool, moved);

    auto editor = open(writeMacro("rules", waits({ 1, 2, 3, 4, 5 })));
    QVERIFY(editor);
    MyScrollArea &list = editor->stepList;
    // Scrolling to the top first keeps the header and the upper rows on screen for the target
    // point.
    list.ensureRowVisible(1);
    QPoint to;
    if (place == "header") {
        // Half a row height into the header.
        to = list.headerRow()->mapToGlobal(QPoint(200, MacroTableItem::kHeight / 2));
    } else if (place == "below") {
        MacroTableItem *last = list.ensureRowVisible(5);
        // 30 px below the bottom edge of the last row.
        to = last->mapToGlobal(QPoint(200, last->height() + 30));
    } else if (place == "above") {
        // 20 px above the top edge of the list.
        to = list.mapToGlobal(QPoint(200, -20));
    } else {
        const QStringList parts = place.split(' ');
        MacroTableItem *target = list.ensureRowVisible(parts.at(0).toInt());
        // "top" aims 5 px into the row, "mid" at its half height.
        to = target->mapToGlobal(QPoint(200, parts.at(1) == "top" ? 5 : target->height() / 2));
    }
    QSignalSpy swapped(&list, &MyScrollArea::swpSignalse);
    dragRow(*editor, row, to);
    QCOMPARE(swapped.count(), moved ? 1 : 0);
    QCOMPARE(values(editor->steps()), expected);
    // Exactly one undo entry for each drop that moved, none otherwise.
    QCOMPARE(editor->undoStack().size(), moved ? 1 : 0);
    verifyRows(*editor);
    if (moved) {
        // For a moving drop, a single undo restores the file's order.
        editor->undoButton.click();
        QCOMPARE(values(editor->steps()), QString("1 2 3 4 5"));
        verifyRows(*editor);
    }
}

void TestEditorX11::holdingAboveTheListScrollsUp()
{
    QList<int> ids;
    for (int i = 1; i <= 40; ++i)
        ids << i;
    // Forty rows make the list long enough that scrolled to the end its bar is past 200 px.
    auto editor = open(writeMacro("scroll", waits(ids)));
    QVERIFY(editor);
    MyScrollArea &list = editor->stepList;
    QScrollBar *bar = list.verticalScrollBar();
    list.ensureRowVisible(40);
    const int bottom = bar->value();
    QVERIFY(bottom > 200);
    QVERIFY(list.ensureRowVisible(38));
    // Held 10 px above the list for about a second: 10 px every 100 ms.
    dragRow(*editor, 38, list.mapToGlobal(QPoint(200, -10)), 1000);
    // About a second of scrolling at the rate above gives roughly 100 px; 50 to 150 px allows for
    // timing slack.
    const int scrolled = bottom - bar->value();
    QVERIFY2(scrolled >= 50 && scrolled <= 150, qPrintable(QString::number(scrolled)));
    // Released above the list: nothing moved.
    QCOMPARE(editor->undoStack().size(), 0);
    // Step index 37 still holds wait 38, so the dragged row did not move.
    QCOMPARE(editor->steps().at(37).as<StopData>()->value, 38);
}

void TestEditorX11::catalogueHasItsGroups()
{
    auto editor = open(writeMacro("cat", waits({ 1, 2 })));
    QVERIFY(editor);
    // Twenty-two entries in six groups; the group sizes 3+3+4+2+6+4 add up to the same 22.
    QCOMPARE(editor->catalogueEntries.size(), 22);
    QCOMPARE(editor->categoryHeaders.size(), 6);
    QList<int> sizes;
    QStringList captions;
    for (MacroTitleItem *h : editor->categoryHeaders) {
        sizes << h->body()->findChildren<MacroItem *>().size();
        captions << h->captionLabel.text();
    }
    QCOMPARE(sizes, (QList<int> { 3, 3, 4, 2, 6, 4 }));
    QCOMPARE(
        captions, (QStringList { "鼠标操作", "键盘操作", "图色识别", "等待任务", "流程任务", "常用任务" }));
    QStringList titles;
    for (int i = 0; i < 22; ++i) {
        MacroItem *item = editor->catalogueEntries.at(i);
        // Each entry's index equals its position in the list, the kind it adds.
        QCOMPARE(item->index, i);
        titles << item->title();
    }
    QCOMPARE(titles.join(' '),
        QStringLiteral(
            "鼠标移动 鼠标点击 滚轮滚动 键盘点击 快捷输入 快捷按键 找图 找色 文字识别 匹配颜色 等待 随机等待 "
            "插入鼠标回放 插入鼠标宏 循环 跳转到指定步骤 判断跳转 结束宏运行 启动/关闭程序 打开网页 打开文件 "
            "关机/重启/休眠"));
    // Entry 10 has a help tooltip; entry 6 has none.
    QCOMPARE(editor->catalogueEntries.at(10)->helpButton.toolTip(), QStringLiteral("等待一会执行下一个任务"));
    QVERIFY(editor->catalogueEntries.at(6)->helpButton.toolTip().isEmpty());

    // Search: every character of the text in the title; headers hide while searching.
    editor->catalogueSearchEdit.setText(QStringLiteral("等待"));
    QTest::keyClick(&editor->catalogueSearchEdit, Qt::Key_Return);
    QStringList shown;
    for (MacroItem *item : editor->catalogueEntries)
        if (!item->isHidden())
            shown << item->title();
    QCOMPARE(shown, (QStringList { "等待", "随机等待" }));
    for (MacroTitleItem *h : editor->categoryHeaders)
        QVERIFY(h->isHidden());
    // Clearing the field and pressing the search button shows every entry and every header again.
    editor->catalogueSearchEdit.clear();
    editor->catalogueSearchButton.click();
    for (MacroItem *item : editor->catalogueEntries)
        QVERIFY(!item->isHidden());
    for (MacroTitleItem *h : editor->categoryHeaders)
        QVERIFY(!h->isHidden());

    // A press on a header folds its group, another unfolds it.
    MacroTitleItem *keys = editor->categoryHeaders.at(1);
    QTest::mouseClick(&keys->captionLabel, Qt::LeftButton);
    QVERIFY(keys->body()->isHidden());
    QTest::mouseClick(&keys->captionLabel, Qt::LeftButton);
    QVERIFY(!keys->body()->isHidden());
}

void TestEditorX11::catalogueEntriesAddTheirSteps_data()
{
    QTest::addColumn<int>("kind");
    // One data row per kind, 0 to 21, named after its number.
    for (int kind = 0; kind < 22; ++kind)
        QTest::newRow(qPrintable(QString::number(kind))) << kind;
}

void TestEditorX11::catalogueEntriesAddTheirSteps()
{
    QFETCH(int, kind);
    auto editor = open(writeMacro("add", waits({ 1, 2, 3 })));
    QVERIFY(editor);
    // Spin box positions by kind: first, in the middle, at the end.
    const int box = QList<int> { 0, 2, -1 }.at(kind % 3);
    editor->addToRowBox.setValue(box);
    // Kinds whose empty form OK refuses start from a filled one: the kind's pending record,
    // which the next new dialog of the kind shows.
    MacroDialogNode filled = createActionData(kind);
    if (auto *r = filled.as<KeysetClideData>())
        r->key = Qt::Key_A;
    if (auto *r = filled.as<FindPictureData>()) {
        r->picture = QImage(8, 8, QImage::Format_RGB32);
        r->picture.fill(Qt::red);
    }
    if (auto *r = filled.as<LanguageData>())
        r->text = QStringLiteral("文字");
    // A one-step macro file and a one-line recording give the insert-macro, playback and file
    // kinds real paths to point at.
    const QString macroFile = writeMacro("nested", waits({ 1 }));
    const QString recording = m_dir->filePath("rec.tvmr");
    {
        QFile f(recording);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("1:0:10\n");
    }
    if (auto *r = filled.as<MousePlaybackData>())
        r->path = recording.chopped(5);
    if (auto *r = filled.as<InsertMacroData>())
        r->path = macroFile;
    if (auto *r = filled.as<WebData>())
        r->url = QStringLiteral("https://www.plenvo.example");
    if (auto *r = filled.as<FileData>())
        r->path = recording;
    // Kinds for which createActionDialog returns null get no seed record.
    if (std::unique_ptr<ActionDialog> seed = createActionDialog(kind, StepCount(0)))
        seed->setDataCopy(filled);
    QString refused;
    QObject scope; // the watcher of a refusal prompt ends with this row
    // The first modal must be the dialog for this kind; its OK is clicked, and a second watcher
    // catches any box that refuses it.
    answerNextModal([&](QDialog *d) {
        auto *dialog = qobject_cast<ActionDialog *>(d);
        QVERIFY(dialog);
        QCOMPARE(int(dialog->kind()), kind);
        answerNextModal(
            [&, dialog](QDialog *second) {
                // The kind's own dialog may reach the inner watcher too; that case is passed over.
                if (second == dialog)
                    return;
                // Any other box counts as a refusal: its texts are joined with "|" and reported by
                // the check below.
                for (QLabel *l : second->findChildren<QLabel *>())
                    refused += l->text() + "|";
                second->hide();
                dialog->cancelButton.click();
            },
            &scope);
        dialog->okButton.click();
    });
    editor->catalogueEntries.at(kind)->addButton.click();
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    QCOMPARE(editor->steps().size(), 4);
    // The step's index follows from the box: -1 appends at index 3, 0 and 1 both put it at 0, and
    // 2 at 1.
    const int position = box == -1 ? 3 : qMax(box, 1) - 1;
    QCOMPARE(editor->steps().at(position).kind, kind);
    QVERIFY(editor->undoButton.isEnabled());
    verifyRows(*editor);
    VERIFY_SCREEN_SHOWS(editor.get());
    // One undo removes the added step again.
    editor->undoButton.click();
    QCOMPARE(values(editor->steps()), QString("1 2 3"));
    VERIFY_SCREEN_SHOWS(editor.get());
}

void TestEditorX11::renameIsCheckedAndReachesTheNextSave()
{
    auto editor = open(writeMacro("old", waits({ 1 })), QStringLiteral("old"));
    QVERIFY(editor);
    QStringList prompts;
    // Opens the rename box and types `name`; when a prompt is expected, a nested watcher records
    // its text, hides it and cancels the rename box.
    const auto typeName = [&](const QString &name, bool expectPrompt) {
        answerNextModal([&, name, expectPrompt](QDialog *d) {
            auto *box = static_cast<BaseDialog *>(d);
            auto *edit = box->findChild<QLineEdit *>();
            edit->setText(name);
            if (expectPrompt)
                answerNextModal([&](QDialog *prompt) {
                    for (QLabel *l : prompt->findChildren<QLabel *>())
                        if (l->text().contains(QStringLiteral("文件名")))
                            prompts << l->text();
                    prompt->hide();
                    box->cancelButton.click();
                });
            box->okButton.click();
            // OK with an empty name does nothing and leaves the box open, so Cancel is what closes
            // it.
            if (name.isEmpty()) // refused without a word; the box stays open
                box->cancelButton.click();
        });
        editor->renameButton.click();
    };
    // A name with '/' brings the prompt listing the characters a file name cannot hold, and the
    // name stays "old".
    typeName(QStringLiteral("a/b"), true);
    QCOMPARE(prompts, QStringList { QStringLiteral("文件名不能包含下列任何字符：\\ / : * ? \" < > |") });
    QCOMPARE(editor->macroName(), QStringLiteral("old"));
    typeName(QString(), false);
    QCOMPARE(editor->macroName(), QStringLiteral("old"));
    typeName(QStringLiteral("新名字"), false);
    // A valid name shows in the name label right away.
    QCOMPARE(editor->nameLabel.text(), QStringLiteral("新名字"));

    // The macro page renames the file when it hears the save, and the editor follows it.
    QSignalSpy saved(editor.get(), &EditMacro::saveSignalse);
    // The save signal carries the new name as its first argument.
    QVERIFY(editor->saveFile());
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).toString(), QStringLiteral("新名字"));
    const QString renamed = m_dir->filePath(QStringLiteral("新名字.tvmc"));
    // The file is renamed as the macro page would do on hearing the save, and the editor is
    // pointed at the new path.
    QVERIFY(QFile::rename(editor->filePath(), renamed));
    editor->setFilePath(renamed);
    editor->addNode(testsupport::waitStep(2));
    // The next save writes to the renamed file, so both steps are there and no "old.tvmc" is
    // written again.
    QVERIFY(editor->saveFile());
    const MacroReadResult read = readMacroSteps(renamed);
    QCOMPARE(values(read.steps), QString("1 2"));
    QVERIFY(!QFile::exists(m_dir->filePath("old.tvmc")));
    QFile f(renamed);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    // The saved document also carries name and time fields; the name is the new one.
    QCOMPARE(doc.value("name").toString(), QStringLiteral("新名字"));
    QCOMPARE(doc.value("time").toString(), QStringLiteral("1949/10/01-10:10:10"));
}

void TestEditorX11::failedSaveIsReportedAndEmitsNothing()
{
    // The folder does not exist, so the save cannot write the file.
    auto editor = open(m_dir->filePath("missing-folder/x.tvmc"));
    QVERIFY(editor);
    editor->addNode(testsupport::waitStep(1));
    QSignalSpy saved(editor.get(), &EditMacro::saveSignalse);
    QString shown;
    answerNextModal([&](QDialog *d) {
        for (QLabel *l : d->findChildren<QLabel *>())
            if (!l->text().isEmpty() && l->text() != QStringLiteral("提示"))
                shown = l->text();
        d->hide();
    });
    editor->saveButton.click();
    QCOMPARE(saved.count(), 0);
    QCOMPARE(shown, QStringLiteral("文件不可用"));
    // The failed save keeps the step and the undo history.
    QCOMPARE(editor->steps().size(), 1);
    QVERIFY(editor->undoButton.isEnabled());
}

void TestEditorX11::editingARowCanBeUndone()
{
    auto editor = open(writeMacro("editrow", waits({ 1, 2, 3 })));
    QVERIFY(editor);
    // Opens row 2's edit dialog from its strip, sets the wait value and confirms or cancels.
    const auto editRow2 = [&](int value, bool confirm) {
        answerNextModal([value, confirm](QDialog *d) {
            // Row 2 is a wait, so its dialog must be the wait dialog.
            auto *dialog = dynamic_cast<macroDialog_stop *>(d);
            QVERIFY(dialog);
            dialog->wait.value->setValue(value);
            if (confirm)
                dialog->okButton.click();
            else
                dialog->cancelButton.click();
        });
        editor->stepList.ensureRowVisible(2)->operateStrip->setButton.click();
    };
    // A cancelled edit changes nothing and adds no undo entry.
    editRow2(99, false);
    QCOMPARE(values(editor->steps()), QString("1 2 3"));
    QCOMPARE(editor->undoStack().size(), 0);
    VERIFY_SCREEN_SHOWS(editor.get());

    editRow2(77, true);
    QCOMPARE(values(editor->steps()), QString("1 77 3"));
    QVERIFY(editor->stepList.ensureRowVisible(2)->delayText().contains("77"));
    VERIFY_SCREEN_SHOWS(editor.get());
    editor->undoButton.click();
    QCOMPARE(values(editor->steps()), QString("1 2 3"));
    // After the undo, the row's delay text shows the old value again.
    QVERIFY(editor->stepList.ensureRowVisible(2)->delayText().startsWith("2ms"));
    editor->redoButton.click();
    QCOMPARE(values(editor->steps()), QString("1 77 3"));
    QVERIFY(editor->stepList.ensureRowVisible(2)->delayText().contains("77"));
    // An edit after an undo empties the redo stack.
    editor->undoButton.click();
    // The edit after an undo clears the redo stack, and the saved file holds the latest value.
    editRow2(55, true);
    QVERIFY(!editor->redoButton.isEnabled());
    QCOMPARE(savedValues(*editor), QString("1 55 3"));
}

void TestEditorX11::runWhileAnotherRunsAsksFirst()
{
    // A second run that waits 10000 keeps the shared run slot busy for the whole test.
    auto other = std::make_unique<testsupport::MacroProbe>(waits({ 10000 }), 10, QStringLiteral("别的宏"));
    other->start();
    // The editor's Run is clicked only once the other run has started its first step.
    QVERIFY(other->waitForSteps(1));
    auto editor = open(writeMacro("second", waits({ 10 })), QStringLiteral("second"));
    QVERIFY(editor);

    // Unanswered, the warning closes by itself after 5 s and nothing starts.
    QString text;
    // This watcher reads the warning but does not answer it, so the warning closes by itself.
    answerNextModal([&](QDialog *d) {
        for (QLabel *l : d->findChildren<QLabel *>())
            if (l->text().startsWith(QStringLiteral("是否先关闭")))
                text = l->text();
    });
    QElapsedTimer clock;
    clock.start();
    editor->clickRun();
    QCOMPARE(text, QStringLiteral("是否先关闭正在运行的宏文件：\n别的宏"));
    // 4900 ms leaves a little slack below the 5 s the warning stays open.
    QVERIFY(clock.elapsed() >= 4900);
    QVERIFY(!editor->isRunning());
    // The other macro is still the current run.
    QCOMPARE(currentMacroName(), QStringLiteral("别的宏"));

    // "确定" stops the other run; about 100 ms later this editor's run starts (and saves first).
    QSignalSpy saved(editor.get(), &EditMacro::saveSignalse);
    // OK in the warning stops the other run; this editor's own run then starts.
    answerNextModal([](QDialog *d) { static_cast<BaseDialog *>(d)->okButton.click(); });
    editor->clickRun();
    // Run saves first, so the save signal marks this run's start.
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
    QTRY_VERIFY(!other->runner()->isRunning());
    QVERIFY(waitForRunEnd(*editor));
    other.reset();
}

void TestEditorX11::runEndsWithCaptionBallAndOneReport()
{
    auto editor = open(writeMacro("run", waits({ 100, 100 })), QStringLiteral("run"));
    QVERIFY(editor);
    QCOMPARE(editor->runButton.text(), QStringLiteral("运行录制文件(F6)"));
    // The Run button keeps a fixed size of 203 by 42.
    QCOMPARE(editor->runButton.size(), QSize(203, 42));
    QSignalSpy saved(editor.get(), &EditMacro::saveSignalse);
    // Taken before the click, so the reported start time can be bounded.
    const QDateTime before = QDateTime::currentDateTime();
    editor->clickRun();
    QVERIFY(editor->isRunning());
    QCOMPARE(editor->runButton.text(), QStringLiteral("正在运行宏(F6)"));
    QCOMPARE(m_ball->mode, int(sphere::CountUp));
    QCOMPARE(m_ball->statusText, QStringLiteral("执行中(F6)"));
    QCOMPARE(currentMacroName(), QStringLiteral("run"));
    // Run saves the file once before starting.
    QCOMPARE(saved.count(), 1);

    QVERIFY(waitForRunEnd(*editor));
    QCOMPARE(editor->runButton.text(), QStringLiteral("运行录制文件(F6)"));
    QCOMPARE(m_ball->mode, int(sphere::Idle));
    VERIFY_SCREEN_SHOWS(editor.get());
    // One report is awaited, then 300 ms more would catch a second one that should not come.
    QVERIFY(m_server->waitForRequests(1, 30000));
    QTest::qWait(300);
    const QList<testsupport::LoggedRequest> reports = m_server->requests();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).path, kReportPath);
    const QJsonObject body = QJsonDocument::fromJson(reports.at(0).body).object();
    // QJsonObject keeps its keys sorted, so the list compares in alphabetical order.
    QCOMPARE(body.keys(),
        (QStringList {
            "channelNo", "deviceCode", "scanEndTime", "scanNum", "scanStartTime", "sid", "type" }));
    // sid and channelNo both equal the channelID "7" set in init(); scanNum is 2 for this two-step
    // macro.
    QCOMPARE(body.value("sid").toInt(), 7);
    QCOMPARE(body.value("type").toInt(), 4);
    QCOMPARE(body.value("scanNum").toInt(), 2);
    QCOMPARE(body.value("deviceCode").toString(), QStringLiteral("S-1-5-21-1-2-3KWZT"));
    QCOMPARE(body.value("channelNo").toString(), QStringLiteral("7"));
    const QDateTime start
        = QDateTime::fromString(body.value("scanStartTime").toString(), "yyyy/MM/dd hh:mm:ss");
    const QDateTime end = QDateTime::fromString(body.value("scanEndTime").toString(), "yyyy/MM/dd hh:mm:ss");
    QVERIFY(start.isValid() && end.isValid());
    // The start may be up to a second before `before`, since the time text has whole seconds only.
    QVERIFY(start >= before.addSecs(-1) && start <= end);
    QTRY_VERIFY(currentMacroThread() == nullptr);
}

void TestEditorX11::stopDuringLongWaitIsQuickAndReleasesButtons()
{
    // Press the left button (and keep it) on an empty corner, then wait 10 s.
    constexpr int kWaitS = 10;
    MouseClickData press;
    press.position = QPoint(1900, 1060);
    press.moveFirst = 1;
    press.action = 2;
    auto editor
        = open(writeMacro("stop", StepList { makeActionNode(press), testsupport::waitStep(kWaitS, 1) }));
    QVERIFY(editor);
    // 300 ms before the first step leaves time to catch both step starts.
    editor->setFirstStepDelay(300);
    editor->clickRun();
    // The QPointer turns null once the runner is deleted, which is how the test sees the run end.
    QPointer<macroThreadWorks> runner = editor->runner();
    QVERIFY(runner);
    QSignalSpy started(runner.data(), &macroThreadWorks::stepStarted);
    // Two started steps mean the press is done and the long wait has begun.
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, 10000);
    // Waits until the X server reports the button held.
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::serverButtonMask() & 1u, 10000);

    QElapsedTimer clock; // the wait began before this
    clock.start();
    // A second Run click stops the run; the editor is idle at once.
    editor->clickRun();
    QVERIFY(!editor->isRunning());
    QCOMPARE(editor->runButton.text(), QStringLiteral("运行录制文件(F6)"));
    // The run ends while most of the wait is still to go (how quickly is bench_stop's measure).
    QTRY_VERIFY_WITH_TIMEOUT(!runner, kWaitS * 1000 / 2);
    QVERIFY2(clock.elapsed() < kWaitS * 1000 / 2, qPrintable(QString("%1 ms").arg(clock.elapsed())));
    QCOMPARE(currentMacroThread(), nullptr);
    // Stopping released the button the press step held.
    QCOMPARE(testsupport::serverButtonMask() & 1u, 0u);
    // The user stopped it: one report.
    QVERIFY(m_server->waitForRequests(1, 30000));
    // 200 ms more would catch a second report that should not come.
    QTest::qWait(200);
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(QJsonDocument::fromJson(m_server->requests().at(0).body).object().value("scanNum").toInt(), 2);
}

void TestEditorX11::editingDuringRunDoesNotChangeWhatRuns()
{
    auto editor = open(writeMacro("edit", waits({ 300, 300, 300 })));
    QVERIFY(editor);
    editor->setFirstStepDelay(300); // time to watch the first step (Run saves the file first)
    editor->clickRun();
    // The spy is made after clickRun, so it counts from the first step on.
    QSignalSpy started(editor->runner(), &macroThreadWorks::stepStarted);
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 10000);
    // Delete every step and add another: the run goes on with the steps it started with.
    for (int i = 0; i < 3; ++i)
        editor->onRemoveStep(1);
    editor->addNode(testsupport::waitStep(5000, 0));
    QVERIFY(waitForRunEnd(*editor));
    // The run still started all three of its original steps, not the 5000 wait that was added.
    QCOMPARE(started.count(), 3);
    QCOMPARE(values(editor->steps()), QString("5000"));
}

void TestEditorX11::closingDuringRunStopsIt()
{
    auto editor = open(writeMacro("close", waits({ 10 })), QStringLiteral("close"));
    QVERIFY(editor);
    // A second step waits long enough that the run is still going when the editor closes.
    editor->addNode(testsupport::waitStep(10, 1));
    editor->clickRun();
    QPointer<macroThreadWorks> runner = editor->runner();
    QVERIFY(runner);
    // Title button 5 closes the editor mid-run, and the object is then destroyed.
    editor->titleButtons.at(5)->click();
    editor.reset();
    // Well before the 10 s wait would have ended by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!runner, 5000);
    QCOMPARE(currentMacroThread(), nullptr);
    QCOMPARE(m_ball->mode, int(sphere::Idle));
}

void TestEditorX11::stoppedFromOutsideLeavesTheEditorIdle_data()
{
    QTest::addColumn<bool>("byWarning");
    QTest::newRow("force stop") << false;
    QTest::newRow("确定 in another run's warning") << true;
}

void TestEditorX11::stoppedFromOutsideLeavesTheEditorIdle()
{
    QFETCH(bool, byWarning);
    // With autoHideMainWindow set, a run minimizes the shown main widget, and the checks below see
    // whether it comes back.
    m_settings.autoHideMainWindow = 1;
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    auto editor = open(writeMacro("long", waits({ 60000 })), QStringLiteral("long"));
    QVERIFY(editor);
    editor->clickRun();
    QPointer<macroThreadWorks> runner = editor->runner();
    QVERIFY(runner);
    QTRY_VERIFY(m_main->isMinimized());

    std::unique_ptr<EditMacro> other;
    if (byWarning) {
        // Another editor's Run: its warning's "确定" stops this run, and its own starts.
        other = open(writeMacro("other", waits({ 60000 })), QStringLiteral("other"));
        QVERIFY(other);
        // OK in the other editor's warning stops this run and starts the other.
        answerNextModal([](QDialog *d) { static_cast<BaseDialog *>(d)->okButton.click(); });
        other->clickRun();
        QTRY_VERIFY_WITH_TIMEOUT(other->isRunning(), 10000);
    } else {
        // What Ctrl+Shift+Delete does to the run it finds registered.
        currentMacroThread()->requestStop();
    }
    // The stopped run's runner is deleted, and the editor follows to idle.
    QTRY_VERIFY_WITH_TIMEOUT(!runner, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isRunning(), 10000);
    QCOMPARE(editor->runButton.text(), QStringLiteral("运行录制文件(F6)"));
    if (byWarning) {
        QCOMPARE(m_ball->statusText, QStringLiteral("执行中(F6)")); // the other run's
        QCOMPARE(currentMacroName(), QStringLiteral("other"));
        // Stops the other run; that user stop sends the one report counted below.
        other->clickRun();
        QVERIFY(!other->isRunning());
        QVERIFY(m_server->waitForRequests(1, 30000)); // the other run, stopped by its user
    } else {
        QCOMPARE(m_ball->mode, int(sphere::Idle));
        // After the force stop the main widget is restored and the ball is idle.
        QVERIFY(!m_main->isMinimized());
    }
    QTRY_VERIFY_WITH_TIMEOUT(currentMacroThread() == nullptr, 10000);

    // The next Run runs at once; nothing was reported for the run stopped from outside.
    editor->clickRun();
    QVERIFY(editor->isRunning());
    QCOMPARE(editor->runButton.text(), QStringLiteral("正在运行宏(F6)"));
    QCOMPARE(currentMacroName(), QStringLiteral("long"));
    // Past the 100 ms retry of the warning's "确定": a run that started once the other ended
    // is not clicked again, so no late warning asks about this run (the watchdog fails on one).
    QTest::qWait(300);
    QVERIFY(editor->isRunning());
    // Only the other editor's user-stopped run reported; the run stopped from outside sent
    // nothing.
    QCOMPARE(m_server->requests().size(), byWarning ? 1 : 0);
    editor->clickRun();
    QVERIFY(!editor->isRunning());
}

void TestEditorX11::closingDuringRunBringsTheMainWindowBack()
{
    m_settings.autoHideMainWindow = 1;
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    auto editor = open(writeMacro("hide", waits({ 60000 })), QStringLiteral("hide"));
    QVERIFY(editor);
    editor->clickRun();
    QVERIFY(editor->isRunning());
    QTRY_VERIFY(m_main->isMinimized());
    // Destroying the editor mid-run restores the main widget and ends the run.
    editor.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isMinimized(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(currentMacroThread() == nullptr, 10000);
}

// Expands to main(), which builds the application and runs the private slots in the order the
// class declares them, including the one defined below.
QTEST_MAIN(TestEditorX11)
// The step panel ends inside the window with its margin, its bar shows every caption whole and
// a step row elides a long parameter with "…".
void TestEditorX11::panelsAndRowsFitTheWindow()
{
    auto typing = createActionData(int(ActionKind::keysetInput));
    // A 200-character parameter far wider than its cell, to force elision.
    typing.as<KeysetInputData>()->text = QString(200, QLatin1Char('W'));
    StepList steps = waits({ 1, 2 });
    steps << typing;
    auto editor = open(writeMacro("long", steps));
    QVERIFY(editor);
    // 100 ms let the layout settle before geometry is read.
    QTest::qWait(100);
    // The step panel is the clear button's grandparent, mapped into editor coordinates.
    const QRect panel(editor->clearButton.parentWidget()->parentWidget()->mapTo(editor.get(), QPoint(0, 0)),
        editor->clearButton.parentWidget()->parentWidget()->size());
    const QRect content = editor->contentPanel->geometry();
    // The panel must end at least 20 px inside the content panel's right edge.
    QVERIFY2(panel.right() + 20 <= content.right(),
        qPrintable(QStringLiteral("panel ends at %1, content at %2").arg(panel.right()).arg(content.right())));
    const QRect clear(editor->clearButton.mapTo(editor.get(), QPoint(0, 0)), editor->clearButton.size());
    QVERIFY(panel.contains(clear));
    QString problems = testsupport::textFitProblems(editor->clearButton.parentWidget());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    MacroTableItem *row = editor->stepList.ensureRowVisible(3);
    QVERIFY(row);
    QTest::qWait(50);
    // The shown text ends with the ellipsis character U+2026.
    QVERIFY(row->paramLabel.shownText().endsWith(QChar(0x2026)));
    problems = testsupport::textFitProblems(row);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    // Keeps a screenshot of the editor under this name.
    testsupport::keepScreenShot(editor.get(), QStringLiteral("macro-editor-fit"));
}

#include "test_editor_x11.moc"
