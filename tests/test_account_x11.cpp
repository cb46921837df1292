// QR-code log-in, log-in state, account menu and update dialog on the X server, against the
// loopback server.
#include "services/account_menu.h"
#include "services/login_state.h"
#include "services/qr_login.h"
#include "services/update_dialog.h"

#include "platform/fake_shell.h"
#include "services/net/async_requests.h"
#include "services/net/product_source.h"
#include "services/net/q_http.h"
#include "support/app_data.h"
#include "support/loopback_server.h"
#include "support/modal_watchdog.h"
#include "widgets/gui_setup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using testsupport::LoopbackServer;
using testsupport::ScriptedReply;

namespace {

// The loopback server is scripted on these paths, and logged requests are looked up by the same
// byte strings, so a path here must match the one the services request exactly.
const QByteArray wxPath = "/index.php/api/Login/wxCode";
const QByteArray checkPath = "/index.php/api/Login/loginCheck";
const QByteArray profilePath = "/index.php/api/User/user_info";
// scannedCodeLogsIn decodes the painted code from the screen and compares it with this string.
const QString qrUrl = QStringLiteral("https://login.plenvo.example/qr?scene=sv-77&t=1");

// What the user sees of a widget: the X server's root window over its rectangle.
QImage shot(QWidget *w, const QString &saveAs = {})
{
    // The rectangle is in global coordinates because grabWindow(0, ...) reads the root window, so
    // anything lying over the widget on screen shows up in the image as well.
    const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    const QImage image
        = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    // An image is saved only when a name is given and PLENVO_SHOTS is set. The variable's value is
    // the folder, joined to the name with "/".
    if (!saveAs.isEmpty() && qEnvironmentVariableIsSet("PLENVO_SHOTS"))
        image.save(qEnvironmentVariable("PLENVO_SHOTS") + "/" + saveAs);
    return image;
}

// Writes the image to a PNG in a temporary folder and runs zbarimg on it; --raw and -q leave only
// the decoded text on stdout. If zbarimg cannot start, the result is empty and the caller's
// comparison fails.
QString decodeQr(const QImage &image)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("qr.png");
    image.save(file);
    QProcess zbar;
    zbar.start("zbarimg", { "--raw", "-q", file });
    zbar.waitForFinished(10000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// Every child widget lies inside its window.
bool allInside(QWidget *window)
{
    // isVisibleTo judges each child relative to the window, so explicitly hidden children are
    // skipped whether or not the window itself is shown.
    for (QWidget *child : window->findChildren<QWidget *>()) {
        if (!child->isVisibleTo(window))
            continue;
        // A child clipped by any edge fails. For example, a 100 px wide child at x 480 in a 540 px
        // wide window ends at 579, past the window's last column 539.
        const QRect r(child->mapTo(window, QPoint(0, 0)), child->size());
        if (!window->rect().contains(r)) {
            // Only the first offender is reported, with both rectangles, so a failure names the
            // widget that spilled out.
            qWarning() << child << r << "outside" << window->rect();
            return false;
        }
    }
    return true;
}

} // namespace

// Each slot gets a fresh app data folder, loopback server, client and requests object from init,
// and cleanup discards them.
class TestAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        plenvo::installFontSubstitutions();
        auto source = std::make_unique<net::FixedProductSource>();
        source->product = { { "deviceCode", "ABC" }, { "channelID", "c1" }, { "DisplayVersion", "1.5.0" } };
        source->uninstall = { { "DisplayVersion", "1.5.2" } };
        source->device = "S-1-5-21-1-2-3KWZT";
        net::setProductSource(std::move(source));
    }
    void init()
    {
        // Built in dependency order: the client is pointed at this test's own server, and the
        // requests object wraps the client. The token is cleared so no log-in carries over from an
        // earlier test.
        m_appData = std::make_unique<testsupport::TempAppData>();
        m_server = std::make_unique<LoopbackServer>();
        m_client = std::make_unique<q_http>(m_server->baseUrl());
        m_requests = std::make_unique<net::AsyncRequests>(m_client.get());
        setLoginToken({});
    }
    void cleanup()
    {
        // Torn down in the reverse order of init: the requests object goes before the client it
        // was given a raw pointer to, and the client before the server it talks to.
        m_requests.reset();
        m_client.reset();
        m_server.reset();
        m_appData.reset();
    }

    void scannedCodeLogsIn();
    void timeOutOffersRefresh();
    void profile_data();
    void profile();
    void guiKeepsTurningWhileAccountServerHangs();
    void updateOffer_data();
    void updateOffer();
    void updateDialogStartsUpdater();
    void accountMenu();

