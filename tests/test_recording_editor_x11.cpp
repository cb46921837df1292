// The recording editor as a user meets it on the X server: a real window over real recording
// files, paged, searched, edited through its row dialogs (the point picker clicked with XTest),
// rows deleted with undo and redo, saved and read back with the engine's reader; and opened
// from the recording page, whose row and file follow its saves.
#include "engine/recording_player.h"
#include "engine/recording_reader.h"
#include "platform/input.h"
#include "recorder/edit_mouse_recording.h"
#include "recorder/recording_list.h"
#include "recorder/row_dialogs.h"
#include "recorder/screen_recording.h"
#include "support/app_data.h"
#include "support/dialog_driver.h"
#include "support/modal_watchdog.h"
#include "support/recording_files.h"
#include "support/screen_truth.h"
#include "support/text_fit_check.h"
#include "widgets/dialog_frame.h"
#include "widgets/gui_setup.h"
#include "widgets/icon_cell.h"
#include "widgets/point_picker.h"
#include "widgets/prompt_dialog.h"
#include "widgets/row_strips.h"
#include "widgets/status_ball.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

using platform::MouseButton;
using testsupport::mouseEvent;
using Pairs = QList<QPair<int, int>>;

namespace {

constexpr int kFixed = 10;

// Acts on the next modal dialog of type T once it is shown, expecting it till then; the record
// says whether it came. With an owner, the watch ends with it even when no such dialog came.
template <class T> std::shared_ptr<bool> whenModal(std::function<void(T *)> act, QObject *owner = nullptr)
{
    // The returned flag turns true once the dialog has been acted on. Callers arm it before the
    // click that opens the dialog, because a click on a modal dialog's opener returns only after
    // that dialog has closed; they then QVERIFY the flag.
    return testsupport::answerNextBox<T>(std::move(act), owner);
}

// Answers the next prompt with the button (ok, cancel or close) and keeps its text.
std::shared_ptr<bool> answerPrompt(const char *button, QString *text = nullptr, QObject *owner = nullptr)
{
    // The button name is copied into a QByteArray that the lambda captures by value, so the
    // lambda, which runs later when the prompt shows, never reads the caller's char pointer. Any
    // name other than "ok" or "cancel" selects the close button.
    const QByteArray which(button);
    return whenModal<MyPrompt>(
        [which, text](MyPrompt *p) {
            // When text is given, it must still be alive when the prompt appears. Callers pass a
            // local that outlives the click that raises the prompt.
            if (text)
                *text = p->textLabel->text();
            QPushButton *b
                = which == "ok" ? p->okButton : which == "cancel" ? p->cancelButton : p->closeButton;
            QTest::mouseClick(b, Qt::LeftButton);
        },
        owner);
}

// With PLENVO_SCREENSHOT_DIR set, the window as the screen shows it is saved there.
void snap(QWidget *w, const QString &name)
{
    // When the variable is unset nothing is waited for or grabbed, so ordinary runs spend no time
    // on screenshots.
    const QString dir = qEnvironmentVariable("PLENVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // SNAPWAIT is added to a base of 100 ms so the window can finish painting before the grab;
    // SNAPWAIT=400 waits 500 ms, and unset waits 100 ms.
    QTest::qWait(qEnvironmentVariableIntValue("SNAPWAIT") + 100);
    // The frame geometry includes the window frame, and grabWindow(0, …) takes that screen area,
    // so the image shows whatever lies on top there.
    const QRect r = w->frameGeometry();
    QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .save(dir + '/' + name + ".png");
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // "<missing>" can never equal the empty QByteArray that clearIsOneUndoableDeletion expects
    // after saving a cleared editor, so a file that vanished cannot pass as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QList<MouseEventRecord> readBack(const QString &path)
{
    // A failed read yields an empty list, so a comparison fails on its size rather than
    // dereferencing an empty result.
    const auto events = MyDefine::readRecording(path);
    return events ? *events : QList<MouseEventRecord> {};
}

// Five events: a left press, a long wait before a right press, a move, a wheel notch after a
// wait, and a left release.
QList<MouseEventRecord> fiveEvents()
{
    // With the fixed delay of 10, the delays 500 and 40 each get a wait row in front of their
    // event while 5, 3 and 7 do not, so these five events show as seven rows.
    return { mouseEvent(LeftDownEvent, 5, 100, 200), mouseEvent(RightDownEvent, 500, 110, 210),
        mouseEvent(MoveEvent, 3, 120, 220), mouseEvent(WheelEvent, 40, 130, 230, -120),
        mouseEvent(LeftUpEvent, 7, 140, 240) };
}

} // namespace

// Each slot opens its own editor over recordings in a fresh temporary directory. init and cleanup
// rebuild everything the editor is handed pointers to, so no slot sees another's settings,
// windows, files or static answers.
class TestRecordingEditorX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pagesOfAHundredEvents();
    void waitRows_data();
    void waitRows();
    void countLabelCountsWaits();
    void search_data();
    void search();
    void sameSearchTwiceDoesNothing();
    void batchDeleteUndoRedoAndSave();
    void clickingARowTicksIt();
    void singleDeleteAsksFirst_data();
    void singleDeleteAsksFirst();
    void editsLandInTheFile();
    void rowDialogTextsFit();
    void unknownCodeKeepsItsCode();
    void pointPickerFillsXAndY();
    void jitterPresetsGoToTheSettings();
    void clearIsOneUndoableDeletion();
    void searchShowsPendingDeletionsAgain();
    void renameIsChecked();
    void unreadableFileGivesAnEmptyEditor();
    void fileDeletedBehindItsBack();
    void failedSaveChangesNothing();
    void askSaveBeforeRun_data();
    void askSaveBeforeRun();
    void closeAsksAboutUnsavedChanges_data();
    void closeAsksAboutUnsavedChanges();
    void loopCountRoundTrips_data();
    void loopCountRoundTrips();
    void loopCountStepsOverZero();
    void hourLongRecordingOpensOnItsFirstPage();
    void pageOpensTheEditorAndFollowsItsSaves();
    void runFromTheEditor();

private:
    QString recording(const QString &name, const QList<MouseEventRecord> &events);
    EditMouseRecording &open(const QString &path, int startNum = 1);
    // Number, action, parameter, delay, strip "data" and "listIndex" of every row.
    QStringList rows() const;
    QString row(int r) const { return rows().value(r); }
    // As the user drags the scroll bar to its end, once the table has laid out its rows.
    void scrollToEnd()
    {
        QCoreApplication::processEvents();
        QScrollBar *bar = m_editor->table.verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    void search(const QString &text);
    QPushButton *stripButton(int row, int n) const;
    // Clicks a row's edit icon and lets act drive the dialog that opens.
    template <class T> void editRow(int row, std::function<void(T *)> act)
    {
        auto seen = whenModal<T>(act);
        QTest::mouseClick(stripButton(row, 1), Qt::LeftButton);
        QVERIFY(*seen);
    }

    std::unique_ptr<testsupport::TempAppData> m_appData;
    std::unique_ptr<QTemporaryDir> m_dir;
    SetUpRecord m_settings;
    UserState m_user;
    WindowList m_windows;
    std::unique_ptr<sphere> m_ball;
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<EditMouseRecording> m_editor;
    // Fails a test on a modal box none of its watchers expects, instead of hanging in it.
    std::unique_ptr<testsupport::ModalWatchdog> m_watchdog;
};

void TestRecordingEditorX11::initTestCase()
{
    // Fonts and resources are set up once, before any widget exists, so captions and the text-fit
    // checks measure with the same fonts in every test.
    plenvo::installFontSubstitutions();
    plenvo::registerResources();
}

void TestRecordingEditorX11::init()
{
    // The watchdog is made first, so a modal box shown while the rest is built already fails the
    // test instead of blocking it.
    m_watchdog = std::make_unique<testsupport::ModalWatchdog>();
    m_appData = std::make_unique<testsupport::TempAppData>();
    m_dir = std::make_unique<QTemporaryDir>();
    // The settings go back to their defaults in each test, because the editor writes into them;
    // jitterPresetsGoToTheSettings stores its presets there.
    m_settings = SetUpRecord();
    m_settings.fixedDelayMs = kFixed;
    // outputDir and keyText are fixed-size character fields; setFieldText gets their sizeof so the
    // text is bounded by the field.
    recordinglist::setFieldText(m_settings.outputDir, sizeof m_settings.outputDir, m_dir->path());
    // Hot key 2 is F11, which runFromTheEditor finds in the run button's caption.
    recordinglist::setFieldText(m_settings.hotKeys[2].keyText, sizeof m_settings.hotKeys[2].keyText, "F11");
    m_user = UserState();
    m_ball = std::make_unique<sphere>();
    m_main = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    // "data" starts at 0 on the main window. runFromTheEditor reads 11 there while a playback runs
    // and 0 again once it has ended.
    m_main->setProperty("data", 0);
    // The list starts with two entries. The picker and page tests expect two after their dialogs
    // close, and three while the editor opened from the page is up.
    m_windows = { m_ball.get(), m_main.get() };
    // lastRunAnswer is static on EditMouseRecording, so it outlives each editor; zeroing it keeps
    // one test's answer out of the next.
    EditMouseRecording::lastRunAnswer = 0;
}

void TestRecordingEditorX11::cleanup()
{
    // The editor goes first, because it holds pointers to m_user, m_windows and m_settings and to
    // the windows in that list.
    m_editor.reset();
    // This releases any button still held through platform input, for example by the point-picker
    // click or a run, so the next test starts with no button down.
    platform::input().releaseAll();
    m_main.reset();
    m_ball.reset();
    // Resetting the QTemporaryDir removes the directory together with the recordings written into
    // it.
    m_dir.reset();
    m_appData.reset();
    // The watchdog is destroyed last, so it still watches while the editor and windows above are
    // torn down.
    m_watchdog.reset();
}

QString TestRecordingEditorX11::recording(const QString &name, const QList<MouseEventRecord> &events)
{
    // Each name becomes "<name>.tvmr" in the test's own directory, which is why many tests can all
    // use "a".
    const QString path = m_dir->filePath(name + ".tvmr");
    // qFatal stops the whole run, so no test goes on over a file that was never written.
    if (!testsupport::writeRecording(path, events))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

EditMouseRecording &TestRecordingEditorX11::open(const QString &path, int startNum)
{
    // The new editor is built before the assignment deletes any earlier one from the same test.
    // startNum is the loop count it shows and later emits with saveSignalse.
    m_editor
        = std::make_unique<EditMouseRecording>(&m_user, &m_windows, &m_settings, nullptr, path, startNum);
    // A fixed position puts the window on the same screen area in every run, for screen checks and
    // snapshots.
    m_editor->move(100, 50);
    m_editor->show();
    // A window that never showed only warns here; the checks that follow then fail on their own.
    if (!QTest::qWaitForWindowExposed(m_editor.get()))
        qWarning("the editor did not show");
    return *m_editor;
}

QStringList TestRecordingEditorX11::rows() const
{
    QStringList out;
    // The number is read at columnOffset() because batch mode puts a tick column first, while
    // actionAt and cellText take fixed columns. One string format therefore serves both layouts,
    // and batchDeleteUndoRedoAndSave compares the same lists in both.
    const int o = m_editor->columnOffset();
    for (int r = 0; r < m_editor->table.rowCount(); ++r) {
        // From the rows the tests expect: "data" is 1 on event rows with a point and 0 on wait and
        // wheel rows. "listIndex" is the event's index, shared by a wait row and its event, as in
        // "2|等待|500|0|0|1" followed by "3|右键按下|(110,210)|0|1|1".
        QWidget *strip = m_editor->stripAt(r);
        out << QStringList { m_editor->table.item(r, o)->text(), m_editor->actionAt(r),
            m_editor->cellText(r, 2), m_editor->cellText(r, 3), strip->property("data").toString(),
            strip->property("listIndex").toString() }
                   .join('|');
    }
    return out;
}

void TestRecordingEditorX11::search(const QString &text)
{
    // The field is cleared first, so the typed text replaces the last search; Return is what
    // applies it.
    m_editor->searchEdit.clear();
    testsupport::typeText(&m_editor->searchEdit, text);
    QTest::keyClick(&m_editor->searchEdit, Qt::Key_Return);
}

QPushButton *TestRecordingEditorX11::stripButton(int row, int n) const
{
    auto *strip = qobject_cast<OperateWidget1 *>(m_editor->stripAt(row));
    // n == 1 gives the edit icon; any other n gives the close button, which deletes the row (after
    // a prompt outside batch mode).
    return n == 1 ? &strip->setButton : &strip->closeButton;
}

// Paging and rows -------------------------------------------------------------------------------

void TestRecordingEditorX11::pagesOfAHundredEvents()
{
    // A delay of 5 is not above the fixed 10, so there are no wait rows. Rows arrive 100 per page:
    // 100 at open, 200 and then 250 after scrolls, and a further scroll adds nothing.
    QList<MouseEventRecord> events;
    for (int i = 0; i < 250; ++i)
        events << mouseEvent(MoveEvent, 5, i, 2 * i);
    EditMouseRecording &editor = open(recording("a", events));
    QCOMPARE(editor.windowTitle(), QStringLiteral("Tavrin鼠标连点器"));
    QCOMPARE(editor.size(), QSize(1210, 809));
    QCOMPARE(editor.table.rowCount(), 100);
    // The fields are number|action|point|delay|data|listIndex, so "(0,0)|5|1|0" is the first
    // move's point, its delay of 5, a point row, and event 0.
    QCOMPARE(row(0), QStringLiteral("1|移动|(0,0)|5|1|0"));
    QCOMPARE(row(99), QStringLiteral("100|移动|(99,198)|5|1|99"));
    scrollToEnd();
    QCOMPARE(editor.table.rowCount(), 200);
    QCOMPARE(row(199), QStringLiteral("200|移动|(199,398)|5|1|199"));
    scrollToEnd();
    QCOMPARE(editor.table.rowCount(), 250);
    QCOMPARE(row(249), QStringLiteral("250|移动|(249,498)|5|1|249"));
    scrollToEnd();
    QCOMPARE(editor.table.rowCount(), 250);
}

void TestRecordingEditorX11::waitRows_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<QStringList>("expected");
    // A delay of 11 is above 10, so it moves onto a wait row of its own and the event row then
    // shows a delay of 0.
    QTest::newRow("11 > 10: a wait row") << 11 << QStringList { "1|等待|11|0|0|0", "2|左键按下|(3,4)|0|1|0" };
    QTest::newRow("exactly 10: none") << 10 << QStringList { "1|左键按下|(3,4)|10|1|0" };
    QTest::newRow("negative: none") << -5 << QStringList { "1|左键按下|(3,4)|-5|1|0" };
}

void TestRecordingEditorX11::waitRows()
{
    QFETCH(int, delay);
    QFETCH(QStringList, expected);
    open(recording("a", { mouseEvent(LeftDownEvent, delay, 3, 4) }));
    QCOMPARE(rows(), expected);
}

void TestRecordingEditorX11::countLabelCountsWaits()
{
    const QString path = recording("a", fiveEvents());
    EditMouseRecording &editor = open(path);
    // The label counts the rows of the file as read: 5 events plus the waits of 500 and 40 give 7.
    const QString seven = QStringLiteral("当前录制文件动作总数：7");
    QCOMPARE(editor.countLabel.text(), seven);
    QCOMPARE(rows(),
        (QStringList { "1|左键按下|(100,200)|5|1|0", "2|等待|500|0|0|1", "3|右键按下|(110,210)|0|1|1",
            "4|移动|(120,220)|3|1|2", "5|等待|40|0|0|3", "6|滚轮|-120|0|0|3",
            "7|左键释放|(140,240)|7|1|4" }));
    // The prompt is accepted before the delete click raises it; row 0 is the left press, which has
    // no wait row.
    answerPrompt("ok");
    QTest::mouseClick(stripButton(0, 2), Qt::LeftButton);
    QCOMPARE(editor.table.rowCount(), 6);
    // The label still says 7 after the delete, because it counts the file, not the table. After
    // the save the file holds 4 events and 2 waits, so the label shows 6.
    QCOMPARE(editor.countLabel.text(), seven);
    QTest::mouseClick(&editor.saveButton, Qt::LeftButton);
    QCOMPARE(editor.countLabel.text(), QStringLiteral("当前录制文件动作总数：6"));
    QCOMPARE(readBack(path).size(), 4);
}

void TestRecordingEditorX11::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Here are all nine rows: six events and the three waits of 500, 40 and 11.
    const QStringList all { "1|左键按下|(100,200)|5|1|0", "2|等待|500|0|0|1", "3|右键按下|(110,210)|0|1|1",
        "4|移动|(120,220)|3|1|2", "5|等待|40|0|0|3", "6|滚轮|-120|0|0|3", "7|左键释放|(140,240)|7|1|4",
        "8|等待|11|0|0|5", "9|左键按下|(150,250)|0|1|5" };
    QTest::newRow("左键按下: without its wait row") << QStringLiteral(
        "左键按下") << QStringList { "1|左键按下|(100,200)|5|1|0", "2|左键按下|(150,250)|0|1|5" };
    QTest::newRow("右键按下") << QStringLiteral("右键按下") << QStringList { "1|右键按下|(110,210)|0|1|1" };
    QTest::newRow("滚轮") << QStringLiteral("滚轮") << QStringList { "1|滚轮|-120|0|0|3" };
    QTest::newRow("移动") << QStringLiteral("移动") << QStringList { "1|移动|(120,220)|3|1|2" };
    QTest::newRow("左键释放") << QStringLiteral("左键释放") << QStringList { "1|左键释放|(140,240)|7|1|4" };
    // An action that no event has gives an empty table, not all rows.
    QTest::newRow("中键按下: none there, nothing shown") << QStringLiteral("中键按下") << QStringList {};
    // The wait of 11 ms is not above the fixed delay + 1.
    QTest::newRow("等待: wait rows only")
        << QStringLiteral("等待") << QStringList { "1|等待|500|0|0|1", "2|等待|40|0|0|3" };
    // Text that names no action shows everything, the same as empty text.
    QTest::newRow("no action name: all") << QStringLiteral("点击") << all;
    QTest::newRow("empty: all") << QString() << all;
}

void TestRecordingEditorX11::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    auto events = fiveEvents();
    // A wait of 11 ms: a wait row, yet not found by the search for "等待".
    events << mouseEvent(LeftDownEvent, 11, 150, 250);
    open(recording("a", events));
    // A first search for something else, so the one under test always applies.
    search(QStringLiteral("移动"));
    search(text);
    QCOMPARE(rows(), expected);
}

