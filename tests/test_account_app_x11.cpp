// Log-in, account menu and update offer end to end: the real Plenvo program, started from a
// folder of its own with the stand-in updater beside it, on the X server against the loopback
// server, driven from outside with XTest clicks like a user. Links reach a stand-in "xdg-open"
// that writes them down instead of starting a browser.
#include "platform/input.h"
#include "support/app_process.h"
#include "support/loopback_server.h"
#include "support/x11_windows.h"
#include "widgets/gui_setup.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::AppProcess;
using testsupport::AppSandbox;
using testsupport::LoopbackServer;
using testsupport::ScriptedReply;
using testsupport::X11Window;

namespace {

const QString kTitle = QStringLiteral("Tavrin鼠标连点器");
const QByteArray kWxPath = "/index.php/api/Login/wxCode";
const QByteArray kCheckPath = "/index.php/api/Login/loginCheck";
const QByteArray kProfilePath = "/index.php/api/User/user_info";
const QByteArray kRenewPath = "/index.php/api/index/renew";
const QString kQrUrl = QStringLiteral("https://login.plenvo.example/qr?scene=sv-e2e&t=7");
const QColor kAccent(0x36, 0x70, 0xF7);
const QColor kAvatarRed(0xE0, 0x20, 0x20);
// Window sizes: the disclaimer, the update question, the about dialog, the log-in dialog.
const QSize kDisclaimerSize(440, 329);
const QSize kUpdateSize(240, 229);
const QSize kAboutSize(540, 429);
const QSize kLoginSize(402, 529);
// The update question's card as its frame lays it out (widgets/dialog_frame.cpp): a 200 x 100
// form 20 px in from the window's edges, under a white title bar of 47 px and above a white
// button bar of 50 px. Its two 92 x 32 buttons and their margins need more than the bar's
// 200 px, so the layout squeezes their places and "确定" starts 105 px into the bar.
const QRect kQuestionTitle(26, 22, 188, 8); // white above the title
const QRect kQuestionForm(20, 67, 40, 92); // the form's grey left of its text
const QRect kQuestionBar(20, 159, 200, 50);
const QRect kQuestionBarTop(26, 160, 188, 8); // white above the buttons
const QRect kQuestionOk(125, 169, 92, 32);
// Title-bar places in the main window.
const QPoint kAvatarCentre(662, 22);
const QPoint kMoreCentre(838, 22);
const QRect kMenuRect(764, 38, 160, 200);
// The rows of the menu's four entries in the main window.
const QList<QPair<int, int>> kMenuEntries = { { 59, 78 }, { 105, 122 }, { 149, 167 }, { 195, 212 } };
// The about dialog's card (a 500 x 300 form of the same frame): the logo's disc under its title
// bar and the three links' text at the bottom, centred.
const QRect kAboutTitle(26, 22, 488, 8);
const QRect kAboutLogo(254, 106, 32, 32);
const QRect kAboutLinks(190, 374, 161, 11);

void keepShot(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("PLENVO_SHOTS");
    if (!dir.isEmpty())
        image.save(dir + QLatin1Char('/') + name);
}

QString decodeQr(const QImage &image)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    image.save(file);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), { QStringLiteral("--raw"), QStringLiteral("-q"), file });
    zbar.waitForFinished(10000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// The bounding box of the pixels of that colour (each channel within tolerance) inside area.
QRect colourBox(const QImage &image, const QColor &colour, QRect area = {}, int tolerance = 0)
{
    if (area.isNull())
        area = image.rect();
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (const QRgb p = image.pixel(x, y); qAbs(qRed(p) - colour.red()) <= tolerance
                && qAbs(qGreen(p) - colour.green()) <= tolerance
                && qAbs(qBlue(p) - colour.blue()) <= tolerance)
                box |= QRect(x, y, 1, 1);
    return box;
}

bool allOfColour(const QImage &image, const QRect &area, const QColor &colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != colour)
                return false;
    return true;
}

