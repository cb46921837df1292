// The recording page: its list and list file, the file operations, recording start and stop
// with the choice before recording into a file that holds events, and playback with loop
// counts and the force stop. Runs on the fake hook, input and shell; the files are real.
#include "engine/recording_player.h"
#include "engine/recording_reader.h"
#include "platform/fake_input.h"
#include "platform/fake_mouse_hook.h"
#include "platform/fake_shell.h"
#include "recorder/choice_dialog.h"
#include "recorder/edit_mouse_recording.h"
#include "recorder/partial_recordings.h"
#include "recorder/recording_list.h"
#include "recorder/screen_recording.h"
#include "services/net/async_requests.h"
#include "services/net/product_source.h"
#include "support/app_data.h"
#include "support/loopback_server.h"
#include "support/modal_watchdog.h"
#include "support/recording_files.h"
#include "support/size_limit.h"
#include "support/text_fit_check.h"
#include "widgets/gui_setup.h"
#include "widgets/name_folder_dialog.h"
#include "widgets/prompt_dialog.h"
#include "widgets/status_ball.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using platform::MouseButton;
using platform::MouseHookEvent;

namespace {

struct Report
{
    int kind;
    int userId;
    int count;
    QDateTime start;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Runs act on the next modal dialog of type T once it is shown, expecting it till then. With an
// owner, the watch ends with it even when no such dialog came.
template <class T> void whenModal(std::function<void(T *)> act, QObject *owner = nullptr)
{
    testsupport::answerNextBox<T>(std::move(act), owner);
}

// Clicks "确定" on the next prompt and remembers its text.
void acceptPrompt(QString *text = nullptr, bool tick = false, QObject *owner = nullptr)
{
    whenModal<MyPrompt>(
        [text, tick](MyPrompt *p) {
            if (text)
                *text = p->textLabel->text();
            if (tick && p->checkBox)
                p->checkBox->setChecked(true);
            p->okButton->click();
        },
        owner);
}

MouseHookEvent hookMove(QPoint p, quint32 t)
{
    MouseHookEvent e;
    e.type = MouseHookEvent::Move;
    e.pos = p;
    e.time = t;
    return e;
}

MouseHookEvent hookButton(bool down, QPoint p, quint32 t)
{
    MouseHookEvent e;
    e.type = down ? MouseHookEvent::Press : MouseHookEvent::Release;
    e.button = MouseButton::Left;
    e.pos = p;
    e.time = t;
    return e;
}

} // namespace

class TestRecordingPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { plenvo::registerResources(); }
    void init();
    void cleanup();

    void listFileLoadsAndSavesByteForByte();
    void recordsWithoutAFileGiveNoRow();
    void unreadableListIsKeptAside_data();
    void unreadableListIsKeptAside();
    void recordsIntoANewRow();
    void choiceBeforeRecording_data();
    void choiceBeforeRecording();
    void recordingIntoAMissingFolderIsRefused();
    void recordingWithoutAHookChangesNothing_data();
    void recordingWithoutAHookChangesNothing();
    void recordingCutShortByAFullDiskIsKept();
    void recordingWhoseRowWentStillGetsARow_data();
    void recordingWhoseRowWentStillGetsARow();
    void recordKeyDuringCountdownCancels();
    void noRecordingIntoAFileAnEditorShows();
    void unfinishedRecordingsAreKept();
    void busyLockIsRespected();
    void newFileDialog();
    void rename_data();
    void rename();
    void deleteRow_data();
    void deleteRow();
    void importKeepsRealNames();
    void longNameIsElided();
    void loopSetting();
    void openFolderGoesToTheShell();
    void loopCounts_data();
    void loopCounts();
    void runButtonDuringARunUsesUpALoop();
    void endlessStopsOnlyByTheKey();
    void forceStopReleasesAndNextPlaybackRuns();
    void startThatGivesUpLeavesTheLock();

private:
    ScreenRecording &makePage();
    // Reports of the page go over HTTP to the loopback server, as the program sends them.
    void reportToServer();
    QList<QJsonObject> serverReports() const;
    QString recording(const QString &name, const QList<MouseEventRecord> &events);
    void selectRow(int row)
    {
        m_page->table.selectRow(row);
        emit m_page->table.cellClicked(row, 0);
    }
    int operation() const { return m_main->property("data").toInt(); }
    bool waitIdle(int ms = 20000)
    {
        return QTest::qWaitFor([this] { return operation() == 0; }, ms);
    }

    std::unique_ptr<testsupport::TempAppData> m_appData;
    std::unique_ptr<QTemporaryDir> m_dir;
    SetUpRecord m_settings;
    UserState m_user;
    WindowList m_windows;
    std::unique_ptr<sphere> m_ball;
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<ScreenRecording> m_page;
    platform::FakeMouseHook *m_hook = nullptr;
    platform::FakeInput *m_input = nullptr;
    platform::FakeShell *m_shell = nullptr;
    QList<Report> m_reports;
    std::unique_ptr<testsupport::LoopbackServer> m_server;
    // Fails a test on a modal box none of its watchers expects, instead of hanging in it.
    std::unique_ptr<testsupport::ModalWatchdog> m_watchdog;
};

