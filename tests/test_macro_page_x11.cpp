// The macro page with real files, real dialogs and real input on the X server: its list file,
// rows and selection, new macros, import, the modify dialog and delete (never touching another
// macro's file), and runs of the selected macro whose clicks a probe window receives, with the
// prompts before a run, the stop, the force stop and the usage report.
#include "editor/edit_macro.h"
#include "editor/macro_page.h"
#include "engine/fake_clock.h"
#include "engine/macro_runner.h"
#include "platform/fake_shell.h"
#include "platform/input.h"
#include "support/app_data.h"
#include "support/macro_harness.h"
#include "support/macro_steps.h"
#include "support/modal_watchdog.h"
#include "support/probe_window.h"
#include "support/x11_query.h"
#include "widgets/dialog_frame.h"
#include "widgets/gui_setup.h"
#include "widgets/name_folder_dialog.h"
#include "widgets/prompt_dialog.h"
#include "widgets/status_ball.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using testsupport::ProbeEvent;

namespace {

// One call of the page's usageReport callback as makePage records it, with the date left out;
// runClicksAndReportsOnce expects exactly one, with kind 4, the user id 42 set in init, and count
// 2.
struct Report
{
    int kind;
    int userId;
    int count;
};

// Where the runs click: inside the probe, away from the page and its prompts.
const QRect kProbeArea(1100, 500, 700, 400);
// Both points lie inside kProbeArea, which spans x 1100 to 1799 and y 500 to 899: (1200, 600) and
// (1500, 750). So every press a run sends lands on the probe, and pressesAt can compare positions
// exactly.
const QPoint kFirst(1200, 600);
const QPoint kSecond(1500, 750);

// Gives "<missing>" rather than an empty array when the file can't be opened, so a byte comparison
// tells a vanished file from an empty one. In listFile, "<missing>" fails to parse, which leaves
// an empty object and so no rows.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// True only when the file opened and the whole buffer was written, so a short write fails the
// QVERIFY around it.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Wraps the check in a void helper because QVERIFY returns from the function it is in; a failed
// write is still recorded against the running test.
void writeMacro(const QString &path, const StepList &steps)
{
    QVERIFY(testsupport::writeMacroFile(path, steps));
}

// Owns the watchers of a test: one still waiting when the test ends goes with it, so it never
// acts on a later test's dialog.
QObject &watchers()
{
    // A function-local static, built on first use and kept for the whole run. Each watcher is
    // parented to it so that cleanup's qDeleteAll of its children can drop watchers whose dialog
    // never came.
    static QObject owner;
    return owner;
}

// Runs act on the next modal dialog of type T once it is shown, expecting it till then.
template <class T> void whenModal(std::function<void(T *)> act)
{
    // The watcher must be installed before the action that opens the dialog, because that action
    // blocks in the modal dialog until the watcher answers it. For the same reason, modify
    // installs its prompt watcher inside the dialog handler, before pressing okButton.
    testsupport::answerNextBox<T>(std::move(act), &watchers());
}

// The text of a frame that holds one label (the page's notices and warnings).
QString frameText(BaseDialog *d)
{
    // Searches every QLabel below d->content and takes the first one. A frame without labels gives
    // an empty string, so a comparison with the expected notice fails instead of crashing.
    const QList<QLabel *> labels = d->content.findChildren<QLabel *>();
    return labels.isEmpty() ? QString() : labels.first()->text();
}

struct Seen
{
    QString title;
    QString text;
    // Set whenever the watcher fired with nothing to press. The caller then knows the frame
    // appeared, and the click that opened it returning shows that the frame went away without
    // help.
    bool closedByItself = false;
};

// Records the next frame that comes up; leaves it to close by itself, or presses a button.
void watchFrame(Seen *seen, const char *press = nullptr)
{
    // Captures the Seen pointer and the press text by value. Both point at objects of the calling
    // test, which outlive the dialog because the watcher fires during that test's own click.
    whenModal<BaseDialog>([seen, press](BaseDialog *d) {
        seen->title = d->titleLabel->text();
        seen->text = frameText(d);
        // "ok" presses okButton; any other non-null text, such as "cancel", presses cancelButton.
        if (press)
            (QByteArray(press) == "ok" ? d->okButton : d->cancelButton).click();
        else
            seen->closedByItself = true;
    });
}

} // namespace

// Drives a real macro page on the X server. Each test gets a fresh app-data folder for the list
// file and a temporary folder holding a.tvmc and a.b.tvmc. It also gets a fake shell and settings
// whose hot keys 3 and 4 read F5 and F6. Tests that need fixed times install a fake clock.
class TestMacroPageX11 : public QObject
{
    Q_OBJECT

private slots:
    // Runs once: resources, log filtering and the shared probe window.
    void initTestCase();
    // Runs before every test and rebuilds every piece of per-test state; cleanup undoes it in the
    // order it needs.
    void init();
    void cleanup();