void TestRecordingEditorX11::sameSearchTwiceDoesNothing()
{
    QList<MouseEventRecord> events;
    // Even i is a press and odd i a release, so there are 75 of each. The last press is i = 148,
    // which gives row 74 "(148,148)" with listIndex 148.
    for (int i = 0; i < 150; ++i)
        events << mouseEvent(i % 2 ? LeftUpEvent : LeftDownEvent, 5, i, i);
    EditMouseRecording &editor = open(recording("a", events));
    search(QStringLiteral("左键按下"));
    QCOMPARE(editor.table.rowCount(), 75);
    QCOMPARE(row(74), QStringLiteral("75|左键按下|(148,148)|5|1|148"));
    // The row is taken out of the table behind the editor's back. If repeating the same search
    // rebuilt the table it would show 75 again, so 74 shows the repeat was skipped.
    editor.table.removeRow(0);
    search(QStringLiteral("左键按下"));
    QCOMPARE(editor.table.rowCount(), 74);
    // Back to all events, from the first page even when scrolled far down before.
    search(QString());
    QCOMPARE(editor.table.rowCount(), 100);
    scrollToEnd();
    QCOMPARE(editor.table.rowCount(), 150);
    search(QStringLiteral("移动"));
    // There are no moves in this recording, so the table is empty.
    QCOMPARE(editor.table.rowCount(), 0);
    search(QString());
    QCOMPARE(editor.table.rowCount(), 100);
    search(QStringLiteral("左键释放"));
    // After the empty search, a new action search applies again over all 150 events.
    QCOMPARE(editor.table.rowCount(), 75);
}