// "确定" of the update question once its card is painted; empty before. Until the first paint
// the window shows what lies behind it, blue buttons of the main window included, anywhere in
// it: only the card's own look at its places, with one box of the button's size at the
// button's place, will do.
QRect paintedQuestionOk(const QImage &shot)
{
    if (!allOfColour(shot, kQuestionTitle, Qt::white) || !allOfColour(shot, kQuestionBarTop, Qt::white)
        || !allOfColour(shot, kQuestionForm, QColor(0xEE, 0xEE, 0xEE)))
        return {};
    // Within 40 a channel: the button's rounded ends are smoothed into the bar.
    return colourBox(shot, kAccent, kQuestionBar, 40) == kQuestionOk ? kQuestionOk : QRect();
}

bool closeTo(const QRect &a, const QRect &b, int slack)
{
    return qAbs(a.left() - b.left()) <= slack && qAbs(a.top() - b.top()) <= slack
        && qAbs(a.right() - b.right()) <= slack && qAbs(a.bottom() - b.bottom()) <= slack;
}

// The about dialog's links once its card is painted; empty before. Behind the dialog lie the
// main window's white page and its blue controls.
QRect paintedAboutLinks(const QImage &shot)
{
    if (!allOfColour(shot, kAboutTitle, Qt::white)
        || !closeTo(colourBox(shot, kAccent, QRect(20, 67, 500, 133), 40), kAboutLogo, 1))
        return {};
    const QRect links = colourBox(shot, kAccent, QRect(20, 300, 500, 100), 40);
    return closeTo(links, kAboutLinks, 2) ? links : QRect();
}

// Rows of the area that hold dark (text) pixels, gathered into bands: the menu's entries.
QList<QPair<int, int>> textBands(const QImage &image, const QRect &area)
{
    QList<QPair<int, int>> bands;
    int start = -1;
    // Inside the menu's border.
    const QRect inner = area.adjusted(4, 4, -4, -4);
    for (int y = inner.top(); y <= inner.bottom() + 1; ++y) {
        bool dark = false;
        for (int x = inner.left(); y <= inner.bottom() && x <= inner.right() && !dark; ++x)
            dark = qGray(image.pixel(x, y)) < 160;
        if (dark && start < 0)
            start = y;
        if (!dark && start >= 0) {
            bands.append({ start, y - 1 });
            start = -1;
        }
    }
    return bands;
}

// The account menu's entries once it is painted at its place in the main window: its grey
// border round kMenuRect and a band of text at each entry's rows; empty before.
QList<QPair<int, int>> paintedMenuEntries(const QImage &shot)
{
    const QColor border(0x8F, 0x8F, 0x91);
    // The border's straight parts, clear of its rounded corners.
    const QRect r = kMenuRect.adjusted(6, 6, -6, -6);
    if (!allOfColour(shot, QRect(r.left(), kMenuRect.top(), r.width(), 1), border)
        || !allOfColour(shot, QRect(r.left(), kMenuRect.bottom(), r.width(), 1), border)
        || !allOfColour(shot, QRect(kMenuRect.left(), r.top(), 1, r.height()), border)
        || !allOfColour(shot, QRect(kMenuRect.right(), r.top(), 1, r.height()), border))
        return {};
    const QList<QPair<int, int>> bands = textBands(shot, kMenuRect);
    if (bands.size() != kMenuEntries.size())
        return {};
    for (int i = 0; i < bands.size(); ++i)
        if (qAbs(bands[i].first - kMenuEntries[i].first) > 2
            || qAbs(bands[i].second - kMenuEntries[i].second) > 2)
            return {};
    return bands;
}