    void listRoundTrip();
    void clickSelectsAndClearingForgets();
    void newMacrosNeverShareAFile();
    void importAddsRowsOnTop();
    void modify_data();
    void modify();
    void deleteRow_data();
    void deleteRow();
    void openFolderGoesToTheShell();
    void hotKeyCaptions();
    void promptsBeforeARun_data();
    void promptsBeforeARun();
    void warningStopsTheOtherRunAndRunsAgain();
    void runClicksAndReportsOnce();
    void runButtonStopsWithoutReport();
    void forceStopEndsAWaitAndClearsTheRegistration();
    void editOpensOneEditorPerRow();
    void editorSaveRenamesItsOwnRow();
    void editorSaveOntoAnotherMacroIsRefused();
    void deletedRowIgnoresItsEditor();
    void modifyMovesTheOpenEditorAlong();
    void editorSavesKeepTheCreationTime();
    void runKeyWithOneEditorRunsAndStopsIt();
    void runKeyWithSeveralEditorsAsks_data();
    void runKeyWithSeveralEditorsAsks();

private:
    macro &makePage();
    // Presses the row's "编辑"; the row's editor, with a short wait before a run's first step.
    EditMacro *openEditor(int row);
    QString dir() const { return m_dir->path(); }
    QString file(const QString &name) const { return dir() + '/' + name; }
    // The rows the list file holds: name and path.
    QList<QPair<QString, QString>> listFile() const;
    // Clicks the centre of the row's column-1 cell through the table's viewport, as a user would,
    // so that the page's own selection handling runs. The page must already be shown, which
    // makePage ensures.
    void selectRow(int row)
    {
        const QRect cell = m_page->table.visualItemRect(m_page->table.item(row, 1));
        QTest::mouseClick(m_page->table.viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The global positions of the probe's presses, in the order they arrived, for comparison with
    // lists of kFirst and kSecond.
    QList<QPoint> pressesAt() const
    {
        QList<QPoint> out;
        for (const ProbeEvent &e : m_probe->events(ProbeEvent::Press))
            out << e.globalPos;
        return out;
    }

    std::unique_ptr<testsupport::TempAppData> m_appData;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Passed to the page by address, so it must outlive m_page. init resets it each time and sets
    // outputDir to the temporary folder.
    SetUpRecord m_settings;
    // Reset in init to level 1 and user id 42; the id comes back in every usage report.
    UserState m_user;
    // Starts with the ball and the main widget. editOpensOneEditorPerRow shows that an opened
    // editor is added to it.
    WindowList m_windows;
    std::unique_ptr<sphere> m_ball;
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<macro> m_page;
    std::unique_ptr<testsupport::ProbeWindow> m_probe;
    // Ownership of the shell passes to platform::setShell. The pointer is only used between init
    // and cleanup's setShell(nullptr).
    platform::FakeShell *m_shell = nullptr;
    // Filled by the usageReport lambda set in makePage and cleared in init.
    QList<Report> m_reports;
    // Fails a test on a modal box none of its watchers expects, instead of hanging in it.
    std::unique_ptr<testsupport::ModalWatchdog> m_watchdog;
};

void TestMacroPageX11::initTestCase()
{
    // Registered once for all tests.
    plenvo::registerResources();
    // Turns off debug output of the plenvo.engine category; its warnings still reach
    // CapturedMessages and the log.
    QLoggingCategory::setFilterRules(QStringLiteral("plenvo.engine.debug=false"));
    // One probe for the whole run, placed at kProbeArea. Tests that click wait on its recorded
    // press and release events.
    m_probe = std::make_unique<testsupport::ProbeWindow>(kProbeArea);
    // Runs send real clicks, so the probe must be mapped before any test starts.
    QVERIFY(m_probe->showAndWait());
}

void TestMacroPageX11::init()
{
    // Created before anything that could open a box, and reset in cleanup only after the watchers
    // are gone.
    m_watchdog = std::make_unique<testsupport::ModalWatchdog>();
    m_appData = std::make_unique<testsupport::TempAppData>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = SetUpRecord();
    // The settings hold fixed-size text fields, so each write passes the field's size in bytes as
    // the limit.
    MyDefine::setFieldText(m_settings.outputDir, sizeof m_settings.outputDir, dir());
    // Index 3 is the create key and index 4 the run key, as the captions checked in hotKeyCaptions
    // and promptsBeforeARun show.
    MyDefine::setFieldText(m_settings.hotKeys[3].keyText, sizeof m_settings.hotKeys[3].keyText, "F5");
    MyDefine::setFieldText(m_settings.hotKeys[4].keyText, sizeof m_settings.hotKeys[4].keyText, "F6");
    m_user = UserState();
    m_user.level = 1;
    m_user.userId = 42;
    auto shell = std::make_unique<platform::FakeShell>();
    m_shell = shell.get();
    platform::setShell(std::move(shell));
    m_ball = std::make_unique<sphere>();
    m_main = std::make_unique<QWidget>();
    m_main->setProperty("data", 0);
    m_windows = { m_ball.get(), m_main.get() };
    m_reports.clear();
    // The probe outlives each test, so its recorded events are cleared; pressesAt then sees only
    // this test's clicks.
    m_probe->clear();
    // Each file holds a macro of its own, so a test sees which one a change touched.
    writeMacro(file("a.tvmc"), { testsupport::waitStep(1) });
    // Two wait steps against a.tvmc's one give the files different bytes. modify and deleteRow
    // compare those bytes, and editOpensOneEditorPerRow counts the two steps.
    writeMacro(file("a.b.tvmc"), { testsupport::waitStep(2), testsupport::waitStep(3) });
}

void TestMacroPageX11::cleanup()
{
    // Watchers go first so that none answers a dialog shown during teardown. The open editors are
    // deleted before the page that lists them is reset.
    qDeleteAll(watchers().children());
    m_watchdog.reset();
    if (m_page)
        for (EditMacro *editor : m_page->openEditors)
            delete editor;
    m_page.reset();
    // Gives a run up to 5 s to end after the page is gone, so the next test doesn't start while
    // another macro thread is still registered.
    QTRY_VERIFY_WITH_TIMEOUT(currentMacroThread() == nullptr, 5000);
    platform::setShell(nullptr);
    // Drops any fake clock a test installed, such as the one in newMacrosNeverShareAFile.
    engine::setClock(nullptr);
    m_main.reset();
    m_ball.reset();
    m_dir.reset();
    m_appData.reset();
    // A stopped or interrupted run may have left a button down, as the hold macros press and then
    // wait. Releasing everything and then checking that the server's button mask is 0 keeps a
    // stuck button from spoiling the next test's clicks.
    platform::input().releaseAll();
    QCOMPARE(testsupport::serverButtonMask(), 0u);
}

macro &TestMacroPageX11::makePage()
{
    // Assigning a new page first destroys any previous one. listRoundTrip shows that the rows are
    // in the list file once a page is reset. The page reads that file when it is built, so a file
    // written before makePage is what the page shows.
    m_page = std::make_unique<macro>(&m_settings, &m_user, &m_windows);
    // The report's date is dropped; only kind, user and count are kept.
    m_page->usageReport = [this](int kind, const QDateTime &, int userId, int count) {
        m_reports.append(Report { kind, userId, count });
    };
    // Without this the button captions would not show the keys set in init or in hotKeyCaptions.
    m_page->updateHotKeyTexts();
    // At (100, 100) the page stays clear of kProbeArea, which starts at x 1100, so run clicks
    // never land on it.
    m_page->move(100, 100);
    m_page->show();
    (void)QTest::qWaitForWindowExposed(m_page.get());
    return *m_page;
}

QList<QPair<QString, QString>> TestMacroPageX11::listFile() const
{
    // A missing or damaged file gives no rows, and an element without a name gives an empty name.
    QList<QPair<QString, QString>> rows;
    const QJsonArray data
        = QJsonDocument::fromJson(readAll(macroListPath())).object().value("data").toArray();
    for (const QJsonValue &v : data)
        rows.append({ v.toObject().value("name").toString(), v.toObject().value("path").toString() });
    return rows;
}

void TestMacroPageX11::listRoundTrip()
{
    // Four stored elements: a row whose stored name differs from its file, one with no name, one
    // with an empty path and one whose folder doesn't exist.
    const QJsonArray stored { QJsonObject { { "name", "anything" }, { "path", file("a.tvmc") } },
        QJsonObject { { "path", file("a.b.tvmc") } }, QJsonObject { { "path", "" } },
        QJsonObject { { "name", "c" }, { "path", file("gone/c.tvmc") } } };
    QVERIFY(writeFile(macroListPath(), QJsonDocument(QJsonObject { { "data", stored } }).toJson()));

    macro &page = makePage();
    // The stored order, full paths; a name with a dot keeps it; an empty path adds no row; a
    // missing file keeps its row.
    QCOMPARE(page.rowCount(), 3);
    // The first row reads "a", not "anything": the row's name is taken from its file, not from the
    // stored name.
    const QStringList names { page.rowName(0), page.rowName(1), page.rowName(2) };
    QCOMPARE(names, QStringList({ "a", "a.b", "c" }));
    QCOMPARE(page.rowPath(1), file("a.b.tvmc"));
    // A missing file still gets its folder, both as the row's folder and as the tooltip of column
    // 1.
    QCOMPARE(page.rowFolder(2), file("gone"));
    QCOMPARE(page.table.item(2, 1)->toolTip(), file("gone"));

    // Added on top, so the rows become new, a, a.b, c, which is the order expected in the file
    // after the reset.
    page.addFileRow(file("new.tvmc"));
    QCOMPARE(page.rowName(0), QString("new"));
    // Destroying the page leaves its rows in the list file, which listFile reads next.
    m_page.reset();
    const QList<QPair<QString, QString>> expected { { "new", file("new.tvmc") }, { "a", file("a.tvmc") },
        { "a.b", file("a.b.tvmc") }, { "c", file("gone/c.tvmc") } };
    // The names written are those the page derived from the files, and the empty-path element is
    // not written back.
    QCOMPARE(listFile(), expected);

    // Read back, the same rows.
    makePage();
    // The second page reads back the four rows in the same order.
    QCOMPARE(m_page->rowCount(), 4);
    for (int r = 0; r < 4; ++r)
        QCOMPARE(m_page->rowPath(r), expected[r].second);
}

// Rows are added on top, so after the two adds a.b.tvmc is row 0 and a.tvmc is row 1.
void TestMacroPageX11::clickSelectsAndClearingForgets()
{
    macro &page = makePage();
    page.addFileRow(file("a.tvmc"));
    page.addFileRow(file("a.b.tvmc"));
    QCOMPARE(page.selectedPath(), QString());

    selectRow(1);
    QCOMPARE(page.selectedRow(), 1);
    QCOMPARE(page.selectedPath(), file("a.tvmc"));
    QCOMPARE(page.selectedLabel.text(), QString("当前选中宏文件：a"));

    // A row added on top keeps the selection on its file.
    page.addFileRow(file("x.tvmc"));
    QCOMPARE(page.selectedPath(), file("a.tvmc"));

    // Clearing the table's selection also clears the page's path, its row (-1) and the label's
    // name part.
    page.table.clearSelection();
    QCOMPARE(page.selectedPath(), QString());
    QCOMPARE(page.selectedRow(), -1);
    QCOMPARE(page.selectedLabel.text(), QString("当前选中宏文件："));
}

void TestMacroPageX11::newMacrosNeverShareAFile()
{
    // A fixed time, so both creations fall in the same second and the two file names can be
    // spelled out.
    engine::setClock(std::make_unique<engine::FakeClock>(QDateTime(QDate(2026, 3, 4), QTime(17, 6, 7))));
    macro &page = makePage();
    // The button and triggerCreate both create a macro; the second one lands on row 0.
    page.createButton.click();
    page.triggerCreate();
    QCOMPARE(page.rowCount(), 2);
    // Each new macro opens in an editor of its own.
    QCOMPARE(page.openEditors.size(), 2);
    // openEditors[1] is the editor of the macro made last, which is also the top row.
    QCOMPARE(page.openEditors[1]->filePath(), page.rowPath(0));
    QVERIFY(page.openEditors[1]->isVisible());
    // Both in the same second: the later one on top, with a suffix.
    QCOMPARE(page.rowPath(1), file("鼠标宏2026_03_04 17-06-07.tvmc"));
    // Same base name as the first, with " (2)" appended so that the two never share a file.
    QCOMPARE(page.rowPath(0), file("鼠标宏2026_03_04 17-06-07 (2).tvmc"));
    QCOMPARE(page.rowName(0), QString("鼠标宏2026_03_04 17-06-07 (2)"));
    // Created by the editor's first save, not by the page.
    QVERIFY(!QFile::exists(page.rowPath(0)));
}

void TestMacroPageX11::importAddsRowsOnTop()
{
    macro &page = makePage();
    // A file listed twice gets two rows. The list's order is kept on the page, so its first path
    // ends up on row 0.
    page.addImportedFiles({ file("a.tvmc"), file("a.b.tvmc"), file("a.tvmc") });
    QCOMPARE(page.rowCount(), 3);
    QCOMPARE(page.rowPath(0), file("a.tvmc"));
    QCOMPARE(page.rowPath(1), file("a.b.tvmc"));
    QCOMPARE(page.rowPath(2), file("a.tvmc"));
    // Imported files stay where they are.
    QCOMPARE(QDir(dir()).entryList(QDir::Files).size(), 2);
}

void TestMacroPageX11::modify_data()
{
    // The data columns are given as paths below the test folder so that the expected results can
    // be written as plain strings.
    QTest::addColumn<QString>("row"); // the file of the modified row
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder"); // below the test folder, "" for the folder itself
    QTest::addColumn<QString>("prompt"); // empty when the change is made
    QTest::addColumn<QString>("result"); // the row's file afterwards, below the test folder

    QTest::newRow("rename in place") << "a.b.tvmc"
                                     << "c"
                                     << ""
                                     << ""
                                     << "c.tvmc";
    QTest::newRow("rename the one without a dot") << "a.tvmc"
                                                  << "z"
                                                  << ""
                                                  << ""
                                                  << "z.tvmc";
    QTest::newRow("move only") << "a.b.tvmc"
                               << "a.b"
                               << "sub/deeper"
                               << ""
                               << "sub/deeper/a.b.tvmc";
    QTest::newRow("rename and move") << "a.tvmc"
                                     << "q"
                                     << "sub"
                                     << ""
                                     << "sub/q.tvmc";
    // a.b renamed to "a" would land on a.tvmc, so a prompt comes and the row keeps its file.
    QTest::newRow("onto another macro") << "a.b.tvmc"
                                        << "a"
                                        << ""
                                        << "文件已存在"
                                        << "a.b.tvmc";
    // The colon in the name is refused with the forbidden-character prompt before anything is
    // moved.
    QTest::newRow("forbidden character") << "a.tvmc"
                                         << "x:y"
                                         << ""
                                         << "文件名不能包含下列任何字符：\\ / : * ? \" < > |"
                                         << "a.tvmc";
    // Same name and folder: no prompt, and the file stays as it was.
    QTest::newRow("unchanged") << "a.tvmc"
                               << "a"
                               << ""
                               << ""
                               << "a.tvmc";
}

void TestMacroPageX11::modify()
{
    QFETCH(QString, row);
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(QString, prompt);
    QFETCH(QString, result);
    // Both files' bytes are taken before the page exists, so later comparisons show whether the
    // change touched the wrong file.
    const QByteArray a = readAll(file("a.tvmc")), ab = readAll(file("a.b.tvmc"));
    const QByteArray moved = readAll(file(row));

    macro &page = makePage();
    // The other file is added first, so the row under test sits on row 0, where childe(1) is
    // emitted.
    page.addFileRow(file(row == "a.tvmc" ? "a.b.tvmc" : "a.tvmc"));
    page.addFileRow(file(row));
    QString seenPrompt;
    bool stayedOpen = false;
    // The dialog opens with the row's current name and folder, which the first two checks confirm
    // before the new values are typed.
    whenModal<NameFolderDialog>([&](NameFolderDialog *d) {
        QCOMPARE(d->nameEdit.text(), macro::nameOfFile(row));
        QCOMPARE(d->folderEdit.text(), dir());
        d->nameEdit.setText(name);
        d->folderEdit.setText(folder.isEmpty() ? dir() : file(folder));
        whenModal<MyPrompt>([&](MyPrompt *p) {
            seenPrompt = p->textLabel->text();
            p->okButton->click();
        });
        // The nested prompt watcher answers during this click. After it, a dialog still visible
        // means the change was refused, and cancel closes it.
        d->okButton.click();
        // A refused change leaves the dialog open for another try.
        stayedOpen = d->isVisible();
        if (stayedOpen)
            d->cancelButton.click();
    });
    // In these tests childe(1) opens the modify dialog; the call returns once the watcher has
    // closed it.
    emit page.rowStrip(0)->childe(1);

    QCOMPARE(seenPrompt, prompt);
    // The dialog stayed open exactly when a prompt was expected.
    QCOMPARE(stayedOpen, !prompt.isEmpty());
    QCOMPARE(page.rowPath(0), file(result));
    QCOMPARE(page.rowName(0), macro::nameOfFile(result));
    QCOMPARE(page.rowFolder(0), QFileInfo(file(result)).path());
    QCOMPARE(page.selectedPath(), file(result));
    QCOMPARE(page.selectedLabel.text(), "当前选中宏文件：" + macro::nameOfFile(result));
    // The moved or renamed file holds the row's old bytes. An unchanged row compares with itself,
    // and a missing file would read "<missing>".
    QCOMPARE(readAll(file(result)), moved);
    if (result != row)
        QVERIFY(!QFile::exists(file(row)));
    // The other macro is untouched.
    const QString other = row == "a.tvmc" ? "a.b.tvmc" : "a.tvmc";
    QCOMPARE(readAll(file(other)), other == "a.tvmc" ? a : ab);
    // The other row stays on row 1 with its own file.
    QCOMPARE(page.rowPath(1), file(other));
    // Written once the dialog closed.
    QCOMPARE(listFile().first(), qMakePair(macro::nameOfFile(result), file(result)));
}

void TestMacroPageX11::deleteRow_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("confirm");

    // Both files are tried with deletion ticked, so removing one never touches the other's file.
    QTest::newRow("a.tvmc with its file") << "a.tvmc" << true << true;
    QTest::newRow("a.b.tvmc with its file") << "a.b.tvmc" << true << true;
    QTest::newRow("row only") << "a.b.tvmc" << false << true;
    QTest::newRow("cancelled") << "a.tvmc" << true << false;
}

void TestMacroPageX11::deleteRow()
{
    QFETCH(QString, row);
    QFETCH(bool, tick);
    QFETCH(bool, confirm);
    const QString other = row == "a.tvmc" ? "a.b.tvmc" : "a.tvmc";
    const QByteArray otherBytes = readAll(file(other));

    macro &page = makePage();
    page.addFileRow(file(other));
    page.addFileRow(file(row));
    QString text;
    bool boxShown = false;
    // Reads the prompt text and whether its checkbox is shown. The tick decides whether the file
    // goes along with the row.
    whenModal<MyPrompt>([&](MyPrompt *p) {
        text = p->textLabel->text();
        boxShown = p->checkBox->isVisible();
        p->checkBox->setChecked(tick);
        (confirm ? p->okButton : p->cancelButton)->click();
    });
    // In these tests childe(2) starts a delete for the row.
    emit page.rowStrip(0)->childe(2);

    QCOMPARE(text, "确认删除" + macro::nameOfFile(row) + "吗");
    QVERIFY(boxShown);
    QCOMPARE(page.rowCount(), confirm ? 1 : 2);
    // The file goes only when the delete was both confirmed and ticked; a cancel leaves row and
    // file alone.
    QCOMPARE(QFile::exists(file(row)), !(confirm && tick));
    QCOMPARE(readAll(file(other)), otherBytes);
    // After a delete the other row moves up to row 0; after a cancel it stays on row 1.
    QCOMPARE(page.rowPath(confirm ? 0 : 1), file(other));
    // The list file matches the page's rows after either outcome.
    QCOMPARE(listFile().size(), page.rowCount());
    if (confirm)
        QCOMPARE(page.selectedPath(), QString());
}

void TestMacroPageX11::openFolderGoesToTheShell()
{
    macro &page = makePage();
    page.addFileRow(file("a.b.tvmc"));
    // childe(3) hands the row's folder, not its file, to the shell as a local-file URL, which the
    // fake shell records.
    emit page.rowStrip(0)->childe(3);
    QCOMPARE(m_shell->opened(), QList<QUrl>({ QUrl::fromLocalFile(dir()) }));
}

void TestMacroPageX11::hotKeyCaptions()
{
    // The captions show the key text as stored in the settings, here with the Ctrl modifier
    // spelled out.
    MyDefine::setFieldText(m_settings.hotKeys[3].keyText, sizeof m_settings.hotKeys[3].keyText, "Ctrl + F5");
    m_settings.hotKeys[3].modifier = Qt::ControlModifier;
    macro &page = makePage();
    QCOMPARE(page.createButton.text(), QString("创建鼠标宏(Ctrl + F5)"));
    // Fixed button sizes, checked for the create and run keys set in index 3 and index 4.
    QCOMPARE(page.createButton.size(), QSize(240, 40));
    QCOMPARE(page.runButton.text(), QString("运行宏文件(F6)"));
    QCOMPARE(page.runButton.size(), QSize(200, 40));
}

void TestMacroPageX11::promptsBeforeARun_data()
{
    // "" leaves the page without rows; "-" adds a row for bad.tvmc without ever writing the file;
    // any other text is written as that file's content.
    QTest::addColumn<QString>("content"); // of the selected row's file; "-" no file, "" no row
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing selected") << ""
                                      << "请先选择一个你想运行的宏文件";
    QTest::newRow("missing file") << "-"
                                  << "当前选择文件文件提取错误";
    QTest::newRow("not a macro") << "{\"data\": 7"
                                 << "当前选择文件文件提取错误";
}

void TestMacroPageX11::promptsBeforeARun()
{
    QFETCH(QString, content);
    QFETCH(QString, text);
    macro &page = makePage();
    if (!content.isEmpty()) {
        if (content != "-")
            QVERIFY(writeFile(file("bad.tvmc"), content.toUtf8()));
        page.addFileRow(file("bad.tvmc"));
        selectRow(0);
    }
    Seen seen;
    watchFrame(&seen);
    // Blocks until the notice frame closes, since watchFrame is given nothing to press.
    page.runButton.click();
    // The notice went by itself; nothing runs.
    QVERIFY(seen.closedByItself);
    QCOMPARE(seen.title, QString("提示"));
    QCOMPARE(seen.text, text);
    // No runner on the page and no macro thread registered anywhere, and the run caption
    // unchanged.
    QVERIFY(!page.runner);
    QVERIFY(!currentMacroThread());
    QCOMPARE(page.runButton.text(), QString("运行宏文件(F6)"));
}

void TestMacroPageX11::warningStopsTheOtherRunAndRunsAgain()
{
    writeMacro(file("m.tvmc"), { testsupport::clickStep(kFirst) });
    macro &page = makePage();
    page.addFileRow(file("m.tvmc"));
    selectRow(0);

    // Another run (as an editor's) that waits a minute.
    testsupport::MacroProbe other({ testsupport::waitStep(60, 1) }, 10, QStringLiteral("其他宏"));
    other.start();
    QVERIFY(other.waitForSteps(1));

    Seen cancelled;
    // Cancel on the warning leaves the other run as the current macro thread.
    watchFrame(&cancelled, "cancel");
    page.runButton.click();
    QCOMPARE(cancelled.title, QString("警告！！！"));
    QCOMPARE(cancelled.text, QString("请先关闭正在运行的宏文件：\n其他宏"));
    QCOMPARE(currentMacroThread(), other.runner());

    Seen stopped;
    // OK stops the other run; the page then presses its run button again and runs m.
    watchFrame(&stopped, "ok");
    page.runButton.click();
    QCOMPARE(stopped.title, QString("警告！！！"));
    QTRY_VERIFY(other.runner()->isFinished());
    // The run button is pressed again by itself and runs the selected macro.
    QTRY_VERIFY_WITH_TIMEOUT(page.runner, 10000);
    QCOMPARE(page.runner->name(), QString("m"));
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 1, 10000));
    QCOMPARE(pressesAt(), QList<QPoint>({ kFirst }));
    // The rerun completes and reports once.
    QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 1, 10000);
}