// Deleting, undo and redo -----------------------------------------------------------------------

void TestRecordingEditorX11::batchDeleteUndoRedoAndSave()
{
    const QString path = recording("a", fiveEvents());
    EditMouseRecording &editor = open(path);
    snap(&editor, "recording_editor");
    // Batch mode swaps the buttons, hiding batch and clear and showing cancel and delete, and adds
    // a tick column 0 of 40 px captioned 选择.
    QTest::mouseClick(&editor.batchButton, Qt::LeftButton);
    QVERIFY(editor.inBatchMode());
    QVERIFY(editor.batchButton.isHidden() && editor.clearButton.isHidden());
    QVERIFY(editor.cancelButton.isVisible() && editor.deleteButton.isVisible());
    QCOMPARE(editor.table.horizontalHeaderItem(0)->text(), QStringLiteral("选择"));
    QCOMPARE(editor.table.columnWidth(0), 40);
    QCOMPARE(editor.table.columnWidth(1), 245);
    const QStringList before = rows();

    // Ticking rows 2 and 5: the wait of the right press and the wait of the wheel notch; a click
    // on a row's own edit icon ticks it too (row 6, then unticked again by a second click).
    QTest::mouseClick(editor.checkBoxAt(1), Qt::LeftButton);
    QTest::mouseClick(editor.checkBoxAt(4), Qt::LeftButton);
    // The watchdog fails the test on any box, so in batch mode neither strip button opens a
    // dialog: here the edit icon ticks row 5 and the close button unticks it.
    QTest::mouseClick(stripButton(5, 1), Qt::LeftButton);
    QVERIFY(editor.checkBoxAt(5)->isChecked());
    QTest::mouseClick(stripButton(5, 2), Qt::LeftButton);
    QVERIFY(!editor.checkBoxAt(5)->isChecked());
    snap(&editor, "recording_editor_batch");
    // Only the ticked rows 2 and 5, both waits, are deleted. The five rows left keep their
    // listIndex, and the editor stays in batch mode.
    QTest::mouseClick(&editor.deleteButton, Qt::LeftButton);
    const QStringList after { "1|左键按下|(100,200)|5|1|0", "2|右键按下|(110,210)|0|1|1",
        "3|移动|(120,220)|3|1|2", "4|滚轮|-120|0|0|3", "5|左键释放|(140,240)|7|1|4" };
    QCOMPARE(rows(), after);
    QVERIFY(editor.inBatchMode());
    QVERIFY(editor.undoButton.isEnabled());
    QVERIFY(!editor.redoButton.isEnabled());
    VERIFY_SCREEN_SHOWS(&editor);

    // One undo brings back both deleted rows, so a batch delete is a single step, and one redo
    // removes both again.
    QTest::mouseClick(&editor.undoButton, Qt::LeftButton);
    QCOMPARE(rows(), before);
    VERIFY_SCREEN_SHOWS(&editor);
    QVERIFY(!editor.undoButton.isEnabled());
    QVERIFY(editor.redoButton.isEnabled());
    QTest::mouseClick(&editor.redoButton, Qt::LeftButton);
    QCOMPARE(rows(), after);
    QVERIFY(editor.undoButton.isEnabled());
    QVERIFY(!editor.redoButton.isEnabled());

    // The same again in the normal layout: the rows are renumbered in column 0.
    QTest::mouseClick(&editor.cancelButton, Qt::LeftButton);
    QVERIFY(!editor.inBatchMode());
    // Back in the normal layout, column 0 is the number column, 257 px wide.
    QCOMPARE(editor.table.columnWidth(0), 257);
    QCOMPARE(rows(), after);
    VERIFY_SCREEN_SHOWS(&editor);

    // Both waits are gone: the events keep only their own delays.
    QSignalSpy saved(&editor, &EditMouseRecording::saveSignalse);
    QTest::mouseClick(&editor.saveButton, Qt::LeftButton);
    QCOMPARE(saved.count(), 1);
    // The whole file is compared byte for byte, which pins the writer's exact output and not only
    // what the reader makes of it.
    QCOMPARE(fileBytes(path),
        QByteArray("2:858993459300:5\n8:901943132270:0\n1:944892805240:3\n"
                   ":-120:987842478210:0\n4:1030792151180:7\n"));
    // A successful save also empties the undo and redo history.
    QVERIFY(!editor.undoButton.isEnabled());
    QVERIFY(!editor.redoButton.isEnabled());
}

