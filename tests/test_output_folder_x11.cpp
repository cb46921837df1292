// New recordings and new macros go to the output folder of the settings. A folder that is not
// set, was refused as too long or is gone makes no path at all: the record button and the new
// macro button say what to do, write nothing anywhere (neither into "/" nor into the working
// folder) and leave no countdown on the screen. Real pages and prompts on the X server.
#include "editor/edit_macro.h"
#include "editor/macro_page.h"
#include "engine/macro_list.h"
#include "engine/output_folder.h"
#include "platform/fake_shell.h"
#include "recorder/screen_recording.h"
#include "support/app_data.h"
#include "support/modal_watchdog.h"
#include "support/x11_windows.h"
#include "widgets/gui_setup.h"
#include "widgets/prompt_dialog.h"
#include "widgets/status_ball.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

const QString kTooLong = QStringLiteral("文件夹路径过长，请选择路径较短的文件夹。");
const QString kNotSet = QStringLiteral("未设置输出文件夹，请在设置中选择文件夹。");
const QString kMissing = QStringLiteral("输出文件夹不存在，请在设置中重新选择文件夹。");
const QString kNotWritable = QStringLiteral("没有权限写入输出文件夹，请在设置中选择其他文件夹。");

// The files a recording or a macro would leave in a folder (its own entries only).
QSet<QString> madeFiles(const QString &folder)
{
    QSet<QString> out;
    const QStringList names = QDir(folder).entryList(
        { "*.tvmr", "*.tvmr.part", "*.tvmc" }, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        out.insert(QDir(folder).filePath(name));
    return out;
}

// Every file below root.
QSet<QString> filesBelow(const QString &root)
{
    QSet<QString> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.insert(it.next());
    return out;
}

// Snapshots the places a path built from an empty folder would reach; what is new there when
// it goes is removed, so a failing run leaves no file in "/".
class StrayFiles
{
public:
    StrayFiles()
        : m_root(madeFiles(QStringLiteral("/")))
        , m_cwd(madeFiles(QDir::currentPath()))
    {
    }
    ~StrayFiles()
    {
        for (const QString &f : made())
            QFile::remove(f);
    }
    QStringList made() const
    {
        QSet<QString> now = madeFiles(QStringLiteral("/")) - m_root;
        now += madeFiles(QDir::currentPath()) - m_cwd;
        return now.values();
    }

private:
    QSet<QString> m_root;
    QSet<QString> m_cwd;
};

// The countdown overlay as the X server shows it.
bool onScreen(QWidget &overlay)
{
    if (overlay.isVisible())
        return true;
    if (!overlay.testAttribute(Qt::WA_WState_Created))
        return false;
    const auto info = testsupport::windowInfo(overlay.winId());
    return info && info->viewable;
}

} // namespace

class TestOutputFolderX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noFileWithoutAUsableFolder_data();
    void noFileWithoutAUsableFolder();

private:
    std::unique_ptr<testsupport::TempAppData> m_appData;
    std::unique_ptr<ScreenRecording> m_recording;
    std::unique_ptr<macro> m_macros;
    SetUpRecord m_settings;
    UserState m_user;
    WindowList m_windows;
    std::unique_ptr<sphere> m_ball;
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<testsupport::ModalWatchdog> m_watchdog;
};

void TestOutputFolderX11::initTestCase()
{
    plenvo::registerResources();
}

void TestOutputFolderX11::init()
{
    m_watchdog = std::make_unique<testsupport::ModalWatchdog>();
    m_appData = std::make_unique<testsupport::TempAppData>();
    m_settings = SetUpRecord();
    m_settings.recordClicks = m_settings.recordMoves = m_settings.keepIntervals = 1;
    m_settings.recordCountdownS = 1;
    MyDefine::setFieldText(m_settings.hotKeys[1].keyText, sizeof m_settings.hotKeys[1].keyText, "F10");
    MyDefine::setFieldText(m_settings.hotKeys[3].keyText, sizeof m_settings.hotKeys[3].keyText, "F5");
    m_user = UserState();
    m_ball = std::make_unique<sphere>();
    m_main = std::make_unique<QWidget>();
    m_main->setProperty("data", 0);
    m_windows = { m_ball.get(), m_main.get() };
    platform::setShell(std::make_unique<platform::FakeShell>());
}