void TestMacroPageX11::runClicksAndReportsOnce()
{
    writeMacro(file("clicks.tvmc"), { testsupport::clickStep(kFirst), testsupport::clickStep(kSecond) });
    macro &page = makePage();
    // clicks.tvmc is added first, so it sits on row 1 below a.tvmc, and that is the row selected.
    page.addFileRow(file("clicks.tvmc"));
    page.addFileRow(file("a.tvmc"));
    selectRow(1);
    page.runButton.click();

    // The runner exists as soon as the click returns, while the run itself goes on in its own
    // thread.
    QVERIFY(page.runner);
    QCOMPARE(currentMacroName(), QString("clicks"));
    // While running, both the run caption and the ball's status text change and still show the F6
    // key.
    QCOMPARE(page.runButton.text(), QString("正在运行宏(F6)"));
    QCOMPARE(m_ball->statusText, QString("执行中(F6)"));
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 2, 10000));
    QCOMPARE(pressesAt(), QList<QPoint>({ kFirst, kSecond }));

    // The report arrives once the run ends, with the run's kind, the user and the count.
    QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 1, 10000);
    QCOMPARE(m_reports[0].kind, 4);
    QCOMPARE(m_reports[0].userId, 42);
    QCOMPARE(m_reports[0].count, 2);
    QVERIFY(!page.runner);
    QCOMPARE(page.runButton.text(), QString("运行宏文件(F6)"));
    QCOMPARE(m_ball->statusText, QString("Tavrin鼠标"));
    QTRY_VERIFY(!currentMacroThread());
    // Waits a further 300 ms so that a second report after the first would be caught.
    QTest::qWait(300);
    QCOMPARE(m_reports.size(), 1);
}