void TestRecordingEditorX11::clickingARowTicksIt()
{
    EditMouseRecording &editor = open(recording("a", fiveEvents()));
    QTest::mouseClick(&editor.batchButton, Qt::LeftButton);
    // The click goes to the centre of the row's column-3 cell. The wait past the double-click
    // interval makes the next click on the same row a new single click rather than a double click.
    auto clickRow = [&editor](int r) {
        const QRect cell = editor.table.visualRect(editor.table.model()->index(r, 3));
        QTest::mouseClick(editor.table.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    };
    clickRow(2);
    QVERIFY(editor.checkBoxAt(2)->isChecked());
    // The row just ticked has red in the style sheet of its column-2 cell widget.
    QVERIFY(editor.table.cellWidget(2, 2)->styleSheet().contains("#ff0000"));
    clickRow(2);
    QVERIFY(!editor.checkBoxAt(2)->isChecked());
    clickRow(4);
    clickRow(0);
    QVERIFY(editor.checkBoxAt(4)->isChecked());
    QVERIFY(editor.checkBoxAt(0)->isChecked());
    // Row 4, once row 0 has been clicked after it, carries #353D61 rather than the red row 2
    // showed right after its click.
    QVERIFY(editor.table.cellWidget(4, 2)->styleSheet().contains("#353D61"));
    // Rows 0 (the left press) and 4 (the wait of 40) go. The wheel row then follows the move
    // directly, still with listIndex 3.
    QTest::mouseClick(&editor.deleteButton, Qt::LeftButton);
    QCOMPARE(rows(),
        (QStringList { "1|等待|500|0|0|1", "2|右键按下|(110,210)|0|1|1", "3|移动|(120,220)|3|1|2",
            "4|滚轮|-120|0|0|3", "5|左键释放|(140,240)|7|1|4" }));
}

void TestRecordingEditorX11::singleDeleteAsksFirst_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("row");
    QTest::addColumn<Pairs>("saved"); // (code, delay) of every event
    // The right press (row 3) goes and its wait stays: the move after it inherits 500 ms.
    QTest::newRow("event row, its wait stays")
        << QByteArray("ok") << 2 << Pairs { { 2, 5 }, { 1, 503 }, { 0, 40 }, { 4, 7 } };
    // Deleting the wait row removes only the 500 ms: the right press is saved with a delay of 0.
    QTest::newRow("wait row") << QByteArray("ok") << 1
                              << Pairs { { 2, 5 }, { 8, 0 }, { 1, 3 }, { 0, 40 }, { 4, 7 } };
    // A cancelled or closed prompt deletes nothing, so the file comes back exactly as written.
    QTest::newRow("cancelled") << QByteArray("cancel") << 2
                               << Pairs { { 2, 5 }, { 8, 500 }, { 1, 3 }, { 0, 40 }, { 4, 7 } };
    QTest::newRow("prompt closed") << QByteArray("close") << 2
                                   << Pairs { { 2, 5 }, { 8, 500 }, { 1, 3 }, { 0, 40 }, { 4, 7 } };
}

void TestRecordingEditorX11::singleDeleteAsksFirst()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, row);
    QFETCH(Pairs, saved);
    const QString path = recording("a", fiveEvents());
    EditMouseRecording &editor = open(path);
    QString text;
    auto seen = answerPrompt(answer.constData(), &text);
    // The close button of row `row` raises the prompt, which the watcher armed above answers.
    QTest::mouseClick(stripButton(row, 2), Qt::LeftButton);
    QVERIFY(*seen);
    QCOMPARE(text, QStringLiteral("确认删除该动作吗"));
    const bool deleted = answer == "ok";
    // Accepting leaves one row fewer than the 7 rows of fiveEvents.
    QCOMPARE(editor.table.rowCount(), deleted ? 6 : 7);
    QCOMPARE(editor.undoButton.isEnabled(), deleted);
    // The last row is renumbered 6 but keeps listIndex 4 until the save.
    if (deleted)
        QCOMPARE(this->row(editor.table.rowCount() - 1), QStringLiteral("6|左键释放|(140,240)|7|1|4"));
    // The save runs in every case, so the unchanged rows are also shown to survive a write and a
    // read.
    QTest::mouseClick(&editor.saveButton, Qt::LeftButton);
    Pairs back;
    for (const MouseEventRecord &e : readBack(path))
        back << qMakePair(int(e.code), int(e.delay));
    QCOMPARE(back, saved);
}

// Editing rows ----------------------------------------------------------------------------------

void TestRecordingEditorX11::editsLandInTheFile()
{
    const QString path = recording("a", fiveEvents());
    EditMouseRecording &editor = open(path);
    // The wait of 500 ms becomes 800.
    editRow<EditSet>(1, [](EditSet *d) {
        QCOMPARE(d->titleLabel->text(), QStringLiteral("提示"));
        QCOMPARE(d->timeBox.value(), 500);
        snap(d, "recording_editor_wait");
        // 800 replaces the 500 shown in the dialog's time box.
        d->timeBox.setValue(800);
        QTest::mouseClick(&d->okButton, Qt::LeftButton);
    });
    QCOMPARE(row(1), QStringLiteral("2|等待|800|0|0|1"));
    VERIFY_SCREEN_SHOWS(&editor);
    // Its event gets the delay 5 on top of the wait, and another point.
    editRow<MouseSet>(2, [](MouseSet *d) {
        QCOMPARE(d->data().point, QPoint(110, 210));
        QCOMPARE(d->delayBox.value(), 0);
        snap(d, "recording_editor_event");
        d->xBox.setValue(15000);
        d->yBox.setValue(-20);
        // The row's own delay of 5 is added to the wait of 800 before it, so the right press is
        // saved with 805.
        d->delayBox.setValue(5);
        QTest::mouseClick(&d->okButton, Qt::LeftButton);
    });
    QCOMPARE(row(2), QStringLiteral("3|右键按下|(15000,-20)|5|1|1"));
    VERIFY_SCREEN_SHOWS(&editor);
    // The wheel row's delay is what its dialog edits; its delta stays.
    editRow<EditSet>(5, [](EditSet *d) {
        QCOMPARE(d->timeBox.value(), 0);
        // The wheel's saved delay is its wait of 40 plus the 25 set here, 65, while its -120
        // stays.
        d->timeBox.setValue(25);
        QTest::mouseClick(&d->okButton, Qt::LeftButton);
    });
    // Cancelled dialogs change nothing.
    editRow<MouseSet>(0, [](MouseSet *d) {
        d->xBox.setValue(1);
        QTest::mouseClick(&d->cancelButton, Qt::LeftButton);
    });
    // The edits mark the editor modified, and the save clears that again.
    QVERIFY(editor.isModified());
    VERIFY_SCREEN_SHOWS(&editor);
    QTest::mouseClick(&editor.saveButton, Qt::LeftButton);
    QVERIFY(!editor.isModified());
    const QList<MouseEventRecord> expected { mouseEvent(LeftDownEvent, 5, 100, 200),
        mouseEvent(RightDownEvent, 805, 15000, -20), mouseEvent(MoveEvent, 3, 120, 220),
        mouseEvent(WheelEvent, 65, 130, 230, -120), mouseEvent(LeftUpEvent, 7, 140, 240) };
    QCOMPARE(readBack(path), expected);
}