void TestRecordingPage::init()
{
    m_watchdog = std::make_unique<testsupport::ModalWatchdog>();
    m_appData = std::make_unique<testsupport::TempAppData>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = SetUpRecord();
    m_settings.recordClicks = m_settings.recordMoves = m_settings.recordWheel = m_settings.keepIntervals = 1;
    recordinglist::setFieldText(m_settings.outputDir, sizeof m_settings.outputDir, m_dir->path());
    recordinglist::setFieldText(m_settings.hotKeys[1].keyText, sizeof m_settings.hotKeys[1].keyText, "F10");
    recordinglist::setFieldText(m_settings.hotKeys[2].keyText, sizeof m_settings.hotKeys[2].keyText, "F11");
    m_user = UserState();
    m_user.level = 1;
    m_user.userId = 42;
    auto hook = std::make_unique<platform::FakeMouseHook>();
    m_hook = hook.get();
    platform::setMouseHook(std::move(hook));
    auto input = std::make_unique<platform::FakeInput>();
    m_input = input.get();
    platform::setInput(std::move(input));
    auto shell = std::make_unique<platform::FakeShell>();
    m_shell = shell.get();
    platform::setShell(std::move(shell));
    m_ball = std::make_unique<sphere>();
    m_main = std::make_unique<QWidget>();
    m_main->setProperty("data", 0);
    m_windows = { m_ball.get(), m_main.get() };
    m_reports.clear();
    m_server = std::make_unique<testsupport::LoopbackServer>();
    m_server->script(
        "/index.php/api/Index/scanningRecordLogin", testsupport::ScriptedReply::json(R"({"code":200})"));
    qputenv("PLENVO_STATISTICS_URL", m_server->baseUrl());
    auto source = std::make_unique<net::FixedProductSource>();
    source->product.insert("deviceCode", "S-1-5-21-1-2-3KWZT");
    source->product.insert("channelID", "7");
    net::setProductSource(std::move(source));
}

void TestRecordingPage::cleanup()
{
    m_page.reset();
    net::setProductSource(nullptr);
    qunsetenv("PLENVO_STATISTICS_URL");
    m_server.reset();
    platform::setMouseHook(nullptr);
    platform::setInput(nullptr);
    platform::setShell(nullptr);
    m_main.reset();
    m_ball.reset();
    m_dir.reset();
    m_appData.reset();
    m_watchdog.reset();
}

ScreenRecording &TestRecordingPage::makePage()
{
    m_page = std::make_unique<ScreenRecording>(&m_user, &m_windows, &m_settings);
    m_page->usageReport = [this](int kind, const QDateTime &start, int uid, int count) {
        m_reports << Report { kind, uid, count, start };
    };
    m_page->updateHotKeyTexts();
    return *m_page;
}

void TestRecordingPage::reportToServer()
{
    m_page->usageReport = [](int kind, const QDateTime &start, int userId, int count) {
        net::AsyncRequests::instance().postScanningRecord(kind, start, userId, count);
    };
}

QList<QJsonObject> TestRecordingPage::serverReports() const
{
    QList<QJsonObject> out;
    for (const auto &r : m_server->requests())
        out << QJsonDocument::fromJson(r.body).object();
    return out;
}

QString TestRecordingPage::recording(const QString &name, const QList<MouseEventRecord> &events)
{
    const QString path = m_dir->filePath(name + ".tvmr");
    testsupport::writeRecording(path, events);
    return path;
}

void TestRecordingPage::listFileLoadsAndSavesByteForByte()
{
    QByteArray file = recordinglist::toBytes(
        recordinglist::entriesFromRows({ { "first", "/home/u/录制", 3 }, { "second.v2", "/home/u", -1 } }));
    file += QByteArray(10, 'z'); // a short tail that is no record
    QCOMPARE(file.size(), 650);
    QVERIFY(writeFile(MyDefine::recordingListPath(), file));

    ScreenRecording &page = makePage();
    QCOMPARE(page.table.rowCount(), 2);
    QCOMPARE(page.rowName(0), QString("first"));
    QCOMPARE(page.rowFile(1), QString("/home/u/second.v2.tvmr"));
    QCOMPARE(page.rowStartNum(0), 3);
    QCOMPARE(page.rowStartNum(1), -1);
    page.saveFileList();
    QCOMPARE(readAll(MyDefine::recordingListPath()), file.left(640));
}

void TestRecordingPage::recordsWithoutAFileGiveNoRow()
{
    QList<RecordingFileEntry> entries = recordinglist::entriesFromRows({ { "kept", "/home/u", 2 } });
    RecordingFileEntry nameOnly;
    recordinglist::setFieldText(nameOnly.name, sizeof nameOnly.name, "ghost");
    const QByteArray file
        = QByteArray(320, '\0') + recordinglist::toBytes(entries) + recordinglist::toBytes({ nameOnly });
    QVERIFY(writeFile(MyDefine::recordingListPath(), file));

    ScreenRecording &page = makePage();
    QCOMPARE(page.table.rowCount(), 1);
    QCOMPARE(page.rowFile(0), QString("/home/u/kept.tvmr"));
    page.saveFileList();
    QCOMPARE(readAll(MyDefine::recordingListPath()), recordinglist::toBytes(entries));
}

void TestRecordingPage::unreadableListIsKeptAside_data()
{
    QTest::addColumn<bool>("tooLarge");
    QTest::newRow("over the size limit") << true;
    if (::geteuid() != 0) // root reads whatever the mode says
        QTest::newRow("no permission") << false;
}