QByteArray pngOf(const QColor &colour)
{
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestAccountAppX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startOffersTheUpdate();
    void questionWaitsForItsCard_data();
    void questionWaitsForItsCard();
    void logInWithTheQrCode();
    void accountMenuOpensLinks();
    void restartRestoresTheLogIn();
    void refusedTokenLogsOut();
    void diagnosticsHoldNoSecrets();

private:
    // Ends the running program, keeping what it wrote.
    void stopApp()
    {
        if (m_app)
            m_output += m_app->output();
        m_app.reset();
    }
    // Starts the installed copy and agrees to the disclaimer.
    bool start();
    bool agree();
    std::optional<X11Window> mainWindow() { return m_app->waitForWindow(kTitle); }
    QImage shotOfMain() { return testsupport::grabWindow(*mainWindow()); }
    // A dialog as it shows over the main window.
    void keepOverMain(const X11Window &dialog, const QString &name)
    {
        keepShot(testsupport::grabScreen().copy(mainWindow()->geometry | dialog.geometry), name);
    }
    // The avatar's picture shows in the title bar, left of its logged-out place.
    bool avatarShown();
    QString loginFile() const { return m_sandbox.appDataPath() + QStringLiteral("/User Data/setting"); }
    QStringList opened() const
    {
        return QString::fromUtf8(readFile(m_openLog)).split('\n', Qt::SkipEmptyParts);
    }
    QStringList updaterStarts() const
    {
        return QString::fromUtf8(readFile(m_standInLog)).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir;
    AppSandbox m_sandbox;
    LoopbackServer m_server;
    std::unique_ptr<AppProcess> m_app;
    QByteArray m_output; // of every run so far
    QString m_program;
    QString m_openLog;
    QString m_standInLog;
    QImage m_question; // the update question as it was clicked
};

void TestAccountAppX11::initTestCase()
{
    plenvo::installFontSubstitutions();
    QVERIFY(m_dir.isValid() && m_sandbox.isValid() && m_server.isListening());
    QVERIFY(m_sandbox.installProduct(
        QStringLiteral("DEV-1"), QStringLiteral("1.6.9.4"), QStringLiteral("tok-7")));
    QVERIFY(m_sandbox.setRegistryText(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Plenvo"),
        QStringLiteral("channelID"), QStringLiteral("678")));
    m_sandbox.setServerBase(m_server.baseUrl());
    // Every diagnostic on: none of them may show a secret (diagnosticsHoldNoSecrets).
    m_sandbox.setEnv(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("plenvo.*=true"));

    // The program in a folder of its own, the stand-in updater "Quorel" beside it.
    const QString folder = m_dir.filePath(QStringLiteral("inst"));
    QVERIFY(QDir().mkpath(folder));
    m_program = folder + QStringLiteral("/Plenvo");
    QVERIFY(QFile::copy(AppProcess::programPath(QStringLiteral("Plenvo")), m_program));
    QVERIFY(QFile::copy(AppProcess::programPath(QStringLiteral("updater/Quorel")), folder + "/Quorel"));
    m_standInLog = m_dir.filePath(QStringLiteral("updater.log"));
    m_sandbox.setEnv(QStringLiteral("PLENVO_STANDIN_LOG"), m_standInLog);

    // "xdg-open" writes the address down.
    const QString bin = m_dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QFile opener(bin + QStringLiteral("/xdg-open"));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$PLENVO_OPEN_LOG\"\n");
    opener.close();
    QVERIFY(opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner));
    m_openLog = m_dir.filePath(QStringLiteral("opened.log"));
    m_sandbox.setEnv(QStringLiteral("PLENVO_OPEN_LOG"), m_openLog);
    m_sandbox.setEnv(QStringLiteral("PATH"), bin + ':' + qEnvironmentVariable("PATH"));
    m_sandbox.setEnv(QStringLiteral("XDG_CURRENT_DESKTOP"), QString());

    for (const QByteArray &path :
        { QByteArray("/index.php/api/Index/bootRecord"), QByteArray("/index.php/api/index/begin") })
        m_server.script(path, ScriptedReply::json("{}"));
    m_server.script(kWxPath,
        ScriptedReply::json(QJsonDocument(
            QJsonObject { { "code", 200 },
                { "data", QJsonObject { { "qr_code_url", kQrUrl }, { "scene_value", "sv-e2e" } } } })
                                .toJson()));
    m_server.script(
        kCheckPath, ScriptedReply::json(R"({"code":200,"data":{"token":"tok-LOGIN-7Qx2","uid":9}})"));
    m_server.script(kProfilePath,
        ScriptedReply::json(R"({"code":200,"data":{"id":42,"username":"张三","headImg":")"
            + m_server.url("/head.png") + "\"}}"));
    m_server.script("/head.png", { 200, pngOf(kAvatarRed), 0, ScriptedReply::Mode::Answer, "image/png" });
    m_server.script(kRenewPath, ScriptedReply::json(R"({"code":200,"msg":"2.0"})"));
}