void TestMacroPageX11::runButtonStopsWithoutReport()
{
    // Holds the left button through a long wait; a stop lets go of it.
    writeMacro(file("hold.tvmc"),
        { testsupport::clickStep(kFirst, 2), testsupport::waitStep(60, 1), testsupport::clickStep(kSecond) });
    macro &page = makePage();
    page.addFileRow(file("hold.tvmc"));
    selectRow(0);
    page.triggerRun();
    QVERIFY(m_probe->waitForCount(ProbeEvent::Press, 1, 10000));
    // Lets the run get past the press and into its wait before it is stopped.
    QTest::qWait(100);

    // The same trigger that started the run stops it, and the page drops its runner right away.
    page.triggerRun();
    QVERIFY(!page.runner);
    QCOMPARE(page.runButton.text(), QString("运行宏文件(F6)"));
    // The stop lets go of the held button, which the probe sees as one release.
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 1, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!currentMacroThread(), 10000);
    QTest::qWait(300);
    // kSecond was never pressed and no report was made: a stopped run doesn't report.
    QCOMPARE(pressesAt(), QList<QPoint>({ kFirst }));
    QVERIFY(m_reports.isEmpty());
}

void TestMacroPageX11::forceStopEndsAWaitAndClearsTheRegistration()
{
    writeMacro(file("hold.tvmc"),
        { testsupport::clickStep(kFirst, 2), testsupport::waitStep(60, 1), testsupport::clickStep(kSecond) });
    macro &page = makePage();
    page.addFileRow(file("hold.tvmc"));
    selectRow(0);
    page.runButton.click();
    QVERIFY(m_probe->waitForCount(ProbeEvent::Press, 1, 10000));

    QElapsedTimer clock;
    clock.start();
    // Unlike a second press of the run key, stopRun leaves page.runner set, pointing at a finished
    // run; only the caption goes back at once.
    page.stopRun();
    QCOMPARE(page.runButton.text(), QString("运行宏文件(F6)"));
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 1, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!currentMacroThread(), 10000);
    // The time the stop took is only logged, not checked.
    qInfo("force stop: the run ended after %lld ms", static_cast<long long>(clock.elapsed()));
    QVERIFY(page.runner && page.runner->isFinished());
    QVERIFY(m_reports.isEmpty());

    // The next press only clears the stopped run; the one after runs again.
    page.runButton.click();
    QVERIFY(!page.runner);
    QVERIFY(!currentMacroThread());
    // This press runs the macro again, and its press reaches the probe as the second one.
    page.runButton.click();
    QVERIFY(page.runner);
    QVERIFY(m_probe->waitForCount(ProbeEvent::Press, 2, 10000));
    // Stops the new run so that it ends before cleanup.
    page.runButton.click();
    QTRY_VERIFY_WITH_TIMEOUT(!currentMacroThread(), 10000);
}