void TestRecordingPage::unreadableListIsKeptAside()
{
    QFETCH(bool, tooLarge);
    const QString path = MyDefine::recordingListPath();
    const QByteArray rows
        = recordinglist::toBytes(recordinglist::entriesFromRows({ { "mine", "/home/u", 1 } }));
    QVERIFY(writeFile(path, rows));
    if (tooLarge)
        QVERIFY(QFile::resize(path, (qint64(64) << 20) + 320)); // sparse: quick to make
    else
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const qint64 size = QFileInfo(path).size();

    ScreenRecording &page = makePage();
    QCOMPARE(page.table.rowCount(), 0);
    // The page's saves go to a new list; the user's list is kept whole beside it.
    page.saveFileList();
    m_page.reset();
    QCOMPARE(QFileInfo(path + ".bad").size(), size);
    QFile::setPermissions(path + ".bad", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(readAll(path + ".bad").left(320), rows);
    QCOMPARE(readAll(path), QByteArray());

    // The next start reads the new list and leaves the kept one alone.
    makePage().saveFileList();
    QVERIFY(!QFile::exists(path + ".bad2"));
    QCOMPARE(QFileInfo(path + ".bad").size(), size);
}

void TestRecordingPage::recordsIntoANewRow()
{
    ScreenRecording &page = makePage();
    page.on_start();
    QCOMPARE(operation(), 10);
    QVERIFY(QTest::qWaitFor([&] { return m_hook->isInstalled(); }));
    QCOMPARE(page.table.rowCount(), 1);
    QCOMPARE(page.m_row, 0);
    QVERIFY(page.recordButton.text().startsWith("录制中(F10)"));
    // The new row is in the list file before a single event is written, and its file exists.
    QCOMPARE(MyDefine::parseRecordingList(readAll(MyDefine::recordingListPath())).size(), 1);
    QCOMPARE(readAll(page.rowFile(0)), QByteArray());

    const quint32 t0 = m_hook->currentTime();
    m_hook->inject(hookMove({ 100, 200 }, t0 + 20));
    m_hook->inject(hookButton(true, { 100, 200 }, t0 + 173));
    // Written as it happens, into the partial file beside it.
    QCOMPARE(readAll(page.rowFile(0) + ".part"), QByteArray("1:858993459300:20\n2:858993459300:153\n"));
    m_hook->inject(hookButton(false, { 100, 200 }, t0 + 250));
    page.on_start();
    QVERIFY(!QFileInfo::exists(page.rowFile(0) + ".part"));
    QCOMPARE(operation(), 0);
    QVERIFY(!m_hook->isInstalled());
    QVERIFY(page.recordButton.text().startsWith("开始录制(F10)"));
    QCOMPARE(
        readAll(page.rowFile(0)), QByteArray("1:858993459300:20\n2:858993459300:153\n4:858993459300:77\n"));
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports[0].kind, 2);
    QCOMPARE(m_reports[0].userId, 42);
}

void TestRecordingPage::choiceBeforeRecording_data()
{
    QTest::addColumn<QString>("action"); // button text, "close" or "esc"
    QTest::addColumn<QByteArray>("expected"); // the selected file afterwards
    QTest::addColumn<int>("rows");
    QTest::newRow("覆盖") << "覆盖" << QByteArray("1:3:5\n") << 1;
    QTest::newRow("追加") << "追加" << QByteArray("1:0:9\n1:3:5\n") << 1;
    QTest::newRow("新建") << "新建" << QByteArray("1:0:9\n") << 2;
    QTest::newRow("close button") << "close" << QByteArray("1:0:9\n") << 1;
    QTest::newRow("Esc is the close button") << "esc" << QByteArray("1:0:9\n") << 1;
}

void TestRecordingPage::choiceBeforeRecording()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, expected);
    QFETCH(int, rows);
    const QString path = m_dir->filePath("old.tvmr");
    QVERIFY(writeFile(path, "1:0:9\n"));
    QVERIFY(writeFile(MyDefine::recordingListPath(),
        recordinglist::toBytes(recordinglist::entriesFromRows({ { "old", m_dir->path(), 1 } }))));
    ScreenRecording &page = makePage();
    selectRow(0);
    whenModal<RecordChoiceDialog>([action](RecordChoiceDialog *d) {
        if (action == "close")
            d->closeButton->click();
        else if (action == "esc")
            QTest::keyClick(d, Qt::Key_Escape);
        else
            for (QPushButton *b : { &d->overwriteButton, &d->appendButton, &d->newButton })
                if (b->text() == action)
                    b->click();
    });
    page.on_start();
    const bool cancelled = action == "close" || action == "esc";
    QCOMPARE(page.table.rowCount(), rows);
    if (cancelled) {
        QCOMPARE(operation(), 0);
        QVERIFY(!page.isRecording);
        QCOMPARE(ScreenRecording::recordCancelled, 0);
        QCOMPARE(ScreenRecording::fileCheckOpen, 0);
        QTest::qWait(50);
        QVERIFY(!m_hook->isInstalled());
    } else {
        // "覆盖" empties the file only when the recording begins.
        QCOMPARE(readAll(path), QByteArray("1:0:9\n"));
        QVERIFY(QTest::qWaitFor([&] { return m_hook->isInstalled(); }));
        m_hook->inject(hookMove({ 3, 0 }, m_hook->currentTime() + 5));
        page.on_start();
        QCOMPARE(operation(), 0);
    }
    QCOMPARE(readAll(path), expected);
    if (action == "新建") {
        QCOMPARE(page.m_row, 0);
        QCOMPARE(readAll(page.rowFile(0)), QByteArray("1:3:5\n"));
    }
}

void TestRecordingPage::recordingIntoAMissingFolderIsRefused()
{
    recordinglist::setFieldText(m_settings.outputDir, sizeof m_settings.outputDir, m_dir->filePath("gone"));
    ScreenRecording &page = makePage();
    QString prompt;
    acceptPrompt(&prompt);
    page.on_start();
    QVERIFY(QTest::qWaitFor([&] { return !prompt.isEmpty(); }));
    QCOMPARE(prompt, QString("输出文件夹不存在，请在设置中重新选择文件夹。"));
    QVERIFY(!page.countdownTimer.isActive());
    QCOMPARE(operation(), 0);
    QVERIFY(!page.isRecording);
    QVERIFY(!m_hook->isInstalled());
    QVERIFY(page.recordButton.text().startsWith("开始录制"));
}

// The mouse hook cannot be started once the file is open: the recording that never began
// leaves the recording it was to replace whole, and no new empty row or file behind.
void TestRecordingPage::recordingWithoutAHookChangesNothing_data()
{
    // The button before recording into the old file; empty: no row is selected.
    QTest::addColumn<QString>("choice");
    QTest::newRow("覆盖") << "覆盖";
    QTest::newRow("追加") << "追加";
    QTest::newRow("新建") << "新建";
    QTest::newRow("no row selected") << "";
}