// The row dialogs show every caption whole in the font in use, and their boxes the widest
// values of their ranges.
void TestRecordingEditorX11::rowDialogTextsFit()
{
    // The extremes go in: x -32768, y 32767, jitter 100 on both axes and a delay of 1000000, so
    // each box shows the widest value it must fit.
    MouseSet point(nullptr, QStringLiteral("提示"));
    MouseSetData data;
    data.point = QPoint(-32768, 32767);
    data.jitter = true;
    data.jitterX = 100;
    data.jitterY = 100;
    data.delay = 1000000;
    point.setData(data);
    point.show();
    QVERIFY(QTest::qWaitForWindowExposed(&point));
    testsupport::keepScreenShot(&point, QStringLiteral("recording-editor-point"));
    // textFitProblems describes each clipped text and is empty when all fit; QVERIFY2 prints the
    // description.
    QString problems = testsupport::textFitProblems(&point);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    point.hide();

    EditSet wait(QStringLiteral("提示"));
    // 10000000 ms is put in the wait dialog's box for the same width check.
    wait.setTime(10000000);
    wait.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wait));
    problems = testsupport::textFitProblems(&wait);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    wait.hide();
}

void TestRecordingEditorX11::unknownCodeKeepsItsCode()
{
    // Also a point far outside any screen: the dialog's boxes hold it as it is.
    const QString path = recording("a",
        { mouseEvent(77, 5, 1, 2), mouseEvent(BackUpEvent, 6, 3, 4),
            mouseEvent(MoveEvent, 6, 40000, -50000) });
    open(path);
    // Code 77 shows as 未知 yet keeps its code: after editing and saving, the file still holds 77.
    // The point (40000,-50000) also comes back unchanged.
    QCOMPARE(rows(),
        (QStringList { "1|未知|(1,2)|5|1|0", "2|上键释放|(3,4)|6|1|1", "3|移动|(40000,-50000)|6|1|2" }));
    // Each row's own delay becomes 9. None of the three has a wait row, since 5 and 6 are not
    // above 10.
    for (int r : { 0, 1, 2 })
        editRow<MouseSet>(r, [](MouseSet *d) {
            d->delayBox.setValue(9);
            QTest::mouseClick(&d->okButton, Qt::LeftButton);
        });
    QTest::mouseClick(&m_editor->saveButton, Qt::LeftButton);
    QCOMPARE(readBack(path),
        (QList<MouseEventRecord> { mouseEvent(77, 9, 1, 2), mouseEvent(BackUpEvent, 9, 3, 4),
            mouseEvent(MoveEvent, 9, 40000, -50000) }));
}

void TestRecordingEditorX11::pointPickerFillsXAndY()
{
    const QString path = recording("a", { mouseEvent(LeftDownEvent, 5, 1, 2) });
    open(path);
    // Far enough in time from earlier clicks that no press becomes a double click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    // The target is in screen coordinates; the picker takes the point where the real pointer
    // clicks.
    const QPoint target(613, 427);
    // The picker is a FullScreen dialog that opens modally from inside the MouseSet dialog. Its
    // watcher is armed before editRow, because the pick click happens inside editRow's act.
    auto picked = whenModal<FullScreen>([target](FullScreen *) {
        // The real pointer is moved through platform input, and the click waits until Qt reports
        // the cursor at the target, so it lands there.
        QVERIFY(platform::input().moveTo(target));
        QTRY_COMPARE(QCursor::pos(), target);
        QVERIFY(platform::input().click(MouseButton::Left));
    });
    editRow<MouseSet>(0, [picked](MouseSet *d) {
        QTest::mouseClick(&d->pickButton, Qt::LeftButton);
        QVERIFY(*picked);
        QCOMPARE(d->xBox.value(), 613);
        QCOMPARE(d->yBox.value(), 427);
        QTest::mouseClick(&d->okButton, Qt::LeftButton);
    });
    // The window list is back to its two entries once the picker and the row dialog are closed.
    QCOMPARE(m_windows.size(), 2);
    QTest::mouseClick(&m_editor->saveButton, Qt::LeftButton);
    QCOMPARE(readBack(path), (QList<MouseEventRecord> { mouseEvent(LeftDownEvent, 5, 613, 427) }));
}

void TestRecordingEditorX11::jitterPresetsGoToTheSettings()
{
    // Two events with a delay of 5 give no wait rows, so rows 0 and 1 are both event dialogs.
    open(recording("a", { mouseEvent(LeftDownEvent, 5, 1, 2), mouseEvent(LeftUpEvent, 5, 1, 2) }));
    editRow<MouseSet>(0, [](MouseSet *d) {
        QVERIFY(!d->jitterBox.isChecked());
        QTest::mouseClick(&d->jitterBox, Qt::LeftButton);
        d->jitterXBox.setValue(3);
        d->jitterYBox.setValue(4);
        QTest::mouseClick(&d->okButton, Qt::LeftButton);
    });
    // The dialog's OK writes the jitter presets into the SetUpRecord the editor was given, so the
    // test reads them straight from m_settings. The second dialog then shows what was stored.
    QByteArray bytes(reinterpret_cast<const char *>(&m_settings) + 40, 12);
    QCOMPARE(bytes.toHex(), QByteArray("010000000300000004000000"));
    // The next event dialog starts from the presets.
    editRow<MouseSet>(1, [](MouseSet *d) {
        QVERIFY(d->jitterBox.isChecked());
        QCOMPARE(d->jitterXBox.value(), 3);
        QCOMPARE(d->jitterYBox.value(), 4);
        QTest::mouseClick(&d->cancelButton, Qt::LeftButton);
    });
}

void TestRecordingEditorX11::clearIsOneUndoableDeletion()
{
    QList<MouseEventRecord> events;
    // Every third event, i = 0, 3, …, 249 (84 events), has a delay of 30 and so a wait row; the
    // rest have 5. That gives 250 + 84 rows once every page is built.
    for (int i = 0; i < 250; ++i)
        events << mouseEvent(MoveEvent, i % 3 ? 5 : 30, i, i);
    const QString path = recording("a", events);
    // The original bytes are kept to show that clear, undo, redo and undo, followed by a save,
    // write the file back unchanged.
    const QByteArray original = fileBytes(path);
    EditMouseRecording &editor = open(path);
    const QStringList firstPage = rows();
    // Clear removes every row in one step that a single undo reverses.
    QTest::mouseClick(&editor.clearButton, Qt::LeftButton);
    QCOMPARE(editor.table.rowCount(), 0);
    QVERIFY(editor.undoButton.isEnabled());
    VERIFY_SCREEN_SHOWS(&editor);
    QTest::mouseClick(&editor.undoButton, Qt::LeftButton);
    QCOMPARE(rows(), firstPage);
    VERIFY_SCREEN_SHOWS(&editor);
    // The pages not built at the clear are still to come.
    scrollToEnd();
    scrollToEnd();
    QCOMPARE(editor.table.rowCount(), 250 + 84);
    // Redo takes them away too.
    QTest::mouseClick(&editor.redoButton, Qt::LeftButton);
    QCOMPARE(editor.table.rowCount(), 0);
    QTest::mouseClick(&editor.undoButton, Qt::LeftButton);
    QCOMPARE(editor.table.rowCount(), 250 + 84);
    // After the last undo the editor holds what it read, so the saved bytes match the original
    // exactly.
    QTest::mouseClick(&editor.saveButton, Qt::LeftButton);
    QCOMPARE(fileBytes(path), original);

    QTest::mouseClick(&editor.clearButton, Qt::LeftButton);
    QTest::mouseClick(&editor.saveButton, Qt::LeftButton);
    // A cleared editor saves an empty file rather than removing it, since fileBytes would then
    // return "<missing>", and the label shows 0.
    QCOMPARE(fileBytes(path), QByteArray());
    QCOMPARE(editor.countLabel.text(), QStringLiteral("当前录制文件动作总数：0"));
}