// Renames the macro through the editor's "名字编辑" box, as the user would.
void renameInEditor(EditMacro *editor, const QString &name)
{
    whenModal<BaseDialog>([name](BaseDialog *d) {
        d->content.findChild<QLineEdit *>()->setText(name);
        d->okButton.click();
    });
    editor->renameButton.click();
}

// In these tests childe(4) opens or raises the row's editor. The pointer is then read from the row
// strip, so a row that gives no editor returns null.
EditMacro *TestMacroPageX11::openEditor(int row)
{
    emit m_page->rowStrip(row)->childe(4);
    EditMacro *editor = m_page->rowStrip(row)->editor;
    if (editor) {
        // A 10 ms wait before a run's first step, as the declaration above describes.
        editor->setFirstStepDelay(10);
        // Out of the way of the clicks its runs send to the probe.
        editor->move(0, 0);
        // The probe is raised above the editor so that run clicks land on it.
        m_probe->raise();
    }
    return editor;
}

// a.b.tvmc is added last, so it is row 0 and the editor opened there shows its two steps.
void TestMacroPageX11::editOpensOneEditorPerRow()
{
    macro &page = makePage();
    page.addFileRow(file("a.tvmc"));
    page.addFileRow(file("a.b.tvmc"));
    EditMacro *editor = openEditor(0);
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->filePath(), file("a.b.tvmc"));
    QCOMPARE(editor->macroName(), QString("a.b"));
    QCOMPARE(editor->steps().size(), 2);
    QCOMPARE(page.selectedLabel.text(), QString("当前选中宏文件：a.b"));
    QVERIFY(m_windows.contains(editor));

    // Edit again: the same window comes to the front.
    QCOMPARE(openEditor(0), editor);
    QCOMPARE(page.openEditors.size(), 1);

    // Closed, it leaves the row and the page.
    const QPointer<EditMacro> closed(editor);
    // In these tests title button 5 closes the editor. That removes it from the page's list and
    // from its row at once; the object itself goes a little later, which QTRY waits for through
    // the QPointer.
    editor->titleButtons.at(5)->click();
    QVERIFY(page.openEditors.isEmpty());
    QVERIFY(!page.rowStrip(0)->editor);
    QTRY_VERIFY(!closed);
    QVERIFY(openEditor(0));
    QCOMPARE(page.openEditors.size(), 1);
}