void TestRecordingPage::recordingWithoutAHookChangesNothing()
{
    QFETCH(QString, choice);
    const QByteArray old("1:0:9\n2:0:5\n4:0:7\n");
    const QString path = m_dir->filePath("old.tvmr");
    QVERIFY(writeFile(path, old));
    const QByteArray list
        = recordinglist::toBytes(recordinglist::entriesFromRows({ { "old", m_dir->path(), 1 } }));
    QVERIFY(writeFile(MyDefine::recordingListPath(), list));
    m_hook->setFailInstall(true);
    ScreenRecording &page = makePage();
    if (!choice.isEmpty()) {
        selectRow(0);
        whenModal<RecordChoiceDialog>([choice](RecordChoiceDialog *d) {
            for (QPushButton *b : { &d->overwriteButton, &d->appendButton, &d->newButton })
                if (b->text() == choice)
                    b->click();
        });
    }
    QString prompt;
    acceptPrompt(&prompt);
    page.on_start();
    QVERIFY(QTest::qWaitFor([&] { return !prompt.isEmpty(); }));
    QCOMPARE(prompt, QString("无法录制鼠标输入"));
    QCOMPARE(operation(), 0);
    QVERIFY(!page.isRecording);
    QVERIFY(!m_hook->isInstalled());
    QVERIFY(page.recordButton.text().startsWith("开始录制"));

    QCOMPARE(readAll(path), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList { "old.tvmr" });
    QCOMPARE(page.table.rowCount(), 1);
    QCOMPARE(page.rowFile(0), path);
    QCOMPARE(readAll(MyDefine::recordingListPath()), list);
}

// A full disk (a file size limit here, in a child process) ends the recording at once: the
// whole lines written before it are in place and listed, and the user is told.
void TestRecordingPage::recordingCutShortByAFullDiskIsKept()
{
    constexpr qint64 kLimit = 400; // room for the list's one row, and a part of the moves
    constexpr int kMoves = 60;
    QByteArray all;
    for (int i = 0; i < kMoves; ++i)
        all += MyDefine::formatRecordLine(testsupport::mouseEvent(MoveEvent, 10, 100 + i, 200)).toLatin1()
            + '\n';
    QByteArray fits;
    for (const QByteArray &line : all.split('\n'))
        if (!line.isEmpty() && fits.size() + line.size() + 1 <= kLimit)
            fits += line + '\n';
    QVERIFY(fits.size() > 0 && fits.size() < all.size());

    const testsupport::LimitedSave run = testsupport::saveUnderFileSizeLimit(kLimit, [this](QString *said) {
        acceptPrompt(said);
        ScreenRecording &page = makePage();
        page.on_start();
        if (!QTest::qWaitFor([&] { return m_hook->isInstalled(); }, 5000))
            return false;
        const quint32 t0 = m_hook->currentTime();
        for (int i = 0; i < kMoves; ++i)
            m_hook->inject(hookMove({ 100 + i, 200 }, t0 + quint32(10 * (i + 1))));
        const bool stoppedByItself = QTest::qWaitFor([&] { return !page.isRecording; }, 5000);
        if (!stoppedByItself)
            page.on_start();
        (void)QTest::qWaitFor([&] { return !said->isEmpty(); }, 5000);
        return stoppedByItself && operation() == 0 && !m_hook->isInstalled();
    });
    QVERIFY(run.finished);
    QVERIFY2(run.saved, qPrintable(run.error));
    QCOMPARE(run.error, QString("磁盘空间不足，录制已提前结束，之前录制的内容已保存。"));
    const auto rows = MyDefine::parseRecordingList(readAll(MyDefine::recordingListPath()));
    QCOMPARE(rows.size(), 1);
    const QString file = rows[0].pathText() + ".tvmr";
    QCOMPARE(QFileInfo(file).path(), m_dir->path());
    QCOMPARE(readAll(file), fits);
    QVERIFY(!QFileInfo::exists(partialrec::partialPath(file)));
    // The next start lists it as it is, and finds nothing left behind.
    ScreenRecording &page = makePage();
    QCOMPARE(page.table.rowCount(), 1);
    QCOMPARE(page.rowFile(0), file);
    QCOMPARE(readAll(file), fits);
}

// The row of the recording going on is renamed (its file goes with it) or deleted with its
// file: the recording still ends in its file, and a row names it.
void TestRecordingPage::recordingWhoseRowWentStillGetsARow_data()
{
    QTest::addColumn<bool>("rename");
    QTest::newRow("renamed") << true;
    QTest::newRow("deleted with its file") << false;
}

void TestRecordingPage::recordingWhoseRowWentStillGetsARow()
{
    QFETCH(bool, rename);
    ScreenRecording &page = makePage();
    page.on_start();
    QVERIFY(QTest::qWaitFor([&] { return m_hook->isInstalled(); }));
    const QString file = page.rowFile(0);
    const quint32 t0 = m_hook->currentTime();
    m_hook->inject(hookMove({ 100, 200 }, t0 + 20));
    if (rename) {
        whenModal<NameFolderDialog>([](NameFolderDialog *d) {
            d->nameEdit.setText("renamed");
            d->okButton.click();
        });
        page.onRowAction(0, 1);
        QCOMPARE(page.rowFile(0), m_dir->filePath("renamed.tvmr"));
    } else {
        acceptPrompt(nullptr, true);
        page.onRowAction(0, 2);
        QCOMPARE(page.table.rowCount(), 0);
        QVERIFY(!QFileInfo::exists(file));
    }
    m_hook->inject(hookMove({ 101, 200 }, t0 + 40));
    page.on_start();
    QCOMPARE(operation(), 0);
    const QByteArray expected
        = MyDefine::formatRecordLine(testsupport::mouseEvent(MoveEvent, 20, 100, 200)).toLatin1() + '\n'
        + MyDefine::formatRecordLine(testsupport::mouseEvent(MoveEvent, 20, 101, 200)).toLatin1() + '\n';
    QCOMPARE(readAll(file), expected);

    QStringList listed;
    for (const RecordingFileEntry &e : MyDefine::parseRecordingList(readAll(MyDefine::recordingListPath())))
        listed << e.pathText() + ".tvmr";
    QStringList rows;
    for (int r = 0; r < page.table.rowCount(); ++r)
        rows << page.rowFile(r);
    QStringList expectedRows { file };
    if (rename)
        expectedRows << m_dir->filePath("renamed.tvmr");
    QCOMPARE(rows, expectedRows);
    QCOMPARE(listed, expectedRows);
}