void TestRecordingEditorX11::searchShowsPendingDeletionsAgain()
{
    const QString path = recording("a", fiveEvents());
    EditMouseRecording &editor = open(path);
    // The first delete of the left press stays pending until a save.
    answerPrompt("ok");
    QTest::mouseClick(stripButton(0, 2), Qt::LeftButton);
    // The search rebuilds its rows from events that still include the unsaved deletion, so the
    // deleted left press shows again.
    search(QStringLiteral("左键按下"));
    QCOMPARE(rows(), QStringList { "1|左键按下|(100,200)|5|1|0" });
    // Deleted a second time through the search: it still goes once.
    answerPrompt("ok");
    QTest::mouseClick(stripButton(0, 2), Qt::LeftButton);
    QTest::mouseClick(&editor.saveButton, Qt::LeftButton);
    // Five events less the left press leave 4. The right press comes first and keeps its delay of
    // 500.
    QCOMPARE(readBack(path).size(), 4);
    QCOMPARE(readBack(path).first(), mouseEvent(RightDownEvent, 500, 110, 210));
    // The search goes on over the saved list.
    search(QStringLiteral("左键释放"));
    // After the save the release moves from listIndex 4 to 3, because the search now runs over the
    // four saved events.
    QCOMPARE(rows(), QStringList { "1|左键释放|(140,240)|7|1|3" });
}

void TestRecordingEditorX11::renameIsChecked()
{
    const QString path = recording("a", fiveEvents());
    // A start count of 3 is what saveSignalse must carry after the rename below.
    EditMouseRecording &editor = open(path, 3);
    // An empty name and one with a slash are both refused by the same route.
    for (const QString &bad : { QString(), QStringLiteral("x/y") }) {
        QString problem;
        // BaseDialog is the rename dialog. The prompt watcher is armed inside it, because the
        // refusal prompt comes from that dialog's OK while it is still modal.
        auto seen = whenModal<BaseDialog>([bad, &problem](BaseDialog *d) {
            QCOMPARE(d->titleLabel->text(), QStringLiteral("名字编辑"));
            auto *edit = d->content.findChild<QLineEdit *>();
            QCOMPARE(edit->text(), QStringLiteral("a"));
            snap(d, "recording_editor_rename");
            edit->setText(bad);
            answerPrompt("ok", &problem);
            QTest::mouseClick(&d->okButton, Qt::LeftButton);
            // QTRY_VERIFY polls until the refusal prompt has been answered and its text caught.
            QTRY_VERIFY(!problem.isEmpty());
            // A refused name keeps the dialog open; cancelling it afterwards leaves the name "a"
            // and the editor unmodified.
            QVERIFY(d->isVisible());
            QTest::mouseClick(&d->cancelButton, Qt::LeftButton);
        });
        QTest::mouseClick(&editor.renameButton, Qt::LeftButton);
        QVERIFY(*seen);
        QCOMPARE(editor.nameLabel.text(), QStringLiteral("a"));
        QVERIFY(!editor.isModified());
    }
    auto seen = whenModal<BaseDialog>([](BaseDialog *d) {
        d->content.findChild<QLineEdit *>()->setText(QStringLiteral("b"));
        QTest::mouseClick(&d->okButton, Qt::LeftButton);
    });
    QTest::mouseClick(&editor.renameButton, Qt::LeftButton);
    QVERIFY(*seen);
    QCOMPARE(editor.nameLabel.text(), QStringLiteral("b"));
    // A rename alone marks the editor modified.
    QVERIFY(editor.isModified());
    QSignalSpy saved(&editor, &EditMouseRecording::saveSignalse);
    QTest::mouseClick(&editor.saveButton, Qt::LeftButton);
    QCOMPARE(saved.count(), 1);
    // The signal carries the new name and the loop count given to open.
    QCOMPARE(saved.at(0), (QVariantList { QStringLiteral("b"), 3 }));
    // The file keeps its name: the page renames it.
    QVERIFY(QFile::exists(path));
    QCOMPARE(editor.path, m_dir->path() + "/b.tvmr");
}

// Files that go wrong ---------------------------------------------------------------------------

void TestRecordingEditorX11::unreadableFileGivesAnEmptyEditor()
{
    // This file is never written.
    const QString path = m_dir->filePath("missing.tvmr");
    EditMouseRecording &editor = open(path);
    QCOMPARE(editor.table.rowCount(), 0);
    // An unreadable file leaves the count label empty rather than showing 0.
    QCOMPARE(editor.countLabel.text(), QString());
    // Search, clear, undo, batch mode and delete all run over the empty editor without raising any
    // box, which the watchdog would otherwise report.
    search(QStringLiteral("左键按下"));
    search(QStringLiteral("等待"));
    QTest::mouseClick(&editor.clearButton, Qt::LeftButton);
    QTest::mouseClick(&editor.undoButton, Qt::LeftButton);
    QTest::mouseClick(&editor.batchButton, Qt::LeftButton);
    QTest::mouseClick(&editor.deleteButton, Qt::LeftButton);
    QSignalSpy saved(&editor, &EditMouseRecording::saveSignalse);
    QString text;
    auto seen = answerPrompt("ok", &text);
    // Saving an unreadable file raises a prompt, emits nothing and creates no file.
    QTest::mouseClick(&editor.saveButton, Qt::LeftButton);
    QVERIFY(*seen);
    QCOMPARE(text, QStringLiteral("文件不可用"));
    QCOMPARE(saved.count(), 0);
    QVERIFY(!QFile::exists(path));
    // A file that turns up later is read by the next load.
    testsupport::writeRecording(path, fiveEvents());
    search(QString());
    QCOMPARE(editor.table.rowCount(), 7);
}

void TestRecordingEditorX11::fileDeletedBehindItsBack()
{
    const QString path = recording("a", fiveEvents());
    EditMouseRecording &editor = open(path);
    // The file goes while the editor still holds its events in memory.
    QVERIFY(QFile::remove(path));
    // The only 移动 row is deleted after the prompt.
    search(QStringLiteral("移动"));
    answerPrompt("ok");
    QTest::mouseClick(stripButton(0, 2), Qt::LeftButton);
    search(QString());
    // The empty search shows all 7 rows, the deleted move among them, as in
    // searchShowsPendingDeletionsAgain.
    QCOMPARE(editor.table.rowCount(), 7);
    QTest::mouseClick(&editor.saveButton, Qt::LeftButton);
    // What the editor holds is written again, less the deleted move.
    QCOMPARE(readBack(path).size(), 4);
}

void TestRecordingEditorX11::failedSaveChangesNothing()
{
    // A subdirectory of its own, named from the XXXXXX pattern, can be removed below so that the
    // save fails.
    QTemporaryDir sub(m_dir->filePath("sub-XXXXXX"));
    const QString path = sub.filePath("a.tvmr");
    testsupport::writeRecording(path, fiveEvents());
    EditMouseRecording &editor = open(path);
    // The rename and the delete leave unsaved changes before the directory goes.
    editor.applyRename(QStringLiteral("b"));
    answerPrompt("ok");
    QTest::mouseClick(stripButton(0, 2), Qt::LeftButton);
    QVERIFY(QDir(sub.path()).removeRecursively());
    QSignalSpy saved(&editor, &EditMouseRecording::saveSignalse);
    QString text;
    auto seen = answerPrompt("ok", &text);
    QTest::mouseClick(&editor.saveButton, Qt::LeftButton);
    QVERIFY(*seen);
    QCOMPARE(text, QStringLiteral("文件不可用"));
    QCOMPARE(saved.count(), 0);
    // After the failed save the path ignores the rename to b, the editor stays modified, undo
    // stays on, and all five events are still held.
    QCOMPARE(editor.path, path);
    QVERIFY(editor.isModified());
    QVERIFY(editor.undoButton.isEnabled());
    QCOMPARE(editor.events.size(), 5);
}

// Questions before a run and a close ------------------------------------------------------------

void TestRecordingEditorX11::askSaveBeforeRun_data()
{
    QTest::addColumn<QString>("change"); // none, loop, rename, edit, delete
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("savedFile");
    // askSaveBeforeRun returns 0 when nothing changed and there is no question, 2 when the answer
    // is ok, 1 for cancel and -1 for close; only 2 saves.
    QTest::newRow("unchanged: no question") << "none" << QByteArray() << 0 << false;
    QTest::newRow("loop count, 确定") << "loop" << QByteArray("ok") << 2 << true;
    QTest::newRow("loop count, 取消") << "loop" << QByteArray("cancel") << 1 << false;
    QTest::newRow("loop count, closed") << "loop" << QByteArray("close") << -1 << false;
    QTest::newRow("rename, 确定") << "rename" << QByteArray("ok") << 2 << true;
    QTest::newRow("edited row, 取消") << "edit" << QByteArray("cancel") << 1 << false;
    QTest::newRow("deleted row, 确定") << "delete" << QByteArray("ok") << 2 << true;
}

