// The promoted-software page and its tiles against the loopback servers: the list and the logos
// over plain HTTP from the account server, installers over verified TLS, the registry store and
// desktop entries in temporary folders. Programs start through a recording stand-in of the
// process layer, except in the one test that runs a stand-in installer of our own for real.
#include "platform/fake_shell.h"
#include "platform/proc_processes.h"
#include "platform/processes.h"
#include "platform/registry_settings.h"
#include "platform/shell.h"
#include "services/game_page.h"
#include "services/game_show.h"
#include "services/game_transfers.h"
#include "support/app_data.h"
#include "support/helper_programs.h"
#include "support/loopback_server.h"
#include "widgets/dialog_frame.h"
#include "widgets/gui_setup.h"
#include "widgets/prompt_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

using testsupport::LoopbackServer;
using testsupport::ScriptedReply;

Q_DECLARE_METATYPE(ScriptedReply)

namespace {

const QByteArray kListPath = "/index.php/api/Index/getPromoteSoftwareList";
const QString kUninstall
    = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");

// Records what would have been started.
class RecordingProcesses : public platform::Processes
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
    };
    QList<platform::ProcessEntry> list() override { return {}; }
    bool start(const QString &program, const QStringList &arguments, qint64 *) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_starts.append({ program, arguments });
        return true;
    }
    bool terminate(qint64) override { return false; }
    QList<Start> starts() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_starts;
    }

private:
    mutable std::mutex m_mutex;
    QList<Start> m_starts;
};