void TestRecordingPage::recordKeyDuringCountdownCancels()
{
    m_settings.recordCountdownS = 3;
    ScreenRecording &page = makePage();
    page.on_start();
    QVERIFY(page.countdownTimer.isActive());
    QCOMPARE(page.countdownTimer.timerType(), Qt::PreciseTimer);
    QCOMPARE(page.countdownOverlay.numberLabel.text(), QString("3"));
    QCOMPARE(page.countdownOverlay.messageLabel.text(), QString("结束录制请按F10"));
    page.on_start();
    QVERIFY(!page.countdownTimer.isActive());
    QVERIFY(page.countdownOverlay.isHidden());
    QCOMPARE(operation(), 0);
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports[0].kind, 2);
    QCOMPARE(page.table.rowCount(), 0);
}

// The editor's save would write back the events it read over what was recorded meanwhile.
void TestRecordingPage::noRecordingIntoAFileAnEditorShows()
{
    const QByteArray old("1:0:9\n2:0:5\n4:0:7\n");
    const QString path = m_dir->filePath("a.tvmr");
    QVERIFY(writeFile(path, old));
    QVERIFY(writeFile(MyDefine::recordingListPath(),
        recordinglist::toBytes(recordinglist::entriesFromRows({ { "a", m_dir->path(), 1 } }))));
    ScreenRecording &page = makePage();
    selectRow(0);

    // The record key while the editor of the selected file is open.
    QString prompt;
    bool started = true;
    bool editorOpened = false;
    whenModal<EditMouseRecording>([&](EditMouseRecording *editor) {
        editorOpened = true;
        QObject watch;
        whenModal<RecordChoiceDialog>([](RecordChoiceDialog *d) { d->overwriteButton.click(); }, &watch);
        acceptPrompt(&prompt, false, &watch);
        page.on_start();
        QTest::qWait(20); // a countdown of 0 s would begin the recording now
        started = page.isRecording || operation() != 0;
        if (page.isRecording) {
            m_hook->inject(hookMove({ 3, 0 }, m_hook->currentTime() + 5));
            page.on_start();
        }
        editor->done(0);
    });
    page.onRowAction(0, 4);
    QVERIFY(editorOpened);
    QVERIFY(!started);
    QCOMPARE(prompt, ScreenRecording::fileBeingEditedText());
    QCOMPARE(operation(), 0);
    QCOMPARE(readAll(path), old);
    QVERIFY(!m_hook->isInstalled());

    // And the other way round: no editor opens on the file a recording goes into.
    whenModal<RecordChoiceDialog>([](RecordChoiceDialog *d) { d->overwriteButton.click(); });
    page.on_start();
    QVERIFY(QTest::qWaitFor([&] { return m_hook->isInstalled(); }));
    prompt.clear();
    editorOpened = false;
    {
        QObject watch;
        whenModal<EditMouseRecording>(
            [&](EditMouseRecording *editor) {
                editorOpened = true;
                editor->done(0);
            },
            &watch);
        acceptPrompt(&prompt, false, &watch);
        page.onRowAction(0, 4);
        QVERIFY(QTest::qWaitFor([&] { return !prompt.isEmpty(); }, 2000));
    }
    QVERIFY(!editorOpened);
    QCOMPARE(prompt, ScreenRecording::fileBeingEditedText());
    m_hook->inject(hookMove({ 3, 0 }, m_hook->currentTime() + 5));
    page.on_start();
    QCOMPARE(operation(), 0);
    QCOMPARE(readAll(path), QByteArray("1:3:5\n"));
    // With the recording over, the editor opens again.
    whenModal<EditMouseRecording>([&](EditMouseRecording *editor) {
        editorOpened = true;
        editor->done(0);
    });
    page.onRowAction(0, 4);
    QVERIFY(editorOpened);
}

// What recordings that never stopped (a kill, a lost display) left behind is kept and listed at
// the next start; older recordings of their names stay whole.
void TestRecordingPage::unfinishedRecordingsAreKept()
{
    QTemporaryDir elsewhere;
    QVERIFY(writeFile(m_dir->filePath("old.tvmr"), "1:0:9\n"));
    QVERIFY(writeFile(m_dir->filePath("old.tvmr.part"), "1:1:1\n1:2:2\n"));
    QVERIFY(writeFile(m_dir->filePath("new.tvmr"), ""));
    QVERIFY(writeFile(m_dir->filePath("new.tvmr.part"), "1:3:5\n"));
    QVERIFY(writeFile(m_dir->filePath("orphan.tvmr.part"), "1:4:4\n")); // its row was deleted
    QVERIFY(writeFile(elsewhere.filePath("far.tvmr"), "1:0:1\n"));
    QVERIFY(writeFile(elsewhere.filePath("far.tvmr.part"), "1:5:5\n"));
    QVERIFY(writeFile(MyDefine::recordingListPath(),
        recordinglist::toBytes(recordinglist::entriesFromRows(
            { { "old", m_dir->path(), 3 }, { "new", m_dir->path(), -1 }, { "far", elsewhere.path(), 1 } }))));

    ScreenRecording &page = makePage();
    QStringList rows;
    for (int r = 0; r < page.table.rowCount(); ++r)
        rows << page.rowName(r) + '|' + QString::number(page.rowStartNum(r)) + '|' + readAll(page.rowFile(r));
    rows.sort();
    QCOMPARE(rows,
        QStringList({ "far (2)|0|1:5:5\n", "far|1|1:0:1\n", "new|-1|1:3:5\n", "old (2)|0|1:1:1\n1:2:2\n",
            "old|3|1:0:9\n", "orphan|0|1:4:4\n" }));
    QVERIFY(partialrec::findLeftBehind({ m_dir->path(), elsewhere.path() }).isEmpty());
    // The list file names them all already.
    QCOMPARE(MyDefine::parseRecordingList(readAll(MyDefine::recordingListPath())).size(), 6);
    QCOMPARE(page.m_row, -1);
}