void TestAccountAppX11::cleanupTestCase()
{
    m_app.reset();
}

bool TestAccountAppX11::start()
{
    m_app = std::make_unique<AppProcess>(m_sandbox, m_program);
    return m_app->start() && m_app->waitForWindow(kTitle) && agree();
}

bool TestAccountAppX11::agree()
{
    const auto disclaimer = m_app->waitForWindowOfSize(kDisclaimerSize);
    if (!disclaimer)
        return false;
    testsupport::clickInWindow(*disclaimer, QPoint(344, 285));
    return testsupport::waitForViewable(disclaimer->id, false, 30000);
}

bool TestAccountAppX11::avatarShown()
{
    const QRect avatar = colourBox(shotOfMain(), kAvatarRed, QRect(400, 8, 282, 30));
    return avatar.width() >= 20 && avatar.left() < 650;
}

// The update question comes with the start, once the disclaimer is answered; "确定" starts the
// updater beside the program with exactly "Show" and the program carries on.
void TestAccountAppX11::startOffersTheUpdate()
{
    m_app = std::make_unique<AppProcess>(m_sandbox, m_program);
    QVERIFY(m_app->start());
    QVERIFY(mainWindow());
    // The question waits for the disclaimer's answer.
    QVERIFY(agree());
    const auto question = m_app->waitForWindowOfSize(kUpdateSize);
    QVERIFY(question);
    QRect ok;
    (void)QTest::qWaitFor(
        [&] {
            m_question = testsupport::grabWindow(*question);
            ok = paintedQuestionOk(m_question);
            return !ok.isEmpty();
        },
        30000);
    keepOverMain(*question, QStringLiteral("app_update.png"));
    keepShot(m_question, QStringLiteral("app_question.png"));
    QVERIFY2(!ok.isEmpty(), "the question's card never showed its 确定");
    testsupport::clickInWindow(*question, ok.center());
    if (!QTest::qWaitFor([&] { return updaterStarts().size() == 1; }, 30000)) {
        keepShot(testsupport::grabScreen(), QStringLiteral("app_update_after_click.png"));
        const auto left = testsupport::windowInfo(question->id);
        QFAIL(qPrintable(
            QStringLiteral("no updater started after the click at %1,%2 of the question, which is %3; "
                           "the program said:\n%4")
                .arg(ok.center().x())
                .arg(ok.center().y())
                .arg(left && left->viewable ? QStringLiteral("still up") : QStringLiteral("gone"))
                .arg(QString::fromUtf8(m_app->output().right(4000)))));
    }
    // Only the copy beside the program writes this log (bin/Quorel is the installer).
    QVERIFY2(updaterStarts()[0].endsWith("\tQuorel\tShow"), qPrintable(updaterStarts()[0]));
    QVERIFY(testsupport::waitForViewable(question->id, false, 30000));
    const auto renew = m_server.requestsTo(kRenewPath);
    QCOMPARE(renew.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(renew[0].body).object();
    QCOMPARE(body.value("device_code").toString(), QStringLiteral("DEV-1"));
    QCOMPARE(body.value("token").toString(), QStringLiteral("tok-7"));
    QVERIFY(m_app->isRunning());
    // Nobody is logged in: no profile request, the avatar at its place.
    QCOMPARE(m_server.requestsTo(kProfilePath).size(), 0);
    QVERIFY(!avatarShown());
}

// Before its first paint the question's window shows the main window beneath, whose blue
// "开始连点(F9)" button may fall anywhere in it: the wait for "确定" takes none of it.
void TestAccountAppX11::questionWaitsForItsCard_data()
{
    QTest::addColumn<QImage>("shot");
    QTest::addColumn<QRect>("ok");
    const QImage main = m_app && m_app->isRunning() ? shotOfMain() : QImage();
    // Right of the side bar's blue clock and gear.
    const QRect start = main.isNull() ? QRect() : colourBox(main, kAccent, QRect(300, 420, 631, 120), 40);
    // As in a run that clicked the button's right end, shown at (28, 113) of the window.
    QTest::newRow("button's end under the card's edge")
        << main.copy(QRect(QPoint(start.right(), start.center().y()) - QPoint(28, 113), kUpdateSize))
        << QRect();
    QTest::newRow("button under 确定")
        << main.copy(QRect(start.center() - kQuestionOk.center(), kUpdateSize)) << QRect();
    QTest::newRow("card painted") << m_question << kQuestionOk;
}

void TestAccountAppX11::questionWaitsForItsCard()
{
    QFETCH(QImage, shot);
    QFETCH(QRect, ok);
    QVERIFY2(!shot.isNull(), "needs the main window and the question as the last test left them");
    QCOMPARE(shot.size(), kUpdateSize);
    // Every shot holds the accent inside the card, the trap for a wait that takes any.
    QVERIFY(!colourBox(shot, kAccent, QRect(20, 20, 200, 189), 40).isEmpty());
    QCOMPARE(paintedQuestionOk(shot), ok);
}

// A click on the avatar opens the log-in dialog; its code reads as the server's address, the
// poll finds the scan, the log-in file is written and the title bar shows the user.
void TestAccountAppX11::logInWithTheQrCode()
{
    QVERIFY(m_app && m_app->isRunning());
    testsupport::clickInWindow(*mainWindow(), kAvatarCentre);
    const auto dialog = m_app->waitForWindow(QStringLiteral("Sorvane"));
    QVERIFY(dialog);
    QCOMPARE(dialog->geometry.size(), kLoginSize);
    QString decoded;
    QImage shot;
    QElapsedTimer decoding;
    decoding.start();
    while (decoded.isEmpty() && !decoding.hasExpired(30000)) {
        QTest::qWait(100);
        shot = testsupport::grabWindow(*dialog);
        decoded = decodeQr(shot.copy(90, 250, 220, 220));
    }
    keepOverMain(*dialog, QStringLiteral("app_login.png"));
    QCOMPARE(decoded, kQrUrl);

    // The first poll comes 5 s after the code shows.
    QVERIFY(testsupport::waitForViewable(dialog->id, false, 30000));
    QCOMPARE(m_server.requestsTo(kCheckPath).size(), 1);
    QCOMPARE(QFileInfo(loginFile()).permissions() & 0x7777,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    QCOMPARE(readFile(loginFile()), QByteArray("{\n    \"token\": \"tok-LOGIN-7Qx2\",\n    \"uid\": 9\n}\n"));
    QTRY_VERIFY_WITH_TIMEOUT(avatarShown(), 30000);
    keepShot(shotOfMain(), QStringLiteral("app_logged_in.png"));
    // The name's label is 1.3 times its text's advance plus 10 wide; the avatar moved left by that.
    QFont font(QStringLiteral("黑体"));
    font.setPixelSize(16);
    const int nameWidth = int(1.3 * QFontMetrics(font).horizontalAdvance(QStringLiteral("张三"))) + 10;
    QCOMPARE(colourBox(shotOfMain(), kAvatarRed, QRect(400, 8, 282, 30)).left(), 650 - nameWidth);
    const auto profile = m_server.requestsTo(kProfilePath);
    QVERIFY(!profile.isEmpty());
    QCOMPARE(profile.last().header("Token"), QByteArray("tok-LOGIN-7Qx2"));
    // The installation's channel went with the code request and the poll.
    QCOMPARE(m_server.requestsTo(kWxPath).last().header("channelNo"), QByteArray("678"));
    QCOMPARE(QJsonDocument::fromJson(m_server.requestsTo(kCheckPath)[0].body).object().value("channelNo"),
        QJsonValue("678"));
    // Logged in, the avatar opens no dialog.
    const QRect avatar = colourBox(shotOfMain(), kAvatarRed);
    testsupport::clickInWindow(*mainWindow(), avatar.center());
    QTest::qWait(700);
    QVERIFY(testsupport::findWindows(QStringLiteral("Sorvane"), m_app->pid()).isEmpty()
        || !testsupport::findWindows(QStringLiteral("Sorvane"), m_app->pid())[0].viewable);
}

// The "more" button drops the menu inside the window; its entries open the links, start the
// updater and show the about dialog.
void TestAccountAppX11::accountMenuOpensLinks()
{
    QVERIFY(m_app && m_app->isRunning());
    const X11Window window = *mainWindow();
    // The menu's entries as the screen shows them, once all four are drawn (the X server may
    // lag on a loaded machine); the last shot's bands when they never were.
    QList<QPair<int, int>> entries;
    auto openMenu = [&] {
        // A menu still on the screen from the last click is gone first.
        (void)QTest::qWaitFor([&] { return textBands(shotOfMain(), kMenuRect).isEmpty(); }, 30000);
        testsupport::clickInWindow(window, kMoreCentre);
        (void)QTest::qWaitFor(
            [&] {
                entries = paintedMenuEntries(shotOfMain());
                return entries.size() == 4;
            },
            30000);
    };
    auto clickEntry = [&](int i) {
        testsupport::clickInWindow(
            window, QPoint(kMenuRect.center().x(), (entries[i].first + entries[i].second) / 2));
    };
    const QString base = QString::fromUtf8(m_server.baseUrl());

    openMenu();
    keepShot(shotOfMain(), QStringLiteral("app_menu.png"));
    QCOMPARE(entries.size(), 4);
    clickEntry(0);
    // Hidden after a click (as the X server shows it, which may lag on a loaded machine).
    QTRY_VERIFY_WITH_TIMEOUT(textBands(shotOfMain(), kMenuRect).isEmpty(), 30000);
    openMenu();
    QCOMPARE(entries.size(), 4);
    clickEntry(2);
    QTRY_COMPARE_WITH_TIMEOUT(opened().size(), 2, 30000);
    QCOMPARE(opened(), (QStringList { base + "/n/plenvo?desc=DEV-1&name=1.6.9.4", base + "/" }));

    openMenu();
    QCOMPARE(entries.size(), 4);
    clickEntry(1);
    QTRY_COMPARE_WITH_TIMEOUT(updaterStarts().size(), 2, 30000);
    QVERIFY(updaterStarts()[1].endsWith("\tQuorel\tShow"));
    QVERIFY(m_app->isRunning());

    openMenu();
    QCOMPARE(entries.size(), 4);
    clickEntry(3);
    const auto about = m_app->waitForWindowOfSize(kAboutSize);
    QVERIFY(about);
    // The three links in the accent colour at the bottom; the first opens the website.
    QRect links;
    (void)QTest::qWaitFor(
        [&] {
            links = paintedAboutLinks(testsupport::grabWindow(*about));
            return !links.isEmpty();
        },
        30000);
    keepOverMain(*about, QStringLiteral("app_about.png"));
    QVERIFY2(!links.isEmpty(), "the about dialog's card never showed its links");
    testsupport::clickInWindow(*about, QPoint(links.left() + 20, links.center().y()));
    QTRY_COMPARE_WITH_TIMEOUT(opened().size(), 3, 30000);
    QCOMPARE(opened().last(), base + "/");
    testsupport::tapKey(0x1B); // Esc
    QVERIFY(testsupport::waitForViewable(about->id, false, 30000));

    // The window's own links below the side bar.
    testsupport::clickInWindow(window, QPoint(60, 560));
    QTRY_COMPARE_WITH_TIMEOUT(opened().size(), 4, 30000);
    QCOMPARE(opened().last(), base + "/");
    testsupport::clickInWindow(window, QPoint(150, 560));
    QTRY_COMPARE_WITH_TIMEOUT(opened().size(), 5, 30000);
    QCOMPARE(opened().last(), base + "/n/plenvo?desc=DEV-1&name=1.6.9.4");
}

// A restart finds the log-in file: the profile loads and the user shows without a dialog; a
// server that drops the connection keeps the log-in.
void TestAccountAppX11::restartRestoresTheLogIn()
{
    stopApp();
    // No update this time: a reply whose "code" is not 200 offers nothing.
    m_server.script(kRenewPath, ScriptedReply::json(R"({"code":500,"msg":"2.0"})"));
    m_server.clearLog();
    QVERIFY(start());
    QTRY_VERIFY_WITH_TIMEOUT(avatarShown(), 30000);
    QCOMPARE(m_server.requestsTo(kProfilePath).size(), 1);
    QVERIFY(!m_app->waitForWindowOfSize(kUpdateSize, 500));

    stopApp();
    m_server.script(kProfilePath, ScriptedReply::closing());
    m_server.clearLog();
    QVERIFY(start());
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestsTo(kProfilePath).size() >= 1, 30000);
    // Still logged in, with the avatar of the last answer.
    QTRY_VERIFY_WITH_TIMEOUT(avatarShown(), 30000);
    QVERIFY(QFile::exists(loginFile()));
}

// A reply that refuses the token logs out: the file goes and the title bar is the logged-out one.
void TestAccountAppX11::refusedTokenLogsOut()
{
    stopApp();
    m_server.script(kProfilePath, ScriptedReply::json(R"({"code":401,"msg":"token"})"));
    m_server.clearLog();
    QVERIFY(start());
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(loginFile()), 30000);
    QCOMPARE(m_server.requestsTo(kProfilePath).size(), 1);
    QVERIFY(!avatarShown());
    // Logged out, the avatar opens the log-in dialog again.
    testsupport::clickInWindow(*mainWindow(), kAvatarCentre);
    const auto dialog = m_app->waitForWindow(QStringLiteral("Sorvane"));
    QVERIFY(dialog);
    stopApp();
}