void TestRecordingEditorX11::askSaveBeforeRun()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QFETCH(bool, savedFile);
    const QString path = recording("a", fiveEvents());
    EditMouseRecording &editor = open(path, 2);
    // Each kind of change is made without a dialog: the loop count from 2 to 5, a rename, the wait
    // on row 1 set to 20, or a confirmed delete of row 0.
    if (change == "loop")
        editor.loopSpin.setValue(5);
    else if (change == "rename")
        editor.applyRename(QStringLiteral("b"));
    else if (change == "edit")
        editor.onWaitEdited(editor.stripAt(1), 20);
    else if (change == "delete")
        editor.deleteRowConfirmed(editor.stripAt(0));
    QSignalSpy saved(&editor, &EditMouseRecording::saveSignalse);
    QString text;
    std::shared_ptr<bool> seen;
    if (!answer.isEmpty())
        seen = answerPrompt(answer.constData(), &text);
    // The call is modal when it asks. Its watcher is armed first only when a question is expected;
    // otherwise the watchdog catches any box.
    QCOMPARE(editor.askSaveBeforeRun(), result);
    if (seen) {
        QVERIFY(*seen);
        QCOMPARE(text, QStringLiteral("是否保存并运行修改后的文件"));
    }
    QCOMPARE(saved.count(), savedFile ? 1 : 0);
    // A question that was answered with 取消 does not hold back a later run without changes.
    if (result != 2) {
        // This editor is only constructed, never shown, and askSaveBeforeRun still answers for it.
        EditMouseRecording other(&m_user, &m_windows, &m_settings, nullptr, path, 1);
        QCOMPARE(other.askSaveBeforeRun(), 0);
    }
}

void TestRecordingEditorX11::closeAsksAboutUnsavedChanges_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("savedEvents");
    // Ok saves and closes, leaving 4 events; cancel closes without saving, leaving 5; close keeps
    // the editor open and the file at 5.
    QTest::newRow("保存") << QByteArray("ok") << true << 4;
    QTest::newRow("不保存") << QByteArray("cancel") << true << 5;
    QTest::newRow("closed: stays open") << QByteArray("close") << false << 5;
}

void TestRecordingEditorX11::closeAsksAboutUnsavedChanges()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, closes);
    QFETCH(int, savedEvents);
    const QString path = recording("a", fiveEvents());
    EditMouseRecording &editor = open(path);
    editor.deleteRowConfirmed(editor.stripAt(0));
    QString text;
    auto seen = answerPrompt(answer.constData(), &text);
    // titleButtons[5] is the title-bar button the tests use to close the editor.
    QTest::mouseClick(editor.titleButtons[5], Qt::LeftButton);
    QVERIFY(*seen);
    QCOMPARE(text, QStringLiteral("是否保存修改后的文件"));
    QCOMPARE(editor.isVisible(), !closes);
    QCOMPARE(readBack(path).size(), savedEvents);
    if (!closes) {
        // Esc asks the same.
        seen = answerPrompt("cancel");
        // Esc raises the same question, and cancel then closes without saving.
        QTest::keyClick(&editor, Qt::Key_Escape);
        QVERIFY(*seen);
        QVERIFY(!editor.isVisible());
    }
}

void TestRecordingEditorX11::loopCountRoundTrips_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("saved");
    // A stored -1 shows as 无限循环 and stays -1. 0 and other negatives become 1, and anything above
    // 999999 is clamped to it.
    QTest::newRow("endless") << -1 << QStringLiteral("无限循环") << -1;
    QTest::newRow("three runs") << 3 << QStringLiteral("3") << 3;
    QTest::newRow("none stored: one run") << 0 << QStringLiteral("1") << 1;
    QTest::newRow("damaged: one run") << -7 << QStringLiteral("1") << 1;
    QTest::newRow("beyond the maximum") << 5000000 << QStringLiteral("999999") << 999999;
}

// The count a row stores comes back from an editor that was opened, saved and closed without a
// change, and such an editor asks nothing.
void TestRecordingEditorX11::loopCountRoundTrips()
{
    QFETCH(int, stored);
    QFETCH(QString, shown);
    QFETCH(int, saved);
    const QString path = recording("a", fiveEvents());
    // The page gets one row for the file. The row's "startNum" property is then set directly to
    // the stored value under test.
    ScreenRecording page(&m_user, &m_windows, &m_settings);
    page.addImportedFiles({ path });
    page.table.cellWidget(0, 2)->setProperty("startNum", stored);
    auto *strip = qobject_cast<OperateWidget *>(page.table.cellWidget(0, 2));

    bool askedBeforeRun = true;
    bool askedOnClose = true;
    bool closed = false;
    QString text;
    auto seen = whenModal<EditMouseRecording>([&](EditMouseRecording *editor) {
        // A question is answered with its close button, which keeps everything as it is.
        text = editor->loopSpin.text();
        {
            // With the local QObject as owner, the watcher ends when this block ends, even if no
            // prompt came, so it cannot answer a later box.
            QObject watch;
            answerPrompt("close", nullptr, &watch);
            // An unchanged editor returns 0 without a prompt, so askedBeforeRun stays false.
            askedBeforeRun = editor->askSaveBeforeRun() != 0;
        }
        // Saving without changes still emits the count, which is how the clamped value reaches the
        // page row checked below.
        QTest::mouseClick(&editor->saveButton, Qt::LeftButton);
        QObject watch;
        auto question = answerPrompt("close", nullptr, &watch);
        QTest::mouseClick(editor->titleButtons[5], Qt::LeftButton);
        // A flag still false means the close asked nothing.
        askedOnClose = *question;
        closed = !editor->isVisible();
        // If the close did not close the editor, done(0) ends the modal loop so the test cannot
        // hang.
        if (!closed)
            editor->done(0);
    });
    // moreButton opens the editor modally, and the watcher above runs inside it.
    QTest::mouseClick(&strip->moreButton, Qt::LeftButton);
    QVERIFY(*seen);
    QCOMPARE(text, shown);
    QVERIFY(!askedBeforeRun);
    QVERIFY(!askedOnClose);
    QVERIFY(closed);
    QCOMPARE(page.rowStartNum(0), saved);
    QCOMPARE(readBack(path).size(), 5);

    // Untouched and closed without saving: still nothing to ask.
    EditMouseRecording &editor = open(path, stored);
    QVERIFY(!editor.isModified());
    QObject watch;
    auto question = answerPrompt("close", nullptr, &watch);
    QTest::mouseClick(editor.titleButtons[5], Qt::LeftButton);
    QVERIFY(!*question);
    QVERIFY(!editor.isVisible());
}

void TestRecordingEditorX11::loopCountStepsOverZero()
{
    EditMouseRecording &editor = open(recording("a", fiveEvents()), 2);
    LoopCountSpin &spin = editor.loopSpin;
    // From 2, stepping down gives 1 and then -1, skipping 0. -1 is the bottom, a step up from -1
    // gives 1, and -10 from 1 stops at -1.
    spin.stepBy(-1);
    QCOMPARE(spin.value(), 1);
    spin.stepBy(-1);
    QCOMPARE(spin.value(), -1);
    QCOMPARE(spin.text(), QStringLiteral("无限循环"));
    spin.stepBy(-1);
    QCOMPARE(spin.value(), -1);
    spin.stepBy(1);
    QCOMPARE(spin.value(), 1);
    spin.stepBy(-10);
    QCOMPARE(spin.value(), -1);
    // Typed: 0 is no count, and what was there stays.
    spin.setValue(4);
    spin.setFocus();
    // Ctrl+A selects the whole text, so the typed digits replace it.
    QTest::keyClick(&spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&spin, "0");
    QTest::keyClick(&spin, Qt::Key_Return);
    // A typed 0 is refused and the earlier 4 stays.
    QCOMPARE(spin.value(), 4);
    QTest::keyClick(&spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&spin, "12");
    QTest::keyClick(&spin, Qt::Key_Return);
    QCOMPARE(spin.value(), 12);
    // Made endless and saved: the file's row learns -1.
    QSignalSpy saved(&editor, &EditMouseRecording::saveSignalse);
    spin.setValue(-1);
    QVERIFY(editor.isModified());
    // save() returns true when it succeeds and emits the same signal as the button.
    QVERIFY(editor.save());
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.first().at(1).toInt(), -1);
    QVERIFY(!editor.isModified());
    snap(&editor, "recording_editor_endless");
}