void TestRecordingPage::busyLockIsRespected()
{
    const QString path = recording("r", { testsupport::mouseEvent(1, 1, 1, 1) });
    Q_UNUSED(path);
    ScreenRecording &page = makePage();
    m_main->setProperty("data", 9);
    page.on_start();
    QVERIFY(!page.isRecording);
    page.addImportedFiles({ m_dir->filePath("r.tvmr") });
    selectRow(0);
    page.on_run(true);
    QVERIFY(!page.player->isPlaying());
    QCOMPARE(operation(), 9);
}

void TestRecordingPage::newFileDialog()
{
    QVERIFY(writeFile(m_dir->filePath("taken.tvmr"), "1:0:9\n"));
    ScreenRecording &page = makePage();
    QStringList prompts;
    int step = 0;
    // Forbidden character, then an existing file, then a good name.
    std::function<void(NameFolderDialog *)> fill = [&](NameFolderDialog *d) {
        const char *names[] = { "a:b", "taken", "fresh.one" };
        d->nameEdit.setText(QString::fromUtf8(names[step++]));
        d->folderEdit.setText(m_dir->path());
        if (step < 3)
            whenModal<MyPrompt>([&, d](MyPrompt *p) {
                prompts << p->textLabel->text();
                p->okButton->click();
                whenModal<NameFolderDialog>(fill); // the dialog stays open for another try
            });
        d->okButton.click();
    };
    whenModal<NameFolderDialog>(fill);
    page.newFileButton.click();
    QCOMPARE(prompts, QStringList({ NameFolderDialog::forbiddenText(), "文件已存在" }));
    QCOMPARE(readAll(m_dir->filePath("taken.tvmr")), QByteArray("1:0:9\n"));
    QCOMPARE(page.table.rowCount(), 1);
    QCOMPARE(page.rowName(0), QString("fresh.one"));
    QCOMPARE(readAll(m_dir->filePath("fresh.one.tvmr")), QByteArray());
    // The list file names the row's real file.
    const auto entries = MyDefine::parseRecordingList(readAll(MyDefine::recordingListPath()));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].pathText(), m_dir->filePath("fresh.one"));
}

void TestRecordingPage::rename_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<QString>("rowAfter");
    QTest::addColumn<QString>("message");
    QTest::newRow("renamed") << "b" << true << "b"
                             << "";
    QTest::newRow("onto an existing file") << "other" << true << "a"
                                           << "文件已存在";
    QTest::newRow("file gone") << "b" << false << "a"
                               << "该文件不存在或被修改";
}

void TestRecordingPage::rename()
{
    QFETCH(QString, newName);
    QFETCH(bool, fileThere);
    QFETCH(QString, rowAfter);
    QFETCH(QString, message);
    const QString a = recording("a", { testsupport::mouseEvent(1, 1, 1, 1) });
    const QString other = recording("other", { testsupport::mouseEvent(1, 2, 2, 2) });
    if (!fileThere)
        QFile::remove(a);
    ScreenRecording &page = makePage();
    page.addImportedFiles({ a });
    QString seen;
    whenModal<NameFolderDialog>([&](NameFolderDialog *d) {
        QCOMPARE(d->name(), QString("a"));
        QCOMPARE(d->folder(), m_dir->path());
        d->nameEdit.setText(newName);
        if (!message.isEmpty()) {
            whenModal<QDialog>([&, d](QDialog *p) {
                seen = p->findChildren<QLabel *>().isEmpty() ? QString() : [&] {
                    QStringList texts;
                    for (QLabel *l : p->findChildren<QLabel *>())
                        texts << l->text();
                    return texts.join('|');
                }();
                p->hide();
                if (d->isVisible())
                    d->hide();
            });
        }
        d->okButton.click();
    });
    page.onRowAction(0, 1);
    QCOMPARE(page.rowName(0), rowAfter);
    if (!message.isEmpty())
        QVERIFY2(seen.contains(message), qPrintable(seen));
    QCOMPARE(QFileInfo::exists(m_dir->filePath(rowAfter + ".tvmr")), fileThere);
    QCOMPARE(readAll(other), QByteArray("1:8589934594:2\n")); // never overwritten
    QCOMPARE(page.playPath, page.rowFile(0));
    const auto entries = MyDefine::parseRecordingList(readAll(MyDefine::recordingListPath()));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].pathText(), m_dir->filePath(rowAfter));
}

void TestRecordingPage::deleteRow_data()
{
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("row only") << false << false;
    QTest::newRow("with the file") << true << false;
    QTest::newRow("with a read-only file") << true << true;
}

void TestRecordingPage::deleteRow()
{
    QFETCH(bool, tick);
    QFETCH(bool, readOnly);
    const QString path = recording("gone", { testsupport::mouseEvent(1, 1, 1, 1) });
    if (readOnly)
        QFile::setPermissions(path, QFileDevice::ReadOwner);
    ScreenRecording &page = makePage();
    page.addImportedFiles({ path });
    QString text;
    acceptPrompt(&text, tick);
    page.onRowAction(0, 2);
    QCOMPARE(text, QString("确认删除gone吗"));
    QCOMPARE(page.table.rowCount(), 0);
    QCOMPARE(page.m_row, -1);
    QCOMPARE(QFileInfo::exists(path), !tick);
    QVERIFY(MyDefine::parseRecordingList(readAll(MyDefine::recordingListPath())).isEmpty());
}