void TestMacroPageX11::editorSaveRenamesItsOwnRow()
{
    macro &page = makePage();
    page.addFileRow(file("a.tvmc"));
    EditMacro *editor = openEditor(0);
    QVERIFY(editor);
    // Rows added above and a save under the same name change nothing of the file.
    page.addFileRow(file("a.b.tvmc"));
    page.addFileRow(file("x.tvmc"));
    QVERIFY(editor->saveFile());
    QCOMPARE(page.rowPath(2), file("a.tvmc"));

    // Saved under a new name: its own row and file follow.
    renameInEditor(editor, QStringLiteral("renamed"));
    // A rename in the editor changes nothing on the page until the editor saves.
    QCOMPARE(page.rowName(2), QString("a"));
    QVERIFY(editor->saveFile());
    QCOMPARE(page.rowName(2), QString("renamed"));
    QCOMPARE(page.rowPath(2), file("renamed.tvmc"));
    QCOMPARE(page.rowName(1), QString("a.b"));
    // The save moves the file: a.tvmc is gone and renamed.tvmc exists, and the row, the selection
    // and the list file's third element follow.
    QVERIFY(!QFile::exists(file("a.tvmc")));
    QVERIFY(QFile::exists(file("renamed.tvmc")));
    QCOMPARE(editor->filePath(), file("renamed.tvmc"));
    QCOMPARE(page.selectedPath(), file("renamed.tvmc"));
    QCOMPARE(listFile().at(2), qMakePair(QString("renamed"), file("renamed.tvmc")));
    // The next save goes to the file where it is now.
    QVERIFY(editor->saveFile());
    QVERIFY(!QFile::exists(file("a.tvmc")));
}