// Size ------------------------------------------------------------------------------------------

void TestRecordingEditorX11::hourLongRecordingOpensOnItsFirstPage()
{
    QList<MouseEventRecord> events;
    // Every thousandth event (i = 0, 1000, …, 449000, so 450 events) has a delay of 100 and a wait
    // row, giving 450450 rows. The points wrap within 1920 by 1080.
    for (int i = 0; i < 450000; ++i)
        events << mouseEvent(MoveEvent, i % 1000 ? 8 : 100, i % 1920, i % 1080);
    EditMouseRecording &editor = open(recording("hour", events));
    QCOMPARE(editor.events.size(), 450000);
    QCOMPARE(editor.countLabel.text(), QStringLiteral("当前录制文件动作总数：450450"));
    // The first page holds 100 events plus event 0's wait, 101 rows. The next page adds events 100
    // to 199, none with a wait, for 201.
    QCOMPARE(editor.table.rowCount(), 101);
    scrollToEnd();
    QCOMPARE(editor.table.rowCount(), 201);
    // The rows in view have their icons and buttons.
    QCoreApplication::processEvents();
    // The row under the viewport's last pixel is the lowest one in view. Being above 50 shows many
    // rows are visible, and its column-1 and column-4 widgets must be built.
    const int bottom = editor.table.rowAt(editor.table.viewport()->height() - 1);
    QVERIFY(bottom > 50);
    QVERIFY(qobject_cast<MyTableWidgetItem *>(editor.table.cellWidget(bottom, 1)));
    QVERIFY(qobject_cast<OperateWidget1 *>(editor.table.cellWidget(bottom, 4)));
    snap(&editor, "recording_editor_hour");
}

// With the recording page -----------------------------------------------------------------------

void TestRecordingEditorX11::pageOpensTheEditorAndFollowsItsSaves()
{
    const QString a = recording("a", fiveEvents());
    // taken.tvmr sits in the same directory but is not on the page, so renaming onto it is
    // refused.
    recording("taken", fiveEvents());
    ScreenRecording page(&m_user, &m_windows, &m_settings);
    page.addImportedFiles({ a });
    QCOMPARE(page.rowName(0), QStringLiteral("a"));
    auto *strip = qobject_cast<OperateWidget *>(page.table.cellWidget(0, 2));

    // Renamed onto a file that exists: refused, the editor keeps the real name.
    QString refused;
    auto seen = whenModal<EditMouseRecording>([this, &refused](EditMouseRecording *editor) {
        // The window list has a third entry while the editor is open and is back to two at the
        // check after it closes.
        QCOMPARE(m_windows.size(), 3);
        QCOMPARE(editor->table.rowCount(), 7);
        // The row was imported without a count, and the editor shows 1.
        QCOMPARE(editor->loopSpin.value(), 1);
        editor->applyRename(QStringLiteral("taken"));
        // The refusal is a prompt answered with ok; its text is checked after the editor closes.
        answerPrompt("ok", &refused);
        QTest::mouseClick(&editor->saveButton, Qt::LeftButton);
        QCOMPARE(editor->nameLabel.text(), QStringLiteral("a"));
        // After the refusal the path is still a.tvmr, compared with native separators.
        QCOMPARE(editor->path, QDir::toNativeSeparators(m_dir->path() + "/a.tvmr"));
        // Renamed to a free name with a loop count: the row and the file follow.
        editor->applyRename(QStringLiteral("b"));
        editor->loopSpin.setValue(4);
        // Deleting row 0, the left press, leaves four events in the saved file.
        editor->deleteRowConfirmed(editor->stripAt(0));
        QTest::mouseClick(&editor->saveButton, Qt::LeftButton);
        // After the save the close asks nothing; the watchdog would otherwise fail the test.
        QTest::mouseClick(editor->titleButtons[5], Qt::LeftButton);
    });
    QTest::mouseClick(&strip->moreButton, Qt::LeftButton);
    QVERIFY(*seen);
    QCOMPARE(refused, QStringLiteral("文件已存在"));
    QCOMPARE(m_windows.size(), 2);
    // The static editorOpen is back to 0 once the editor has closed.
    QCOMPARE(ScreenRecording::editorOpen, 0);
    QCOMPARE(page.rowName(0), QStringLiteral("b"));
    QCOMPARE(page.rowStartNum(0), 4);
    QCOMPARE(page.playPath, m_dir->path() + "/b.tvmr");
    // The page, not the editor, moved a.tvmr to b.tvmr, so a is gone and taken still holds its
    // five events.
    QVERIFY(!QFile::exists(a));
    QCOMPARE(readBack(m_dir->filePath("b.tvmr")).size(), 4);
    QCOMPARE(readBack(m_dir->filePath("taken.tvmr")).size(), 5);
    // The list file holds the new name and count.
    const auto list = recordinglist::load(MyDefine::recordingListPath(), nullptr);
    QVERIFY(list);
    const auto entries = MyDefine::parseRecordingList(*list);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].nameText(), QStringLiteral("b"));
    QCOMPARE(entries[0].startNum, 4);
}

void TestRecordingEditorX11::runFromTheEditor()
{
    // Two quick moves inside the editor's own list area.
    const QString a
        = recording("a", { mouseEvent(MoveEvent, 5, 700, 600), mouseEvent(MoveEvent, 5, 710, 610) });
    ScreenRecording page(&m_user, &m_windows, &m_settings);
    page.addImportedFiles({ a });
    auto *strip = qobject_cast<OperateWidget *>(page.table.cellWidget(0, 2));
    auto seen = whenModal<EditMouseRecording>([this](EditMouseRecording *editor) {
        // F11 comes from hot key 2 set in init.
        QCOMPARE(editor->runButton.text(), QStringLiteral("运行录制文件(F11)"));
        QCOMPARE(editor->runButton.width(), 203);
        // Unsaved: the question comes first, and 取消 drops the run.
        editor->loopSpin.setValue(2);
        answerPrompt("cancel");
        QTest::mouseClick(&editor->runButton, Qt::LeftButton);
        // After cancel the main window's "data" stays 0, so no playback started.
        QCOMPARE(m_main->property("data").toInt(), 0);
        // 确定 saves and runs: the caption follows the playback, twice through.
        answerPrompt("ok");
        QTest::mouseClick(&editor->runButton, Qt::LeftButton);
        // Right after the click, "data" is 11 and the caption reads 运行中. Playback goes on
        // asynchronously through both loops until "data" is back at 0, within 10 s.
        QCOMPARE(m_main->property("data").toInt(), 11);
        QCOMPARE(editor->runButton.text(), QStringLiteral("运行中(F11)"));
        QTRY_COMPARE_WITH_TIMEOUT(m_main->property("data").toInt(), 0, 10000);
        QCOMPARE(editor->runButton.text(), QStringLiteral("运行录制文件(F11)"));
        QTest::mouseClick(editor->titleButtons[5], Qt::LeftButton);
    });
    QTest::mouseClick(&strip->moreButton, Qt::LeftButton);
    QVERIFY(*seen);
    // The count of 2 saved before the run reaches the page's row.
    QCOMPARE(page.rowStartNum(0), 2);
}

// QTEST_MAIN builds the QApplication that the widgets and dialogs need, then runs every slot in
// order.
QTEST_MAIN(TestRecordingEditorX11)
#include "test_recording_editor_x11.moc"