void TestRecordingPage::importKeepsRealNames()
{
    const QString path = recording("a.b", { testsupport::mouseEvent(1, 1, 1, 1) });
    ScreenRecording &page = makePage();
    page.addImportedFiles({ path });
    QCOMPARE(page.rowName(0), QString("a.b"));
    QCOMPARE(page.rowFile(0), path);
    QCOMPARE(page.rowStartNum(0), 1);
    selectRow(0);
    QCOMPARE(page.playPath, path);
    QCOMPARE(page.selectedLabel.text(), QString("当前选中录制文件：a.b"));
}

// A long name shows elided with "…" in the selected-file line; the line's other texts and the
// loop box (up to 999999) stay whole.
void TestRecordingPage::longNameIsElided()
{
    const QString name = QStringLiteral("录制") + QString(80, QLatin1Char('n'));
    const QString path = recording(name, { testsupport::mouseEvent(1, 1, 1, 1) });
    ScreenRecording &page = makePage();
    page.addImportedFiles({ path });
    selectRow(0);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.selectedLabel.text(), QStringLiteral("当前选中录制文件：") + name);
    QVERIFY(page.selectedLabel.shownText().startsWith(QStringLiteral("当前选中录制文件：录制")));
    QVERIFY(page.selectedLabel.shownText().endsWith(QChar(0x2026)));
    const QString problems = testsupport::textFitProblems(page.selectedLabel.parentWidget());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QVERIFY(page.selectedLabel.geometry().right() < page.saveButton.x());
}

void TestRecordingPage::loopSetting()
{
    QVERIFY(writeFile(MyDefine::recordingListPath(),
        recordinglist::toBytes(recordinglist::entriesFromRows({ { "e", m_dir->path(), -1 } }))));
    ScreenRecording &page = makePage();
    QVERIFY(page.loopSpin.isHidden());
    selectRow(0);
    QVERIFY(!page.loopSpin.isHidden());
    QVERIFY(page.endlessBox.isChecked());
    QVERIFY(page.unsavedDot.isHidden());
    page.endlessBox.click(); // unticked: differs from the stored endless count
    QVERIFY(!page.unsavedDot.isHidden());
    page.endlessBox.click();
    QVERIFY(page.unsavedDot.isHidden());
    page.endlessBox.click();
    page.loopSpin.setValue(5);
    page.saveButton.click();
    QVERIFY(page.unsavedDot.isHidden());
    QCOMPARE(page.rowStartNum(0), 5);
    page.endlessBox.click();
    page.saveButton.click();
    QCOMPARE(page.rowStartNum(0), -1);
    page.saveFileList();
    QCOMPARE(MyDefine::parseRecordingList(readAll(MyDefine::recordingListPath()))[0].startNum, -1);
}

void TestRecordingPage::openFolderGoesToTheShell()
{
    const QString path = recording("r", { testsupport::mouseEvent(1, 1, 1, 1) });
    ScreenRecording &page = makePage();
    page.addImportedFiles({ path });
    page.onRowAction(0, 3);
    QCOMPARE(m_shell->opened(), QList<QUrl>({ QUrl::fromLocalFile(m_dir->path()) }));
}

void TestRecordingPage::loopCounts_data()
{
    QTest::addColumn<int>("startNum");
    QTest::addColumn<int>("runs");
    QTest::newRow("once") << 1 << 1;
    QTest::newRow("three times") << 3 << 3;
    QTest::newRow("no count stored") << 0 << 1;
}

void TestRecordingPage::loopCounts()
{
    QFETCH(int, startNum);
    QFETCH(int, runs);
    const QString path
        = recording("r", { testsupport::mouseEvent(2, 5, 7, 7), testsupport::mouseEvent(4, 5, 7, 7) });
    QVERIFY(writeFile(MyDefine::recordingListPath(),
        recordinglist::toBytes(recordinglist::entriesFromRows({ { "r", m_dir->path(), startNum } }))));
    ScreenRecording &page = makePage();
    reportToServer();
    selectRow(0);
    page.on_run(false);
    QCOMPARE(operation(), 11);
    QVERIFY(page.runButton.text().startsWith("运行中(F11)"));
    QVERIFY(waitIdle());
    int presses = 0;
    for (const auto &a : m_input->actions())
        presses += a.kind == platform::FakeInput::Action::Press;
    QCOMPARE(presses, runs);
    QVERIFY(m_server->waitForRequests(1, 20000));
    QTest::qWait(100); // no second report follows
    const QList<QJsonObject> reports = serverReports();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0].value("type").toInt(), 3);
    QCOMPARE(reports[0].value("scanNum").toInt(), runs);
    QCOMPARE(reports[0].value("uid").toInt(), 42);
    QVERIFY(page.runButton.text().startsWith("运行录制文件(F11)"));
    QCOMPARE(page.m_startNum, -1);
}