void TestOutputFolderX11::cleanup()
{
    // Whatever a wrong start began ends before the next case.
    if (m_recording && m_recording->isRecording)
        m_recording->stopAll();
    m_recording.reset();
    if (m_macros)
        for (EditMacro *editor : m_macros->openEditors)
            delete editor;
    m_macros.reset();
    m_watchdog.reset();
    platform::setShell(nullptr);
    m_main.reset();
    m_ball.reset();
    m_appData.reset();
}

void TestOutputFolderX11::noFileWithoutAUsableFolder_data()
{
    QTest::addColumn<QString>("folder"); // "empty", "refused", "missing", "readonly" or "long"
    QTest::addColumn<bool>("record"); // the record button; else the new macro button
    QTest::addColumn<QString>("prompt");
    for (const bool record : { true, false }) {
        const char *what = record ? "record" : "new macro";
        QTest::addRow("%s, no folder set", what) << "empty" << record << kNotSet;
        QTest::addRow("%s, default folder refused as too long", what) << "refused" << record << kTooLong;
        QTest::addRow("%s, folder gone", what) << "missing" << record << kMissing;
        if (::geteuid() != 0) // root writes whatever the mode says
            QTest::addRow("%s, folder not writable", what) << "readonly" << record << kNotWritable;
    }
    // A folder that fits the settings but leaves no room for a recording's name in the list.
    QTest::addRow("record, folder too long for a new file") << "long" << true << kTooLong;
}

void TestOutputFolderX11::noFileWithoutAUsableFolder()
{
    QFETCH(QString, folder);
    QFETCH(bool, record);
    QFETCH(QString, prompt);

    QString outputDir;
    if (folder == "refused") {
        // A data folder so long that the default output folder passes its field: the start
        // leaves the output folder empty.
        const QString data = m_appData->root() + "/" + QString(190, 'd');
        QVERIFY(QDir().mkpath(data));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
        QVERIFY(!outputfolder::fitsField(outputfolder::defaultFolder()));
    } else if (folder == "missing") {
        outputDir = m_appData->root() + "/gone";
    } else if (folder == "readonly") {
        outputDir = m_appData->root() + "/readonly";
        QVERIFY(QDir().mkpath(outputDir));
        QVERIFY(QFile::setPermissions(outputDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else if (folder == "long") {
        outputDir = m_appData->root() + "/" + QString(190 - m_appData->root().toUtf8().size(), 'l');
        QVERIFY(QDir().mkpath(outputDir));
        QVERIFY(outputfolder::fitsField(outputDir));
    }
    MyDefine::setFieldText(m_settings.outputDir, sizeof m_settings.outputDir, outputDir);

    QWidget *page = nullptr;
    if (record)
        page = (m_recording = std::make_unique<ScreenRecording>(&m_user, &m_windows, &m_settings)).get();
    else
        page = (m_macros = std::make_unique<macro>(&m_settings, &m_user, &m_windows)).get();
    ScreenRecording *recording = m_recording.get();
    macro *macros = m_macros.get();
    page->move(100, 100);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));

    StrayFiles stray;
    const QSet<QString> before = filesBelow(m_appData->root());
    QString said;
    bool countdownShown = false;
    QObject watch;
    const auto came = testsupport::answerNextBox<MyPrompt>(
        [&](MyPrompt *p) {
            said = p->textLabel->text();
            countdownShown = recording
                && (recording->countdownTimer.isActive() || onScreen(recording->countdownOverlay));
            p->okButton->click();
        },
        &watch);
    if (record)
        recording->recordButton.click();
    else
        macros->createButton.click();
    QTRY_VERIFY_WITH_TIMEOUT(*came, 20000);

    QCOMPARE(said, prompt);
    QVERIFY(!countdownShown);
    if (recording) {
        QVERIFY(!recording->countdownTimer.isActive());
        QVERIFY(!onScreen(recording->countdownOverlay));
        QVERIFY(!recording->isRecording);
        QCOMPARE(recording->table.rowCount(), 0);
        QVERIFY(recording->recordButton.text().startsWith("开始录制"));
    } else {
        QCOMPARE(macros->rowCount(), 0);
        QVERIFY(macros->openEditors.isEmpty());
    }
    QCOMPARE(m_main->property("data").toInt(), 0);
    QCOMPARE(stray.made(), QStringList());
    QCOMPARE(filesBelow(m_appData->root()), before);
    if (folder == "missing")
        QVERIFY(!QFileInfo::exists(outputDir));
}

QTEST_MAIN(TestOutputFolderX11)
#include "test_output_folder_x11.moc"