private:
    std::unique_ptr<testsupport::TempAppData> m_appData;
    std::unique_ptr<LoopbackServer> m_server;
    std::unique_ptr<q_http> m_client;
    std::unique_ptr<net::AsyncRequests> m_requests;
};

// The check endpoint refuses twice with code 400, then returns a token. The dialog must therefore
// keep polling past refusals, and exactly three check requests show that it stops after the
// success.
void TestAccount::scannedCodeLogsIn()
{
    m_server->script(wxPath,
        ScriptedReply::json(QJsonDocument(
            QJsonObject { { "code", 200 },
                { "data", QJsonObject { { "qr_code_url", qrUrl }, { "scene_value", "sv-77" } } } })
                                .toJson()));
    const QByteArray loggedIn = R"({"code":200,"data":{"token":"T-1","uid":9}})";
    m_server->scriptSequence(checkPath,
        { ScriptedReply::json(R"({"code":400})"), ScriptedReply::json(R"({"code":400})"),
            ScriptedReply::json(loggedIn) });

    Qllq dialog(nullptr, m_requests.get(), 300);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The label erweima holds a pixmap only once the wxCode reply has been handled. The short wait
    // after it lets the X server paint the pixmap before the grab.
    QTRY_VERIFY(!dialog.erweima->pixmap(Qt::ReturnByValue).isNull());
    QTest::qWait(50);
    const QImage image = shot(&dialog, "qr_login.png");
    QVERIFY(allInside(&dialog));
    // The code is read back from screen pixels, not from the pixmap, so the test checks what the
    // user sees.
    QCOMPARE(decodeQr(image), qrUrl);

    QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), 30000);
    QVERIFY(!dialog.pollTimer.isActive());
    const QList<testsupport::LoggedRequest> checks = m_server->requestsTo(checkPath);
    QCOMPARE(checks.size(), 3);
    // The first poll carries the scene value sv-77 from the wxCode reply as wechat_flag, in Qt's
    // indented JSON spacing.
    QVERIFY(checks[0].body.contains("\"wechat_flag\": \"sv-77\""));
    // The saved log-in file must be readable and writable by its owner only. It must hold the
    // check reply's data object rewritten as indented JSON, and the token must be taken from it.
    QFile file(loginFilePath());
    QCOMPARE(file.permissions() & 0x7777,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("{\n    \"token\": \"T-1\",\n    \"uid\": 9\n}\n"));
    QCOMPARE(loginToken(), QByteArray("T-1"));
}