// With every diagnostic on, the program's whole output through a log-in, profile loads, the
// update check and a usage report shows no token, no log-in file content and no device code.
void TestAccountAppX11::diagnosticsHoldNoSecrets()
{
    m_server.script(kProfilePath,
        ScriptedReply::json(
            R"({"code":200,"data":{"id":42,"username":"张三","token":"tok-LOGIN-7Qx2","headImg":")"
            + m_server.url("/head.png") + "\"}}"));
    const QByteArray usagePath = "/index.php/api/Index/scanningRecordLogin";
    m_server.script(usagePath, ScriptedReply::json(R"({"code":200})"));
    QVERIFY(QFile::remove(loginFile()) || !QFile::exists(loginFile()));
    m_server.clearLog();
    QVERIFY(start());
    // Log in again, so the poll's answer and the file's writing are in this run too.
    testsupport::clickInWindow(*mainWindow(), kAvatarCentre);
    const auto dialog = m_app->waitForWindow(QStringLiteral("Sorvane"));
    QVERIFY(dialog);
    QVERIFY(testsupport::waitForViewable(dialog->id, false, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(avatarShown(), 30000);
    QVERIFY(!m_server.requestsTo(kProfilePath).isEmpty());
    QCOMPARE(m_server.requestsTo(kRenewPath).size(), 1);

    // An auto-click run on the bare desktop (F9, countdown, F9): its usage report carries the user.
    platform::input().moveTo(QPoint(1900, 1060));
    testsupport::tapKey(0x78);
    QTest::qWait(6500);
    testsupport::tapKey(0x78);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo(usagePath).size(), 1, 30000);
    QCOMPARE(
        QJsonDocument::fromJson(m_server.requestsTo(usagePath)[0].body).object().value("uid").toInt(), 42);
    stopApp();

    const QString output = QString::fromUtf8(m_output);
    // The diagnostics were on (the profile line is there) ...
    QVERIFY2(output.contains(QStringLiteral("获取数据")), qPrintable(output.right(4000)));
    // ... and hold none of the secrets.
    for (const char *secret : { "tok-LOGIN-7Qx2", "tok-7", "DEV-1", "sv-e2e" }) {
        const int at = output.indexOf(QLatin1String(secret));
        QVERIFY2(at < 0, qPrintable(QStringLiteral("%1 in: %2").arg(secret, output.mid(at - 300, 600))));
    }
}

QTEST_MAIN(TestAccountAppX11)
#include "test_account_app_x11.moc"