void TestRecordingPage::runButtonDuringARunUsesUpALoop()
{
    // Each run presses once and holds for a second.
    const QString path
        = recording("r", { testsupport::mouseEvent(2, 5, 7, 7), testsupport::mouseEvent(4, 1000, 7, 7) });
    QVERIFY(writeFile(MyDefine::recordingListPath(),
        recordinglist::toBytes(recordinglist::entriesFromRows({ { "r", m_dir->path(), 3 } }))));
    ScreenRecording &page = makePage();
    selectRow(0);
    const QDateTime beforeFirst = QDateTime::currentDateTime();
    page.on_run(false);
    QVERIFY(QTest::qWaitFor([&] { return m_input->isHeld(MouseButton::Left); }));
    page.on_run(false); // the run button: the run goes on, one loop less
    QVERIFY(waitIdle());
    int presses = 0;
    for (const auto &a : m_input->actions())
        presses += a.kind == platform::FakeInput::Action::Press;
    QCOMPARE(presses, 2);
    // One report: the row's loop count, from the start of the last run.
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports[0].kind, 3);
    QCOMPARE(m_reports[0].count, 3);
    // The last run began once the first had played its second.
    QVERIFY2(m_reports[0].start >= beforeFirst.addMSecs(1000),
        qPrintable(m_reports[0].start.toString("hh:mm:ss.zzz") + " " + beforeFirst.toString("hh:mm:ss.zzz")));
}

void TestRecordingPage::endlessStopsOnlyByTheKey()
{
    const QString path
        = recording("r", { testsupport::mouseEvent(2, 5, 7, 7), testsupport::mouseEvent(4, 5, 7, 7) });
    QVERIFY(writeFile(MyDefine::recordingListPath(),
        recordinglist::toBytes(recordinglist::entriesFromRows({ { "r", m_dir->path(), -1 } }))));
    ScreenRecording &page = makePage();
    reportToServer();
    selectRow(0);
    page.on_run(false);
    QVERIFY(QTest::qWaitFor([&] { return m_input->actionCount() >= 10; }));
    page.runButton.click(); // the button does not stop it
    QVERIFY(QTest::qWaitFor([&] { return m_input->actionCount() >= 20; }));
    QCOMPARE(operation(), 11);
    page.on_run(true); // the play key does
    QCOMPARE(operation(), 0);
    QTest::qWait(300);
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(!m_input->isHeld(MouseButton::Left));
    QVERIFY(page.runButton.text().startsWith("运行录制文件(F11)"));
}

void TestRecordingPage::forceStopReleasesAndNextPlaybackRuns()
{
    // A press held for 10 s.
    const QString path
        = recording("r", { testsupport::mouseEvent(2, 1, 7, 7), testsupport::mouseEvent(4, 10000, 7, 7) });
    // The next run lasts past the force stop's next 100 ms re-check of the player, which must
    // leave it alone.
    const QString nextOne
        = recording("s", { testsupport::mouseEvent(8, 1, 9, 9), testsupport::mouseEvent(16, 500, 9, 9) });
    QVERIFY(writeFile(MyDefine::recordingListPath(),
        recordinglist::toBytes(
            recordinglist::entriesFromRows({ { "r", m_dir->path(), 1 }, { "s", m_dir->path(), 1 } }))));
    ScreenRecording &page = makePage();
    selectRow(0);
    page.on_run(false);
    QVERIFY(QTest::qWaitFor([&] { return m_input->isHeld(MouseButton::Left); }));
    page.stopAll();
    m_main->setProperty("data", 0); // the main window's part of the force stop
    // Let go before stopAll returns, not when the thread gets round to it.
    QVERIFY(!m_input->isHeld(MouseButton::Left));
    QVERIFY(QTest::qWaitFor([&] { return !page.player->isRunning(); }));
    QVERIFY(page.runButton.text().startsWith("运行录制文件(F11)"));
    QCOMPARE(page.m_startNum, -1);

    selectRow(1);
    m_input->clearActions();
    page.on_run(false);
    QVERIFY(waitIdle());
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports[0].count, 1);
    int rightPresses = 0;
    for (const auto &a : m_input->actions())
        rightPresses += a.kind == platform::FakeInput::Action::Press && a.button == MouseButton::Right;
    QCOMPARE(rightPresses, 1);
    QVERIFY(!m_input->isHeld(MouseButton::Right));
}

// A start gives up when the stopped playback's thread does not end in time (here its reader waits
// on a pipe that nobody writes to): nothing plays, so nothing may stay busy.
void TestRecordingPage::startThatGivesUpLeavesTheLock()
{
    const QString pipe = m_dir->filePath("pipe.tvmr");
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    // Held open for writing, so readers open it at once and then wait for lines: one press, and
    // no end.
    const int writer = ::open(QFile::encodeName(pipe).constData(), O_RDWR);
    QVERIFY(writer >= 0);
    auto closeWriter = qScopeGuard([writer] { ::close(writer); });
    QVERIFY(testsupport::writeRecording(pipe, { testsupport::mouseEvent(2, 200, 7, 7) }));
    const QString path
        = recording("s", { testsupport::mouseEvent(8, 1, 9, 9), testsupport::mouseEvent(16, 1, 9, 9) });
    QVERIFY(writeFile(MyDefine::recordingListPath(),
        recordinglist::toBytes(
            recordinglist::entriesFromRows({ { "pipe", m_dir->path(), 1 }, { "s", m_dir->path(), 1 } }))));
    ScreenRecording &page = makePage();
    selectRow(0);
    page.on_run(false);
    // Played once the reader has gone on to wait for the next line.
    QVERIFY(QTest::qWaitFor([&] { return m_input->isHeld(MouseButton::Left); }));
    page.stopAll();
    m_main->setProperty("data", 0); // the main window's part of the force stop

    page.on_run(false); // waits for the stopped thread, which stays in its reader's wait
    QCOMPARE(operation(), int(OperationIdle));
    QVERIFY(page.runButton.text().startsWith("运行录制文件(F11)"));

    // Once the pipe ends, every thread of the stopped playback ends; the next one plays.
    closeWriter.dismiss();
    ::close(writer);
    selectRow(1);
    page.on_run(false);
    QCOMPARE(operation(), int(OperationPlaying));
    QVERIFY(waitIdle());
    QCOMPARE(m_reports.size(), 1);
    QVERIFY(!m_input->isHeld(MouseButton::Right));
}

QTEST_MAIN(TestRecordingPage)
#include "test_recording_page.moc"