void TestAccount::timeOutOffersRefresh()
{
    // Every poll is refused, so the dialog can only end its wait by timing out.
    m_server->script(wxPath,
        ScriptedReply::json(R"({"code":200,"data":{"qr_code_url":"https://q/1","scene_value":"s"}})"));
    m_server->script(checkPath, ScriptedReply::json(R"({"code":400})"));
    Qllq dialog(nullptr, m_requests.get(), 5);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The appearance of sxewm marks the time-out; polling must have stopped by then.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.sxewm->isVisible(), 30000);
    QVERIFY(!dialog.pollTimer.isActive());
    QCOMPARE(dialog.shuaxin->text(), QStringLiteral("扫码超时，点击刷新"));
    shot(&dialog, "qr_timeout.png");
    QVERIFY(allInside(&dialog));
    QTest::qWait(100);
    // The count is read after a 100 ms pause. Its bounds only require that polling happened before
    // the time-out and stayed finite.
    const int polls = m_server->requestsTo(checkPath).size();
    QVERIFY(polls >= 1 && polls <= 60);
    QCOMPARE(m_server->requestsTo(checkPath).size(), polls);

    // Clicking shuaxin hides sxewm and restarts pollTimer synchronously, so both states can be
    // checked without waiting, and new polls follow.
    QTest::mouseClick(dialog.shuaxin, Qt::LeftButton);
    QVERIFY(!dialog.sxewm->isVisible());
    QVERIFY(dialog.pollTimer.isActive());
    QTRY_VERIFY(m_server->requestsTo(checkPath).size() > polls);
    // The same code: no new QR-code request.
    QCOMPARE(m_server->requestsTo(wxPath).size(), 1);

    // guanbi rejects and hides the dialog.
    QTest::mouseClick(dialog.guanbi, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

void TestAccount::profile_data()
{
    // Columns per row: the log-in file's content (empty means no file), how the profile endpoint
    // answers, and the expected level, whether the file survives, and how many profile requests
    // were sent.
    QTest::addColumn<QByteArray>("loginFile");
    QTest::addColumn<int>("mode"); // how the server answers
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("fileKept");
    QTest::addColumn<int>("requests");

    const int answer = int(ScriptedReply::Mode::Answer);
    const QByteArray token = R"({"token":"T-9"})";
    // Without a file, or without a token in it, nothing is sent and the level is 0.
    QTest::newRow("no file") << QByteArray() << answer << 200 << QByteArray() << 0 << false << 0;
    QTest::newRow("empty object") << QByteArray("{}") << answer << 200 << QByteArray() << 0 << true << 0;
    // A refusal ends the log-in: level 0 and the file removed. A code in a 200 reply is taken
    // after one request, while an HTTP 401 status takes all four attempts.
    QTest::newRow("token refused") << token << answer << 200 << QByteArray(R"({"code":401})") << 0 << false << 1;
    QTest::newRow("401 JSON refusal") << token << answer << 401
                                      << QByteArray(R"({"code":401,"msg":"token invalid"})") << 0 << false << 4;
    // A server in trouble or out of reach says nothing about the token: the log-in stays.
    QTest::newRow("500") << token << answer << 500 << QByteArray(R"({"code":500})") << 1 << true << 4;
    QTest::newRow("502 HTML") << token << answer << 502 << QByteArray("<html><h1>502 Bad Gateway</h1></html>")
                              << 1 << true << 4;
    QTest::newRow("503 JSON") << token << answer << 503 << QByteArray(R"({"code":503,"msg":"维护中"})") << 1
                              << true << 4;
    QTest::newRow("server-error code") << token << answer << 200 << QByteArray(R"({"code":503,"msg":"维护中"})")
                                       << 1 << true << 1;
    QTest::newRow("connection dropped") << token << int(ScriptedReply::Mode::Close) << 200 << QByteArray() << 1
                                        << true << 4;
    QTest::newRow("time-out") << token << int(ScriptedReply::Mode::Hang) << 200 << QByteArray() << 1 << true << 4;
    // In the accepted row, "@" becomes the server's base URL so the avatar is fetched from
    // /head.png below.
    QTest::newRow("accepted")
        << token << answer << 200
        << QByteArray(R"({"code":200,"data":{"id":42,"username":"张三","headImg":"@/head.png"}})") << 1 << true
        << 1;
}

void TestAccount::profile()
{
    QFETCH(QByteArray, loginFile);
    QFETCH(int, mode);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(int, level);
    QFETCH(bool, fileKept);
    QFETCH(int, requests);

    if (!loginFile.isEmpty()) {
        QDir().mkpath(QFileInfo(loginFilePath()).path());
        QFile f(loginFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(loginFile);
    }
    // "@" is replaced by the server's base URL.
    reply.replace("@", m_server->baseUrl());
    m_server->script(profilePath, { status, reply, 0, ScriptedReply::Mode(mode) });
    // These bytes are compared byte for byte after the download, so the loader must store the
    // avatar exactly as received.
    const QByteArray avatar = "\x89PNG fake avatar bytes";
    m_server->script("/head.png", { 200, avatar, 0, ScriptedReply::Mode::Answer, "image/png" });

    ProfileLoader loader(m_requests.get());
    QSignalSpy done(&loader, &ProfileLoader::finished);
    // The state the loader starts from. Every level-1 row except accepted must hand it back
    // unchanged, token included.
    ProfileState before;
    before.level = 1;
    before.userName = "earlier";
    before.userId = 5;
    before.avatarPath = "/earlier/tou.png";
    loader.load(before);
    // A server that never answers takes its four attempts of 6 s.
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 60000);
    // The finished signal's first argument carries the resulting ProfileState.
    const ProfileState state = done[0][0].value<ProfileState>();
    QCOMPARE(state.level, level);
    QCOMPARE(QFile::exists(loginFilePath()), fileKept);
    const QList<testsupport::LoggedRequest> sent = m_server->requestsTo(profilePath);
    QCOMPARE(sent.size(), requests);
    if (requests > 0)
        QCOMPARE(sent[0].header("Token"), QByteArray("T-9"));
    if (QTest::currentDataTag() == QByteArray("accepted")) {
        QCOMPARE(state.userName, QStringLiteral("张三"));
        QCOMPARE(state.userId, 42);
        // On success the avatar is stored as tou.png directly under this test's app data folder.
        QCOMPARE(state.avatarPath, m_appData->appDataPath() + "/tou.png");
        QFile head(state.avatarPath);
        QVERIFY(head.open(QIODevice::ReadOnly));
        QCOMPARE(head.readAll(), avatar);
    } else if (level == 1) {
        // The title bar keeps the name and avatar it knew.
        QCOMPARE(state.userName, QStringLiteral("earlier"));
        QCOMPARE(state.userId, 5);
        QCOMPARE(state.avatarPath, QStringLiteral("/earlier/tou.png"));
        QCOMPARE(loginToken(), QByteArray("T-9"));
    }
}

void TestAccount::guiKeepsTurningWhileAccountServerHangs()
{
    m_server->script(wxPath,
        ScriptedReply::json(R"({"code":200,"data":{"qr_code_url":"https://q/1","scene_value":"s"}})"));
    m_server->script(checkPath, ScriptedReply::hanging());
    m_server->script(profilePath, ScriptedReply::hanging());
    {
        QFile f(loginFilePath());
        QDir().mkpath(QFileInfo(loginFilePath()).path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A token on disk makes the loader actually send a profile request, which then hangs.
        f.write(R"({"token":"T"})");
    }
    Qllq dialog(nullptr, m_requests.get(), 50);
    dialog.show();
    ProfileLoader loader(m_requests.get());
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer ticker;
    // The ticker records the longest gap between event-loop turns while the dialog polls and the
    // loader waits on hanging endpoints.
    connect(&ticker, &QTimer::timeout, [&] {
        longest = qMax(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    ticker.start(5);
    loader.load({});
    // The measurement only counts once at least one request is in flight.
    QTRY_VERIFY(m_server->requestsTo(checkPath).size() + m_server->requestsTo(profilePath).size() >= 1);
    QTest::qWait(1000);
    ticker.stop();
    // The gap since the last tick is added, so a stall lasting to the very end also counts.
    longest = qMax(longest, clock.elapsed() - last);
    // A GUI thread that waited on the network would stall for the whole hanging request: at
    // least one attempt's time-out (6 s). A third of that is far above any stall a loaded
    // machine's scheduling makes.
    QVERIFY2(longest < q_http::timeoutSeconds * 1000 / 3, qPrintable(QString::number(longest)));
    dialog.close();
}

void TestAccount::updateOffer_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("offered");
    // An offer needs code to be the number 200. A msg equal to this row's text means no offer,
    // while a missing or other msg is offered. A textual code, an empty reply or a non-object is
    // never offered.
    QTest::newRow("up to date") << QStringLiteral(R"({"code":200,"msg":"更新完成！"})") << false;
    QTest::newRow("no msg") << QStringLiteral(R"({"code":200})") << true;
    QTest::newRow("new version") << QStringLiteral(R"({"code":200,"msg":"2.0"})") << true;
    QTest::newRow("code 500") << QStringLiteral(R"({"code":500,"msg":"x"})") << false;
    QTest::newRow("code as text") << QStringLiteral(R"({"code":"200","msg":"x"})") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("not an object") << QStringLiteral("[1]") << false;
}

void TestAccount::updateOffer()
{
    QFETCH(QString, reply);
    QFETCH(bool, offered);
    // The free function is checked first; the dialog's constructor must then agree with it.
    QCOMPARE(updateOffered(reply), offered);
    // The offer is asked in the constructor's own modal run, or not at all.
    QObject scope;
    // shown becomes true only if a MyUpdate box appears, and the handler answers it by clicking
    // cancel.
    const auto shown
        = testsupport::answerNextBox<MyUpdate>([](MyUpdate *d) { d->cancelButton.click(); }, &scope);
    // The constructor runs the box itself, so by the next line the handler has already answered.
    MyUpdate dialog(reply);
    QCOMPARE(*shown, offered);
}

void TestAccount::updateDialogStartsUpdater()
{
    QTemporaryDir dir;
    const QString log = dir.filePath("starts.log");
    // The log named by this variable is expected to appear once the updater found under the test
    // binary's updater folder is started.
    qputenv("PLENVO_STANDIN_LOG", QFile::encodeName(log));
    const QString standIn = QCoreApplication::applicationDirPath() + "/updater";
    QVERIFY2(QFile::exists(standIn + "/Quorel"), qPrintable(standIn));
    setUpdaterFolder(standIn);
    bool inside = false;
    QObject scope;
    const auto shown = testsupport::answerNextBox<MyUpdate>(
        [&](MyUpdate *d) {
            QCOMPARE(d->titleLabel->text(), QStringLiteral("检测到新版本"));
            QCOMPARE(d->question->text(), QStringLiteral("是否现在更新?"));
            if (QTest::qWaitForWindowExposed(d))
                shot(d, "update_dialog.png");
            inside = allInside(d);
            // Clicking okButton inside the modal run accepts the offer; afterwards the dialog must
            // be hidden and the updater started.
            QTest::mouseClick(&d->okButton, Qt::LeftButton);
        },
        &scope);
    MyUpdate dialog(QStringLiteral(R"({"code":200,"msg":"2.0"})"));
    QVERIFY(*shown);
    QVERIFY(inside);
    QVERIFY(!dialog.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 30000);
    // The log is re-read on each retry, because it may still be growing after it first exists.
    const auto logged = [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(logged().endsWith("Quorel\tShow"), logged().constData(), 30000);
    setUpdaterFolder({});
    qunsetenv("PLENVO_STANDIN_LOG");

    // Without an updater nothing starts and the program carries on.
    setUpdaterFolder(dir.filePath("none"));
    // A folder that does not exist makes startUpdaterProgram return false without starting
    // anything.
    QVERIFY(!startUpdaterProgram());
    setUpdaterFolder({});
}

void TestAccount::accountMenu()
{
    // FakeShell records the URLs it is asked to open instead of opening them. The shell it
    // replaced is put back at the end.
    auto *fake = new platform::FakeShell;
    auto old = platform::setShell(std::unique_ptr<platform::Shell>(fake));
    qputenv("PLENVO_SERVICE_URL", "https://chat.example");
    qputenv("PLENVO_WEBSITE_URL", "https://www.example");

    Mine::WindowList windows;
    Mine menu(&windows);
    QSignalSpy index(&menu, &Mine::indexSignals);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    shot(&menu, "account_menu.png");
    QVERIFY(allInside(&menu));
    QCOMPARE(menu.buttons.size(), 4);
    QCOMPARE(menu.buttons[0]->text(), QStringLiteral("联系客服"));
    // The first button opens the customer-service URL and hides the menu. buttons[2] opens the
    // website, and the second indexSignals emission carries 3.
    QTest::mouseClick(menu.buttons[0], Qt::LeftButton);
    QVERIFY(!menu.isVisible());
    menu.buttons[2]->click();
    // The service URL joins PLENVO_SERVICE_URL with desc set to the device code ABC and name set
    // to the uninstall entry's 1.5.2.
    QCOMPARE(fake->opened(),
        (QList<QUrl> {
            QUrl("https://chat.example/n/plenvo?desc=ABC&name=1.5.2"), QUrl("https://www.example/") }));
    QCOMPARE(index.size(), 2);
    QCOMPARE(index[1][0].toInt(), 3);

    bool registered = false, inside = false, logoShown = false;
    QObject scope;
    const auto shown = testsupport::answerNextBox(
        [](QWidget *w) { return qobject_cast<BaseDialog *>(w) && w->objectName() == "about"; },
        [&](QWidget *w) {
            auto *d = static_cast<BaseDialog *>(w);
            registered = windows.contains(d);
            // The logo shows (on its disc) above the name, once the server shows the box: the
            // disc at its place in the card and no blue elsewhere in the card's upper part, as
            // until the first paint the box shows what lies behind it, blue buttons included.
            const auto logoAtItsPlace = [d] {
                const QImage image = shot(d, "about_dialog.png");
                // Pixels of exactly 0x3670F7 are counted in the scanned band. More than 400 must
                // lie inside the 32 by 32 disc (1024 pixels), and none outside it.
                const QRect disc(254, 106, 32, 32);
                int inside = 0, outside = 0;
                for (int y = 67; y < 200; ++y)
                    for (int x = 20; x < 520; ++x)
                        if (QColor(image.pixel(x, y)) == QColor(0x36, 0x70, 0xF7))
                            ++(disc.contains(x, y) ? inside : outside);
                return inside > 400 && outside == 0;
            };
            logoShown = QTest::qWaitForWindowExposed(d) && QTest::qWaitFor(logoAtItsPlace, 30000);
            inside = allInside(d);
            for (QPushButton *b : d->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("用户协议") || b->text() == QStringLiteral("隐私政策"))
                    b->click();
            // Closing the dialog must also remove it from windows, which is checked empty below.
            d->closeButton->click();
        },
        &scope);
    // showWindow(4) returns only after the handler has run and closed the about dialog.
    menu.showWindow(4);
    QVERIFY(*shown);
    QVERIFY(registered);
    QVERIFY(inside);
    QVERIFY(logoShown);
    QVERIFY(windows.isEmpty());
    // mid(2) skips the two URLs opened by the menu buttons earlier.
    QCOMPARE(fake->opened().mid(2),
        (QList<QUrl> { QUrl("https://www.example/useragreement.html"),
            QUrl("https://www.example/privacypolicy.html") }));

    // No device code: the customer-service entry opens nothing.
    auto none = net::setProductSource(std::make_unique<net::FixedProductSource>());
    menu.showWindow(1);
    net::setProductSource(std::move(none));
    QCOMPARE(fake->opened().size(), 4);
    qunsetenv("PLENVO_SERVICE_URL");
    qunsetenv("PLENVO_WEBSITE_URL");
    platform::setShell(std::move(old));
}

// QTEST_MAIN creates the QApplication that the widgets and screen grabs need.
QTEST_MAIN(TestAccount)
#include "test_account_x11.moc"