void TestMacroPageX11::editorSavesKeepTheCreationTime()
{
    // Gives the file's "time" and "newtime" texts; the checks only look at "time".
    auto times = [](const QString &path) {
        const QJsonObject doc = QJsonDocument::fromJson(readAll(path)).object();
        return qMakePair(doc.value("time").toString(), doc.value("newtime").toString());
    };
    QJsonObject doc = QJsonDocument::fromJson(readAll(file("a.tvmc"))).object();
    // A creation time set by hand, so any save that replaced it would show.
    doc["time"] = "2019/02/03-04:05:06";
    QVERIFY(writeFile(file("a.tvmc"), QJsonDocument(doc).toJson()));
    auto clock = std::make_unique<engine::FakeClock>(QDateTime(QDate(2026, 3, 4), QTime(17, 6, 7)));
    engine::FakeClock *now = clock.get();
    engine::setClock(std::move(clock));

    // A file keeps its own creation time through every save, also in a later editor.
    macro &page = makePage();
    page.addFileRow(file("a.tvmc"));
    EditMacro *editor = openEditor(0);
    QVERIFY(editor);
    QVERIFY(editor->saveFile());
    QCOMPARE(times(file("a.tvmc")).first, QString("2019/02/03-04:05:06"));
    // Closed and opened again, a new editor still keeps the file's stored time.
    editor->titleButtons.at(5)->click();
    editor = openEditor(0);
    QVERIFY(editor);
    QVERIFY(editor->saveFile());
    QCOMPARE(times(file("a.tvmc")).first, QString("2019/02/03-04:05:06"));

    // A file without one keeps the time the file system gives for it.
    QVERIFY(writeFile(file("old.tvmc"), R"({"data": []})"));
    // The file system's birth time where one is given, otherwise the last modification, formatted
    // as kMacroTimeFormat.
    const QDateTime made = QFileInfo(file("old.tvmc")).birthTime().isValid()
        ? QFileInfo(file("old.tvmc")).birthTime()
        : QFileInfo(file("old.tvmc")).lastModified();
    page.addFileRow(file("old.tvmc"));
    editor = openEditor(0);
    QVERIFY(editor);
    QVERIFY(editor->saveFile());
    QCOMPARE(times(file("old.tvmc")).first, made.toString(kMacroTimeFormat));

    // A new macro: the time it was made on the page, however late its first save.
    page.triggerCreate();
    editor = page.rowStrip(0)->editor;
    QVERIFY(editor);
    const QString path = page.rowPath(0);
    now->advance(65 * 1000);
    // Closing unsaved leaves the new row and its path, so the next editor is still that new macro.
    editor->titleButtons.at(5)->click(); // closed unsaved: still the same new macro
    now->advance(60 * 1000);
    editor = openEditor(0);
    QVERIFY(editor);
    QVERIFY(editor->saveFile());
    QCOMPARE(times(path).first, QString("2026/03/04-17:06:07"));
}

void TestMacroPageX11::editorSaveOntoAnotherMacroIsRefused()
{
    const QByteArray ab = readAll(file("a.b.tvmc"));
    macro &page = makePage();
    // a.tvmc is added last, so row 0 is a.tvmc and its editor is the one renamed onto a.b.
    page.addFileRow(file("a.b.tvmc"));
    page.addFileRow(file("a.tvmc"));
    EditMacro *editor = openEditor(0);
    QVERIFY(editor);
    QString prompt;
    whenModal<MyPrompt>([&](MyPrompt *p) {
        prompt = p->textLabel->text();
        p->okButton->click();
    });
    renameInEditor(editor, QStringLiteral("a.b"));
    // saveFile returns true here even though the rename is refused with the prompt; nothing on
    // disk or on the page changes.
    QVERIFY(editor->saveFile());
    QCOMPARE(prompt, QString("文件已存在"));
    QVERIFY(QFile::exists(file("a.tvmc")));
    QCOMPARE(readAll(file("a.b.tvmc")), ab);
    QCOMPARE(page.rowPath(0), file("a.tvmc"));
    QCOMPARE(page.rowName(0), QString("a"));
    QCOMPARE(editor->filePath(), file("a.tvmc"));
}