QByteArray png(const QColor &colour)
{
    QImage image(20, 30, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QJsonObject item(const QString &name, const QString &logo, const QString &download, int sizeMb = 1,
    const QString &command = QString(), const QString &probe = QString())
{
    return QJsonObject { { "file_name", name }, { "logo_img", logo }, { "download_url", download },
        { "file_size", sizeMb }, { "open_command", command }, { "registry", probe } };
}

QByteArray listReply(const QJsonArray &items)
{
    return QJsonDocument(QJsonObject { { "code", 200 }, { "data", items } }).toJson();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QStringList visiblePromptTexts(const MyGame &page)
{
    QStringList texts;
    for (MyPrompt *p : page.findChildren<MyPrompt *>())
        if (p->isVisible())
            texts << p->textLabel->text();
    return texts;
}

MyPrompt *visiblePrompt(const MyGame &page)
{
    for (MyPrompt *p : page.findChildren<MyPrompt *>())
        if (p->isVisible())
            return p;
    return nullptr;
}

GameShow *tileNamed(const MyGame &page, const QString &name)
{
    for (GameShow *t : page.tiles)
        if (t->item.fileName == name)
            return t;
    return nullptr;
}

QStringList tileNames(const MyGame &page)
{
    QStringList names;
    for (GameShow *t : page.tiles)
        names << t->item.fileName;
    return names;
}

// Saves what the widget shows when PLENVO_SCREENSHOT_DIR names a folder.
void snap(QWidget *w, const QString &name)
{
    if (!qEnvironmentVariableIsEmpty("PLENVO_SCREENSHOT_DIR"))
        w->grab().save(qEnvironmentVariable("PLENVO_SCREENSHOT_DIR") + "/" + name + ".png");
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestPromoted : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::TempAppData> m_appData;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<LoopbackServer> m_account;
    std::unique_ptr<LoopbackServer> m_files;
    RecordingProcesses *m_processes = nullptr;
    platform::FakeShell *m_shell = nullptr;

    QString downloads() const { return m_root->filePath("downloads"); }
    QString applications() const { return m_appData->root() + "/applications"; }
    QString fileUrl(const QByteArray &path) const { return QString::fromUtf8(m_files->url(path)); }
    QString accountUrl(const QByteArray &path) const { return QString::fromUtf8(m_account->url(path)); }

    // A page whose download folder is ours, trusting the test CA.
    std::unique_ptr<MyGame> makePage()
    {
        QJsonObject folder { { "path", downloads() } };
        QFile f(MyGame::downloadFolderFile());
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.write(QJsonDocument(folder).toJson());
        f.close();
        return std::make_unique<MyGame>(nullptr, MyGame::Options { LoopbackServer::caFile() });
    }

    // A page with one tile per item, once their logos have come.
    std::unique_ptr<MyGame> pageWith(const QJsonArray &items)
    {
        m_account->script(kListPath, ScriptedReply::json(listReply(items)));
        auto page = makePage();
        MyGame *p = page.get();
        (void)QTest::qWaitFor([p, &items] { return p->tiles.size() == items.size(); }, 30000);
        return page;
    }

    QString markValue(const QString &name) const
    {
        return platform::RegistrySettings(platform::kUninstallEntryPath).text(GameShow::markName(name));
    }

private slots:
    void initTestCase()
    {
        plenvo::registerResources();
        QVERIFY(!LoopbackServer::caFile().isEmpty());
    }

    void init()
    {
        m_appData = std::make_unique<testsupport::TempAppData>();
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        QVERIFY(QDir().mkpath(downloads()));
        qputenv("PLENVO_REGISTRY_ROOT", QFile::encodeName(m_root->filePath("registry")));
        // No desktop entries of the machine: only the fixtures count as installed programs.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root->filePath("system")));
        m_account = std::make_unique<LoopbackServer>();
        m_files = std::make_unique<LoopbackServer>(LoopbackServer::Tls::On);
        QVERIFY(m_account->isListening() && m_files->isListening());
        qputenv("PLENVO_ACCOUNT_URL", m_account->baseUrl());
        auto processes = std::make_unique<RecordingProcesses>();
        m_processes = processes.get();
        platform::setProcesses(std::move(processes));
        auto shell = std::make_unique<platform::FakeShell>();
        m_shell = shell.get();
        platform::setShell(std::move(shell));
    }

    void cleanup()
    {
        platform::setProcesses(nullptr);
        platform::setShell(nullptr);
        m_files.reset();
        m_account.reset();
        m_appData.reset();
        m_root.reset();
    }

    // Tiles come in the order their logos finish on three loaders; the fifth tile opens a
    // second row that keeps three placeholders; a logo that fails leaves an empty picture even
    // when an earlier start left its loader's cache file behind; no cache file stays.
    void tilesFollowTheLogos()
    {
        m_files->script("/slow.png", ScriptedReply::delayed(1500, png(Qt::red)));
        m_files->script("/fast.png", ScriptedReply::json(png(Qt::green)));
        m_files->script("/middle.png", ScriptedReply::delayed(700, png(Qt::blue)));
        // Left over by an earlier start that ended while the second loader was busy.
        writeFile(MyGame::logoCacheFile(1), png(Qt::yellow));
        const QJsonArray items { item("A", fileUrl("/slow.png"), {}), item("D", fileUrl("/missing.png"), {}),
            item("C", fileUrl("/middle.png"), {}), item("B", fileUrl("/fast.png"), {}),
            item("E", fileUrl("/fast.png"), {}) };
        auto page = pageWith(items);
        QVERIFY(!page->tiles.isEmpty());

        QCOMPARE(tileNames(*page), QStringList({ "D", "B", "E", "C", "A" }));
        QCOMPARE(tileNamed(*page, "A")->item.logo.pixelColor(5, 5), QColor(Qt::red));
        QVERIFY(tileNamed(*page, "D")->item.logo.isNull());
        QCOMPARE(tileNamed(*page, "E")->item.logo.pixelColor(5, 5), QColor(Qt::green));
        QCOMPARE(m_files->requests().size(), 5);
        QStringList cached = QDir(m_appData->appDataPath()).entryList({ "photoVombrisk_*" }, QDir::Files);
        QCOMPARE(cached, QStringList());

        // Two rows: four tiles, then one tile and three placeholders of the tile size.
        auto *rows = page->section->layout();
        QCOMPARE(rows->count(), 4); // title row, two tile rows, closing spacer
        auto *second = rows->itemAt(2)->layout();
        QCOMPARE(second->count(), 4);
        QCOMPARE(qobject_cast<GameShow *>(second->itemAt(0)->widget()), tileNamed(*page, "A"));
        for (int i = 1; i < 4; ++i) {
            QWidget *placeholder = second->itemAt(i)->widget();
            QVERIFY(placeholder && !qobject_cast<GameShow *>(placeholder));
            QCOMPARE(placeholder->size(), QSize(GameShow::kWidth, GameShow::kHeight));
        }
        snap(page.get(), "promoted_page");
    }

    void listFailuresLeaveThePageEmpty_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::newRow("server error") << ScriptedReply::json("{}", 500);
        QTest::newRow("garbage") << ScriptedReply::json("<html>not json");
        QTest::newRow("no data") << ScriptedReply::json(R"({"code":200})");
        QTest::newRow("connection closed") << ScriptedReply::closing();
    }

    void listFailuresLeaveThePageEmpty()
    {
        QFETCH(ScriptedReply, reply);
        m_account->script(kListPath, reply);
        auto page = makePage();
        QVERIFY(m_account->waitForRequests(1, 30000));
        QTest::qWait(300);
        QVERIFY(page->tiles.isEmpty());
        QVERIFY(m_files->requests().isEmpty());
    }

    // Which state a tile evaluates to, from desktop entries, registry probes and marks.
    void tileStates_data()
    {
        QTest::addColumn<QString>("desktopName"); // a desktop entry's Name, or empty
        QTest::addColumn<QString>("probe"); // %1: a file that exists, %2: one that does not
        QTest::addColumn<bool>("probeKey"); // the probed key exists
        QTest::addColumn<QString>("mark"); // "file", "missing" or empty
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");

        const QString probe = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Games\\Game Value:";
        QTest::newRow("nothing") << ""
                                 << "" << false << "" << 0 << "下载";
        QTest::newRow("installed by name") << "Game"
                                           << "" << false << "" << 3 << "打开";
        QTest::newRow("name differs in case") << "game"
                                              << "" << false << "" << 0 << "下载";
        QTest::newRow("longer name") << "Game 2"
                                     << "" << false << "" << 0 << "下载";
        QTest::newRow("name wins over an installer") << "Game"
                                                     << "" << false << "file" << 3 << "打开";
        QTest::newRow("probe to an existing program") << "" << probe + "Exe" << true << "" << 3 << "打开";
        QTest::newRow("probe, program gone") << "" << probe + "Gone" << true << "" << 0 << "下载";
        QTest::newRow("probe, program gone, installer there")
            << "" << probe + "Gone" << true << "file" << 2 << "安装";
        QTest::newRow("probe key missing") << "" << probe + "Exe" << false << "" << 0 << "下载";
        QTest::newRow("probe without its marker")
            << ""
            << "HKEY_LOCAL_MACHINE\\SOFTWARE\\Games\\Game Exe" << true << "" << 0 << "下载";
        QTest::newRow("downloaded installer") << ""
                                              << "" << false << "file" << 2 << "安装";
        QTest::newRow("installer deleted") << ""
                                           << "" << false << "missing" << 0 << "下载";
    }

    void tileStates()
    {
        QFETCH(QString, desktopName);
        QFETCH(QString, probe);
        QFETCH(bool, probeKey);
        QFETCH(QString, mark);
        QFETCH(int, state);
        QFETCH(QString, text);

        const QString program = m_root->filePath("programs/game");
        writeFile(program, "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        if (!desktopName.isEmpty())
            writeFile(applications() + "/game.desktop",
                "[Desktop Entry]\nType=Application\nName=" + desktopName.toUtf8()
                    + "\nExec=" + program.toUtf8() + "\n");
        if (probeKey) {
            platform::RegistrySettings key(
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Games\\Game", platform::RegView::Native);
            key.setValue("Exe", "\"" + program + "\"");
            key.setValue("Gone", m_root->filePath("programs/gone"));
            key.setValue("DisplayName", "Game");
            QVERIFY(key.sync());
        }
        const QString installer = downloads() + "/game-setup";
        if (mark == "file")
            writeFile(installer, "setup");
        if (!mark.isEmpty())
            GameShow::writeMark("Game", installer);

        GameShow::InitStruct it;
        it.fileName = "Game";
        it.registryProbe = probe;
        GameShow tile(it);
        QCOMPARE(tile.state, state);
        QCOMPARE(tile.actionButton->text(), text);
        if (state == 3 && desktopName.isEmpty())
            QCOMPARE(tile.program.programPath, program);
        if (state == 2)
            QCOMPARE(tile.program.programPath, installer);
        // A mark whose installer is gone leaves the registry at the first evaluation.
        QCOMPARE(markValue("Game").isEmpty(), mark != "file");
    }

    // The whole road of one download: progress on the row, the file whole and only under its
    // name after a 200 over verified TLS, the mark, a prompt that names the file, nothing
    // started until "确定", then the installer with the item's arguments, and "打开" once the
    // program shows among the installed ones.
    void downloadAsksBeforeItRuns()
    {
        QByteArray payload(1024 * 1024, '\0');
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char(i * 31);
        m_files->script("/get/setup.bin", ScriptedReply::file(payload, 120));
        m_files->script("/logo.png", ScriptedReply::json(png(Qt::green)));
        auto page = pageWith({ item("Game", fileUrl("/logo.png"), fileUrl("/get/setup.bin"), 1, "/S  x") });
        QVERIFY(!page->tiles.isEmpty());
        GameShow *tile = page->tiles.first();
        QCOMPARE(tile->actionButton->text(), QString("下载"));

        tile->actionButton->click();
        QCOMPARE(page->downloadRows.size(), 1);
        MyGame::DownloadRow *row = page->row(page->downloadRows.first());
        QCOMPARE(row->statusLabel->text(), QString("等待中"));
        QCOMPARE(tile->state, int(GameShow::DownloadRequested));
        QVERIFY(tile->actionButton->property("data").toBool());

        // Progress shows while the body trickles in, and the file is not yet where it belongs.
        const QString target = downloads() + "/setup.bin";
        QTRY_VERIFY_WITH_TIMEOUT(row->slider->value() > 0 && row->slider->value() < 100, 30000);
        QVERIFY(row->statusLabel->text().endsWith('%'));
        QVERIFY(tile->busyLabel->isVisibleTo(tile));
        QVERIFY(!QFile::exists(target));

        QTRY_COMPARE_WITH_TIMEOUT(tile->actionButton->text(), QString("安装中"), 30000);
        QCOMPARE(row->statusLabel->text(), QString("100%"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), payload);
        QCOMPARE(markValue("Game"), target);
        QCOMPARE(filesIn(downloads()), QStringList({ "setup.bin" }));

        // The prompt comes about a second later and names the file; nothing runs before it.
        QTRY_VERIFY_WITH_TIMEOUT(visiblePrompt(*page), 30000);
        QVERIFY(visiblePromptTexts(*page).first().contains(target));
        snap(visiblePrompt(*page), "promoted_prompt");
        // The download list pops up in a menu and comes back into the page when it closes.
        page->showDownloadList();
        auto *menu = qobject_cast<QMenu *>(page->downloadPanel->parentWidget());
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(page->downloadPanel->isVisible());
        snap(menu, "promoted_download_list");
        menu->hide();
        QCOMPARE(page->downloadPanel->parentWidget(), page.get());
        QVERIFY(page->downloadPanel->isHidden());
        QVERIFY(row->pathLabel->isVisibleTo(row->widget));
        QCOMPARE(row->pathLabel->text(), target);
        QVERIFY(!tile->busyLabel->isVisibleTo(tile));
        QVERIFY(!tile->actionButton->property("data").toBool());
        QTest::qWait(200);
        QVERIFY(m_processes->starts().isEmpty());

        // "取消": still nothing runs; the tile offers the installer.
        visiblePrompt(*page)->cancelButton->click();
        QTest::qWait(100);
        QVERIFY(m_processes->starts().isEmpty());
        QCOMPARE(tile->actionButton->text(), QString("安装"));
        QCOMPARE(tile->state, int(GameShow::InstallerAvailable));

        // "安装" asks again; "确定" starts exactly the downloaded file with the arguments.
        tile->actionButton->click();
        QTRY_VERIFY(visiblePrompt(*page));
        visiblePrompt(*page)->okButton->click();
        const QList<RecordingProcesses::Start> starts = m_processes->starts();
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts[0].program, target);
        QCOMPARE(starts[0].arguments, QStringList({ "/S", "", "x" }));
        QVERIFY(QFileInfo(target).isExecutable());
        QCOMPARE(tile->actionButton->text(), QString("安装中"));
        QVERIFY(tile->watchingInstall());
        tile->actionButton->show();
        snap(tile, "promoted_tile_installing");

        // The install check notices the program within a second or two.
        const QString program = m_root->filePath("programs/game");
        writeFile(program, "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        writeFile(applications() + "/game.desktop",
            "[Desktop Entry]\nType=Application\nName=Game\nExec=" + program.toUtf8() + "\n");
        QTRY_COMPARE_WITH_TIMEOUT(tile->actionButton->text(), QString("打开"), 30000);
        QVERIFY(!tile->watchingInstall());
        QVERIFY(tile->actionButton->isHidden());
        tile->actionButton->click();
        QCOMPARE(m_processes->starts().size(), 2);
        QCOMPARE(m_processes->starts()[1].program, program);
        QCOMPARE(m_processes->starts()[1].arguments, QStringList());

        // The row's folder button shows the folder the row was made with.
        row->folderButton->click();
        QCOMPARE(m_shell->opened().size(), 1);
        QCOMPARE(m_shell->opened().first().toLocalFile(), downloads());
    }

    // Four downloads requested in one burst: three transfers at once, the fourth only when one
    // has ended; no more than three threads ever.
    void threeTransfersAtOnce()
    {
        QJsonArray items;
        for (int i = 0; i < 4; ++i) {
            const QByteArray path = "/d" + QByteArray::number(i) + "/setup.bin";
            m_files->script(path, ScriptedReply::file(QByteArray(200000, char('a' + i)), 250));
            items.append(item(QString("G%1").arg(i), {}, fileUrl(path)));
        }
        auto page = pageWith(items);
        QCOMPARE(page->tiles.size(), 4);
        for (GameShow *t : page->tiles)
            t->actionButton->click();
        int most = 0;
        QElapsedTimer clock;
        clock.start();
        while (m_files->requests().size() < 4 && clock.elapsed() < 30000) {
            most = std::max(most, page->runningDownloads);
            QTest::qWait(10);
        }
        const QList<testsupport::LoggedRequest> log = m_files->requests();
        QCOMPARE(log.size(), 4);
        QCOMPARE(most, 3);
        // A body takes 2.25 s: the first three came together, far sooner than one transfer could
        // end, and the fourth only after a transfer and its thread ended.
        QVERIFY2(log[2].receivedMs - log[0].receivedMs < 1500, qPrintable(QString::number(log[2].receivedMs)));
        QVERIFY2(
            log[3].receivedMs - log[0].receivedMs >= 2000, qPrintable(QString::number(log[3].receivedMs)));
        // Each got its own file: the same name three times gets numbers.
        QTRY_COMPARE_WITH_TIMEOUT(visiblePromptTexts(*page).size(), 4, 30000);
        QCOMPARE(filesIn(downloads()),
            QStringList({ "setup(1).bin", "setup(2).bin", "setup(3).bin", "setup.bin" }));
        QCOMPARE(page->runningDownloads, 0);
    }

    // Transfers that fail end as failures on the tile: no file, no mark, no prompt, no start.
    void failedTransfers_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("plainHttp");
        QTest::newRow("404") << ScriptedReply::json("<html>missing</html>", 404) << false;
        QTest::newRow("reset connection") << ScriptedReply::closing() << false;
        QTest::newRow("truncated body") << ScriptedReply::truncated(QByteArray(100000, 'x')) << false;
        QTest::newRow("redirect") << ScriptedReply::json("moved", 302) << false;
        QTest::newRow("plain http") << ScriptedReply::file("MZ") << true;
        // The list announced 1 MB.
        QTest::newRow("far over the announced size")
            << ScriptedReply::large(qint64(8) << 20, "application/octet-stream") << false;
    }

    void failedTransfers()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, plainHttp);
        m_files->script("/setup.exe", reply);
        m_account->script("/setup.exe", reply);
        const QString url = plainHttp ? accountUrl("/setup.exe") : fileUrl("/setup.exe");
        auto page = pageWith({ item("Game", {}, url) });
        QVERIFY(!page->tiles.isEmpty());
        GameShow *tile = page->tiles.first();
        tile->actionButton->click();
        MyGame::DownloadRow *row = page->row(page->downloadRows.first());
        QTRY_COMPARE_WITH_TIMEOUT(row->statusLabel->text(), QString("下载失败"), 30000);
        QCOMPARE(tile->actionButton->text(), QString("下载"));
        QCOMPARE(tile->state, int(GameShow::DownloadOffered));
        QVERIFY(!tile->busyLabel->isVisibleTo(tile));
        QVERIFY(!tile->actionButton->property("data").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(page->runningDownloads, 0, 30000);
        QCOMPARE(filesIn(downloads()), QStringList());
        QVERIFY(markValue("Game").isEmpty());
        QVERIFY(visiblePromptTexts(*page).isEmpty());
        QVERIFY(m_processes->starts().isEmpty());
        // A plain http address is not even asked for.
        QCOMPARE(m_account->requestsTo("/setup.exe").size(), 0);
    }

    // Cancelling a transfer ends it at once and leaves no file; a waiting row never starts.
    void cancelMidTransfer()
    {
        m_files->script("/slow/setup.exe", ScriptedReply::file(QByteArray(500000, 'x'), 1000));
        auto page = pageWith({ item("Game", {}, fileUrl("/slow/setup.exe")) });
        QVERIFY(!page->tiles.isEmpty());
        GameShow *tile = page->tiles.first();
        tile->actionButton->click();
        const quint64 first = page->downloadRows.first();
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(downloads() + "/setup.exe.part") && tile->busyLabel->isVisibleTo(tile), 30000);
        page->cancelDownload(first);
        QVERIFY(!page->row(first));
        QCOMPARE(tile->actionButton->text(), QString("下载"));
        QVERIFY(!tile->busyLabel->isVisibleTo(tile));
        QTRY_COMPARE_WITH_TIMEOUT(page->runningDownloads, 0, 30000);
        QCOMPARE(filesIn(downloads()), QStringList());

        // A row cancelled while it waits never asks the server.
        const int before = m_files->requests().size();
        tile->actionButton->click();
        page->clearDownloads();
        QTest::qWait(300);
        QCOMPARE(m_files->requests().size(), before);
        QVERIFY(page->downloadRows.isEmpty());
        QVERIFY(visiblePromptTexts(*page).isEmpty());
        QVERIFY(markValue("Game").isEmpty());
        QVERIFY(m_processes->starts().isEmpty());
    }

    // Closing the page while transfers run, and while one hangs without an answer: the page
    // goes at once, nothing is left half-written and nothing runs afterwards.
    void closingThePageMidTransfer()
    {
        m_files->script("/slow/a.exe", ScriptedReply::file(QByteArray(500000, 'x'), 1000));
        m_files->script("/hang/b.exe", ScriptedReply::hanging());
        auto page
            = pageWith({ item("A", {}, fileUrl("/slow/a.exe")), item("B", {}, fileUrl("/hang/b.exe")) });
        QVERIFY(!page->tiles.isEmpty());
        for (GameShow *t : page->tiles)
            t->actionButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_files->requests().size(), 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(downloads() + "/a.exe.part"), 30000);
        QElapsedTimer clock;
        clock.start();
        page.reset();
        qInfo("the page went in %lld ms", static_cast<long long>(clock.elapsed()));
        // The transfers see their cancel within about a second (libcurl looks once a second while
        // nothing comes). One that missed it would keep the page for the whole 3 s it waits
        // before it leaves the thread to end alone: that wait caps what the fault costs, so the
        // bound sits just below it.
        QVERIFY2(clock.elapsed() < 2900, qPrintable(QString::number(clock.elapsed())));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(200);
        QCOMPARE(filesIn(downloads()), QStringList());
        QVERIFY(m_processes->starts().isEmpty());
        QVERIFY(markValue("A").isEmpty());
    }

    // The page ends while logos are still on their way.
    void closingThePageWhileLogosLoad()
    {
        m_files->script("/hang.png", ScriptedReply::hanging());
        m_account->script(kListPath,
            ScriptedReply::json(
                listReply({ item("A", fileUrl("/hang.png"), {}), item("B", fileUrl("/hang.png"), {}) })));
        auto page = makePage();
        QTRY_COMPARE_WITH_TIMEOUT(m_files->requests().size(), 2, 30000);
        QElapsedTimer clock;
        clock.start();
        page.reset();
        qInfo("the page went in %lld ms", static_cast<long long>(clock.elapsed()));
        // As above: a loader that missed the cancel would cost the page's whole 3 s wait.
        QVERIFY2(clock.elapsed() < 2900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(QDir(m_appData->appDataPath()).entryList({ "photoVombrisk_*" }, QDir::Files), QStringList());
    }

    // "/Event4.data": a damaged file, or one without a folder, gives the user's download folder.
    void downloadFolderFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<bool>("kept");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("damaged") << QByteArray("{\"path\": \"/tm") << false;
        QTest::newRow("not an object") << QByteArray("[\"/tmp\"]") << false;
        QTest::newRow("no path") << QByteArray("{\"folder\": \"/tmp\"}") << false;
        QTest::newRow("path") << QByteArray("{\n    \"path\": \"/srv/游戏\"\n}\n") << true;
    }

    void downloadFolderFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, kept);
        if (!content.isEmpty())
            writeFile(MyGame::downloadFolderFile(), content);
        m_account->script(kListPath, ScriptedReply::json("{}"));
        {
            MyGame page(nullptr, MyGame::Options { LoopbackServer::caFile() });
            QCOMPARE(page.downloadFolder,
                kept ? QString("/srv/游戏")
                     : QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
            page.downloadFolder = m_root->filePath("其他");
        }
        // The folder goes back to the file, in the indented form, when the page ends.
        QFile f(MyGame::downloadFolderFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QJsonDocument(QJsonObject { { "path", m_root->filePath("其他") } }).toJson());
    }

    // A tile that has a row in the download list asks before it requests a second download.
    void askedAgainWhileListed_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("rows");
        QTest::newRow("取消") << "取消" << 1;
        QTest::newRow("close button") << "close" << 1;
        QTest::newRow("确定") << "确定" << 2;
    }

    void askedAgainWhileListed()
    {
        QFETCH(QString, answer);
        QFETCH(int, rows);
        m_files->script("/hang/setup.exe", ScriptedReply::hanging());
        auto page = pageWith({ item("Game", {}, fileUrl("/hang/setup.exe")) });
        QVERIFY(!page->tiles.isEmpty());
        GameShow *tile = page->tiles.first();
        tile->actionButton->click();
        QString asked;
        QTimer::singleShot(300, [&asked, answer] {
            auto *dialog = qobject_cast<BaseDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            asked = dialog->content.findChild<QLabel *>()->text();
            if (answer == "取消")
                dialog->cancelButton.click();
            else if (answer == "close")
                dialog->closeButton->click();
            else
                dialog->okButton.click();
        });
        tile->actionButton->click();
        QCOMPARE(asked, QString("该软件已经在下载列表中，是否再次下载"));
        QCOMPARE(page->downloadRows.size(), rows);
        // Once the row is gone, a click requests at once.
        page->clearDownloads();
        tile->actionButton->click();
        QCOMPARE(page->downloadRows.size(), 1);
    }

    // The folder dialog: "确定" takes the new folder at once and keeps it in "/Event4.data"; a row
    // made before keeps the folder it was made with.
    void changingTheFolder()
    {
        auto page = pageWith({ item("Game", {}, fileUrl("/x.exe")) });
        QVERIFY(!page->tiles.isEmpty());
        page->tiles.first()->actionButton->click();
        MyGame::DownloadRow *row = page->row(page->downloadRows.first());
        const QString other = m_root->filePath("其他下载");
        QTimer::singleShot(300, [other] {
            auto *dialog = qobject_cast<BaseDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->titleLabel->text(), QString("修改下载目录"));
            auto *edit = dialog->content.findChild<QLineEdit *>();
            edit->setText(other);
            snap(dialog, "promoted_folder_dialog");
            dialog->okButton.click();
        });
        page->changeDownloadFolder();
        QCOMPARE(page->downloadFolder, other);
        QFile f(MyGame::downloadFolderFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(f.readAll()).object().value("path").toString(), other);
        QCOMPARE(row->folderButton->toolTip(), downloads());

        // An empty folder text keeps the folder.
        QTimer::singleShot(300, [] {
            auto *dialog = qobject_cast<BaseDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->content.findChild<QLineEdit *>()->clear();
            dialog->okButton.click();
        });
        page->changeDownloadFolder();
        QCOMPARE(page->downloadFolder, other);
    }

    // An installer mark that names a file outside the download folder is not run.
    void foreignInstallerIsNotRun()
    {
        const QString elsewhere = m_root->filePath("elsewhere/tool.sh");
        writeFile(elsewhere, "#!/bin/sh\n");
        GameShow::writeMark("Game", elsewhere);
        auto page = pageWith({ item("Game", {}, fileUrl("/x.exe")) });
        QVERIFY(!page->tiles.isEmpty());
        GameShow *tile = page->tiles.first();
        QCOMPARE(tile->actionButton->text(), QString("安装"));
        tile->actionButton->click();
        QVERIFY(visiblePromptTexts(*page).isEmpty());
        QVERIFY(m_processes->starts().isEmpty());
        QCOMPARE(tile->actionButton->text(), QString("下载"));
        QVERIFY(markValue("Game").isEmpty());
    }

    void downloadNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "https://h/a/setup.exe" << QStringList() << "setup.exe";
        QTest::newRow("taken once") << "https://h/setup.exe" << QStringList { "setup.exe" } << "setup(1).exe";
        QTest::newRow("taken twice") << "https://h/setup.exe" << QStringList { "setup.exe", "setup(1).exe" }
                                     << "setup(2).exe";
        QTest::newRow("several dots")
            << "https://h/game.tar.gz" << QStringList { "game.tar.gz" } << "game(1).tar.gz";
        QTest::newRow("no dot") << "https://h/installer" << QStringList { "installer" } << "installer(1).";
        QTest::newRow("a transfer in progress")
            << "https://h/setup.exe" << QStringList { "setup.exe.part" } << "setup(1).exe";
        QTest::newRow("query is not a name")
            << "https://h/get/setup.exe?v=1/../../x" << QStringList() << "setup.exe";
        QTest::newRow("dot-dot") << "https://h/a/.." << QStringList() << "download";
        QTest::newRow("encoded slashes") << "https://h/a%2F..%2F..%2Fevil" << QStringList() << "evil";
        QTest::newRow("no path") << "https://h" << QStringList() << "download";
    }

    void downloadNames()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        for (const QString &name : existing)
            writeFile(downloads() + "/" + name, "x");
        QCOMPARE(promoted::chooseDownloadPath(downloads(), url, {}), downloads() + "/" + expected);
        // A name a running transfer reserved is not given twice.
        const QString first = promoted::chooseDownloadPath(downloads(), url, {});
        QVERIFY(promoted::chooseDownloadPath(downloads(), url, { first }) != first);
    }

    // The installer that runs for real is a stand-in of ours, served by the loopback server:
    // it writes a desktop entry, and the install check turns the tile to "打开".
    void realInstallerRun()
    {
        QFile standin(testsupport::helperProgram("standin_installer"));
        QVERIFY(standin.open(QIODevice::ReadOnly));
        m_files->script("/standin/setup", ScriptedReply::file(standin.readAll()));
        platform::setProcesses(std::make_unique<platform::ProcProcesses>());
        m_processes = nullptr;
        QVERIFY(QDir().mkpath(applications()));
        // The list announces its size (downloads are bounded by it), rounded up to whole MB.
        const int sizeMb = int(standin.size() / (1024 * 1024)) + 1;
        auto page = pageWith(
            { item("StandinGame", {}, fileUrl("/standin/setup"), sizeMb, applications() + " StandinGame") });
        QCOMPARE(page->tiles.size(), 1);
        GameShow *tile = page->tiles.first();
        tile->actionButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(visiblePrompt(*page), 30000);
        visiblePrompt(*page)->okButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(tile->actionButton->text(), QString("打开"), 30000);
        QCOMPARE(tile->program.programPath, downloads() + "/setup");
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    plenvo::installFontSubstitutions();
    TestPromoted test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_promoted.moc"