void TestMacroPageX11::deletedRowIgnoresItsEditor()
{
    macro &page = makePage();
    page.addFileRow(file("a.tvmc"));
    EditMacro *editor = openEditor(0);
    QVERIFY(editor);
    // Confirms the delete without touching the checkbox; a.tvmc is still on disk afterwards.
    whenModal<MyPrompt>([](MyPrompt *p) { p->okButton->click(); });
    emit page.rowStrip(0)->childe(2);
    QCOMPARE(page.rowCount(), 0);
    // The new row 0 is a.b.tvmc, which the orphaned editor must not rename.
    page.addFileRow(file("a.b.tvmc"));

    // Its saves and its close touch no row.
    renameInEditor(editor, QStringLiteral("zzz"));
    // The editor's save creates no zzz.tvmc and leaves a.tvmc in place.
    QVERIFY(editor->saveFile());
    QVERIFY(!QFile::exists(file("zzz.tvmc")));
    QVERIFY(QFile::exists(file("a.tvmc")));
    QCOMPARE(page.rowName(0), QString("a.b"));
    // Closing the editor still takes it off the page's list but leaves the rows alone.
    editor->titleButtons.at(5)->click();
    QVERIFY(page.openEditors.isEmpty());
    QCOMPARE(page.rowCount(), 1);
}

void TestMacroPageX11::modifyMovesTheOpenEditorAlong()
{
    macro &page = makePage();
    page.addFileRow(file("a.b.tvmc"));
    EditMacro *editor = openEditor(0);
    QVERIFY(editor);
    whenModal<NameFolderDialog>([this](NameFolderDialog *d) {
        d->nameEdit.setText("moved");
        // A folder that doesn't exist yet; the move makes sub/moved.tvmc.
        d->folderEdit.setText(file("sub"));
        d->okButton.click();
    });
    emit page.rowStrip(0)->childe(1);
    QCOMPARE(page.rowPath(0), file("sub/moved.tvmc"));
    // The open editor takes the new path and name together with the row.
    QCOMPARE(editor->filePath(), file("sub/moved.tvmc"));
    QCOMPARE(editor->macroName(), QString("moved"));
    // Its next save writes the moved file under its new name, leaves no file behind where it
    // was, and renames nothing back.
    QVERIFY(editor->saveFile());
    QVERIFY(!QFile::exists(file("a.b.tvmc")));
    QCOMPARE(page.rowPath(0), file("sub/moved.tvmc"));
    QCOMPARE(page.rowName(0), QString("moved"));
    QFile saved(file("sub/moved.tvmc"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The saved file's "name" field carries the new name.
    QCOMPARE(QJsonDocument::fromJson(saved.readAll()).object().value("name").toString(), QString("moved"));
}

void TestMacroPageX11::runKeyWithOneEditorRunsAndStopsIt()
{
    // No row is selected. With exactly one editor open, the run key runs that editor's macro, and
    // the page keeps no runner of its own.
    writeMacro(file("hold.tvmc"), { testsupport::clickStep(kFirst, 2), testsupport::waitStep(60, 1) });
    macro &page = makePage();
    page.addFileRow(file("hold.tvmc"));
    EditMacro *editor = openEditor(0);
    QVERIFY(editor);

    // Nothing runs: the key runs the one open editor's macro.
    page.triggerRun();
    QVERIFY(m_probe->waitForCount(ProbeEvent::Press, 1, 10000));
    QCOMPARE(currentMacroName(), QString("hold"));
    QVERIFY(!page.runner);
    // Its run: the key makes that editor stop it.
    page.triggerRun();
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 1, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!currentMacroThread(), 10000);
    QVERIFY(!page.runner);
}

void TestMacroPageX11::runKeyWithSeveralEditorsAsks_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("确定") << true;
    QTest::newRow("取消") << false;
}

void TestMacroPageX11::runKeyWithSeveralEditorsAsks()
{
    QFETCH(bool, confirm);
    writeMacro(file("first.tvmc"), { testsupport::clickStep(kFirst) });
    writeMacro(file("second.tvmc"), { testsupport::clickStep(kSecond) });
    macro &page = makePage();
    page.addFileRow(file("first.tvmc"));
    page.addFileRow(file("second.tvmc"));
    // Row 1, first.tvmc, is opened before row 0, second.tvmc, so second is the editor opened last.
    QVERIFY(openEditor(1));
    QVERIFY(openEditor(0));

    Seen seen;
    // With two editors open, the run key asks first; the frame names second, the editor opened
    // last.
    watchFrame(&seen, confirm ? "ok" : "cancel");
    page.triggerRun();
    QCOMPARE(seen.title, QString("警告"));
    QCOMPARE(seen.text, QString("当前打开多个文件将执行最近选择的文件:\nsecond"));
    if (!confirm) {
        // Cancelled: after 300 ms no macro thread is registered and the probe has seen no press.
        QTest::qWait(300);
        QVERIFY(!currentMacroThread());
        QVERIFY(m_probe->events(ProbeEvent::Press).isEmpty());
        return;
    }
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 1, 10000));
    // Confirmed: only second's click at kSecond reaches the probe.
    QCOMPARE(pressesAt(), QList<QPoint>({ kSecond }));
    QTRY_VERIFY_WITH_TIMEOUT(!currentMacroThread(), 5000);
}

// QTEST_MAIN builds a full application object, which the page, its dialogs and the editors need.
QTEST_MAIN(TestMacroPageX11)
#include "test_macro_page_x11.moc"
