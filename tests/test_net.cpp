// The request layer and the server requests against the project's loopback HTTP(S) server.
#include "services/net/async_requests.h"
#include "services/net/bounded_body.h"
#include "services/net/redaction.h"
#include "services/net/http_client.h"
#include "services/net/net_json.h"
#include "services/net/product_source.h"
#include "services/net/q_http.h"
#include "services/net/qt_requests.h"
#include "services/net/server_bases.h"
#include "services/net/server_requests.h"
#include "support/loopback_server.h"

#include "platform/registry_settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <curl/curl.h>

#include <functional>

using testsupport::LoggedRequest;
using testsupport::LoopbackServer;
using testsupport::ScriptedReply;

// Registering these types as metatypes is what lets QTest columns hold a callable and a scripted
// reply, so that rows can carry whole requests and server answers for QFETCH to pull back out.
Q_DECLARE_METATYPE(std::function<void()>)
Q_DECLARE_METATYPE(testsupport::ScriptedReply)

namespace {

// The device code that the fixed source reports. The account requests are expected to send it in
// their deviceCode header and in the loginCheck body, while the promotion and statistics bodies
// carry the product's own deviceCode value instead.
const char *const deviceCode = "S-1-5-21-11-22-33KWZT";

// The product and uninstall stores hold different display versions, 1.2.3 and 1.2.4, so each
// expected body shows which store a request read. The boot record carries 1.2.4, while the
// Device-App-Version header carries 1.2.3. The system string is not ASCII, which lets the
// loginCheck row check that it is sent unescaped. Tests remove single keys from the returned
// source to simulate values that are missing.
std::unique_ptr<net::FixedProductSource> installation()
{
    auto source = std::make_unique<net::FixedProductSource>();
    source->product = {
        { "channelID", "ch9" },
        { "DisplayVersion", "1.2.3" },
        { "deviceCode", "REG-DEVICE" },
        { "token", "install-secret-token" },
        { "extendInfo", "ext" },
    };
    source->uninstall = { { "DisplayVersion", "1.2.4" } };
    source->device = QString::fromLatin1(deviceCode);
    source->system = QStringLiteral("Debian 12 专业版");
    return source;
}

// Header lines the transports add on their own; the rest is what the code asked for.
QList<QByteArray> ownHeaders(const LoggedRequest &r)
{
    // Names are compared in lower case, up to the first colon. For example,
    // "Content-Type:application/json" gives "content-type", which is not in this list, so the line
    // is kept. The kept lines stay in the order they were sent, so the tests also check the order
    // of the headers.
    static const QList<QByteArray> transport = { "host", "accept", "content-length", "connection",
        "accept-encoding", "accept-language", "user-agent", "expect" };
    QList<QByteArray> own;
    for (const QByteArray &line : r.headerLines)
        if (!transport.contains(line.left(line.indexOf(':')).trimmed().toLower()))
            own.append(line);
    return own;
}

// Points every server base at the loopback server for the life of the object.
class ServerBases
{
public:
    // Sets only the account, promotion and statistics bases. The website and service bases keep
    // their defaults.
    explicit ServerBases(const QByteArray &base)
    {
        for (const char *name : names)
            qputenv(name, base);
    }
    // Unsets the variables instead of restoring them, so any value they held before the object
    // existed is gone afterwards.
    ~ServerBases()
    {
        for (const char *name : names)
            qunsetenv(name);
    }

private:
    static constexpr const char *names[]
        = { "PLENVO_ACCOUNT_URL", "PLENVO_PROMOTION_URL", "PLENVO_STATISTICS_URL" };
};

// Every diagnostic line written while it lives.
class CapturedMessages
{
public:
    // A message handler is a plain function pointer, so the lambda captures nothing and writes
    // into the static list. For that reason only one instance should exist at a time. The filter
    // rule turns on the plenvo.net debug lines, which would otherwise be dropped before the
    // handler sees them.
    CapturedMessages()
    {
        s_lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("plenvo.net.debug=true"));
        m_old = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { s_lines.append(text); });
    }
    // Puts back the previous handler. The filter rules are cleared, not restored, so any rules set
    // before construction are lost.
    ~CapturedMessages()
    {
        qInstallMessageHandler(m_old);
        QLoggingCategory::setFilterRules(QString());
    }
    // Joined with newlines so that tests can search the whole capture with one contains call.
    QString text() const { return s_lines.join('\n'); }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_old;
};

// Peak and current memory of this process, from /proc/self/status, in kB.
qint64 statusKb(const char *field)
{
    // A worked example: for the field "VmHWM:" and the line "VmHWM:\t  5120 kB", the text after
    // the field is trimmed to "5120 kB", and its first space-separated token gives 5120. The
    // function returns -1 if the file cannot be opened or the field is missing.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts a new peak (VmHWM falls back to the current size).
bool resetPeakMemory()
{
    // Writing "5" to clear_refs is the Linux way to reset the process's peak resident size to its
    // current size. It returns false where the file cannot be written, and then the memory bound
    // is not checked.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, and Clang reports the sanitizer through __has_feature. The
// repliesAreBounded test uses this flag to skip its peak-memory bound, because the sanitizer's own
// memory would inflate the peak.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

} // namespace

// QtTest runs the private slots in the order they are declared. Each _data slot supplies the rows
// for the slot of the same name without the suffix.
class TestNet : public QObject
{
    Q_OBJECT

private slots:
    // The order matters. The registry root must point into the temporary directory before anything
    // reads the registry, so that installationValuesFromTheRegistry writes only scratch data. The
    // fixed product source is installed next, so the expected bodies do not depend on the machine.
    // The shared server is started last, once the CA file is known to exist.
    void initTestCase()
    {
        QVERIFY(m_registry.isValid());
        qputenv("PLENVO_REGISTRY_ROOT", QFile::encodeName(m_registry.path()));
        net::setProductSource(installation());
        QVERIFY(!LoopbackServer::caFile().isEmpty());
        m_wire = std::make_unique<LoopbackServer>();
    }
    void cleanupTestCase() { m_wire.reset(); }
    // Runs before each test function. Clearing the stored login token keeps a token stored by one
    // test, for example by a successful log-in check, out of the next test's header lines.
    void init() { setLoginToken({}); }

    void requestsOnTheWire_data();
    void requestsOnTheWire();
    void tokenLineTakesTheChannelSlot();
    void attemptLoop_data();
    void attemptLoop();
    void transferFailuresAreFailures_data();
    void transferFailuresAreFailures();
    void plainRequestsAreBoundedInTime();
    void plainRequestsSendWhatQtSent();
    void stalledReplies_data();
    void stalledReplies();
    void tlsPeersAreVerified();
    void plainHttpOnlyWhenTheBaseSaysSo();
    void downloads();
    void badRepliesGiveEmptyResults_data();
    void badRepliesGiveEmptyResults();
    void outcomeTellsRefusalFromFailure();
    void missingValuesSendNothing();
    void diagnosticsHoldNoToken();
    void guiThreadKeepsTurningWhileRequestsHang();
    void asyncResultsComeInCallOrder();
    void jsonHelpers();
    void serverBasesFromEnvironment();
    void installationValuesFromTheRegistry();
    void boundedBodies_data();
    void boundedBodies();
    void repliesAreBounded_data();
    void repliesAreBounded();
    void downloadsAreBounded();
    void accountOutcomes_data();
    void accountOutcomes();
    void verboseTraceIsRedacted();

private:
    // The temporary directory that PLENVO_REGISTRY_ROOT points at. It is removed when the test
    // object is destroyed.
    QTemporaryDir m_registry;
    // The one server that every requestsOnTheWire row sends to. It is created in initTestCase and
    // released in cleanupTestCase.
    std::unique_ptr<LoopbackServer> m_wire;
};

// Each row sends one request; the server must see exactly this method, path, header lines
// and body.
void TestNet::requestsOnTheWire_data()
{
    // Each row pairs a callable that sends one request with the exact method, path, filtered
    // header lines and body that the server must log.
    QTest::addColumn<std::function<void()>>("send");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QList<QByteArray>>("headers");
    QTest::addColumn<QByteArray>("body");

    // The account client writes its header lines with no space after the colon. Its values come
    // from the product's DisplayVersion and channelID and from the source's device code.
    const QList<QByteArray> account = { "Content-Type:application/json", "Device-App-Version:1.2.3",
        "channelNo:ch9", QByteArray("deviceCode:") + deviceCode };
    // The promotion and statistics requests send only this content-type line, with a space after
    // the colon, as Qt's network module writes it.
    const QList<QByteArray> qtPost = { "Content-Type: application/json" };
    // The keys are sorted and indented by four spaces, which is how QJsonDocument's indented
    // output lays out an object. The zeros are JSON numbers, not strings.
    const QByteArray promotionBody = "{\n"
                                     "    \"device_code\": \"REG-DEVICE\",\n"
                                     "    \"device_model\": 0,\n"
                                     "    \"mac\": 0,\n"
                                     "    \"system_info\": 0,\n"
                                     "    \"token\": \"install-secret-token\",\n"
                                     "    \"version\": \"1.2.3\"\n"
                                     "}\n";
    // A fixed start time, so that scanStartTime can be compared literally in yyyy/MM/dd HH:mm:ss
    // form.
    const QDateTime start(QDate(2024, 3, 9), QTime(7, 5, 4));
    // The shared start of both usage bodies. scanEndTime is taken at send time, so the @END@
    // marker is replaced after the request in requestsOnTheWire. scanNum 12 is the last argument
    // of postScanningRecord.
    const QByteArray usageHead = "{\n"
                                 "    \"channelNo\": \"ch9\",\n"
                                 "    \"deviceCode\": \"REG-DEVICE\",\n"
                                 "    \"scanEndTime\": \"@END@\",\n"
                                 "    \"scanNum\": 12,\n"
                                 "    \"scanStartTime\": \"2024/03/09 07:05:04\",\n"
                                 "    \"sid\": 7,\n";

    QTest::newRow("wxCode") << std::function<void()>([] { q_http::instance().requestWxCode(); })
                            << QByteArray("POST") << QByteArray("/index.php/api/Login/wxCode") << account
                            << QByteArray("{\n    \"sid\": 7\n}\n");
    // This body takes deviceCode from the source's device code, not from the product's deviceCode
    // entry. clientVersion comes from DisplayVersion, otherCode from extendInfo, xfToken from the
    // product token and wechat_flag from the scene argument.
    QTest::newRow("loginCheck") << std::function<void()>([] { q_http::instance().loginCheck("scene-1"); })
                                << QByteArray("POST") << QByteArray("/index.php/api/Login/loginCheck")
                                << account
                                << QByteArray("{\n"
                                              "    \"channelNo\": \"ch9\",\n"
                                              "    \"clientVersion\": \"1.2.3\",\n"
                                              "    \"deviceCode\": \"S-1-5-21-11-22-33KWZT\",\n"
                                              "    \"deviceInfo\": \"1\",\n"
                                              "    \"otherCode\": \"ext\",\n"
                                              "    \"sid\": 7,\n"
                                              "    \"systemInfo\": \"Debian 12 专业版\",\n"
                                              "    \"wechat_flag\": \"scene-1\",\n"
                                              "    \"xfToken\": \"install-secret-token\"\n"
                                              "}\n");
    // The begin and renew reports send the same promotion body and differ only in their path.
    QTest::newRow("begin") << std::function<void()>([] { MyDefine::postBeginReport(); }) << QByteArray("POST")
                           << QByteArray("/index.php/api/index/begin") << qtPost << promotionBody;
    QTest::newRow("renew") << std::function<void()>([] { MyDefine::postRenewCheck(); }) << QByteArray("POST")
                           << QByteArray("/index.php/api/index/renew") << qtPost << promotionBody;
    QTest::newRow("promoted software")
        << std::function<void()>([] { MyDefine::fetchPromoteSoftwareList(); }) << QByteArray("POST")
        << QByteArray("/index.php/api/Index/getPromoteSoftwareList") << qtPost
        << QByteArray("{\n    \"sid\": 7\n}\n");
    // A user id of 0 selects the scanningRecord path and leaves out the uid key. The first
    // argument becomes type.
    QTest::newRow("usage, nobody logged in")
        << std::function<void()>([start] { MyDefine::postScanningRecord(2, start, 0, 12); })
        << QByteArray("POST") << QByteArray("/index.php/api/Index/scanningRecord") << qtPost
        << QByteArray(usageHead + "    \"type\": 2\n}\n");
    // A nonzero user id, 42, switches the request to the scanningRecordLogin path and adds uid
    // after type.
    QTest::newRow("usage, user 42") << std::function<void()>([start] {
        MyDefine::postScanningRecord(4, start, 42, 12);
    }) << QByteArray("POST") << QByteArray("/index.php/api/Index/scanningRecordLogin")
                                    << qtPost
                                    << QByteArray(usageHead + "    \"type\": 4,\n    \"uid\": 42\n}\n");
    // The boot record reads its version from the uninstall entry (1.2.4), not from the product
    // (1.2.3), and sends xfToken as the number 0.
    QTest::newRow("boot") << std::function<void()>([] { MyDefine::postBootRecord(); }) << QByteArray("POST")
                          << QByteArray("/index.php/api/Index/bootRecord") << qtPost
                          << QByteArray("{\n"
                                        "    \"deviceAppVersion\": \"1.2.4\",\n"
                                        "    \"deviceCode\": \"REG-DEVICE\",\n"
                                        "    \"sid\": 7,\n"
                                        "    \"xfToken\": 0\n"
                                        "}\n");
}

void TestNet::requestsOnTheWire()
{
    QFETCH(std::function<void()>, send);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QList<QByteArray>, headers);
    QFETCH(QByteArray, body);

    // The account client reads its base once, so one server serves every row.
    LoopbackServer &server = *m_wire;
    // The promotion and statistics requests find this server through the environment, which is set
    // again for every row. The account client instead relies on the shared server having the same
    // base for every row.
    ServerBases bases(server.baseUrl());
    // Clears the log so that it holds only this row's request, even though the server is shared
    // across rows.
    server.clearLog();
    // A success reply for the row's path, so no failure path, and no second attempt caused by a
    // failure, adds lines to the log.
    server.script(path, ScriptedReply::json(R"({"code":200,"data":{}})"));

    send();

    const QList<LoggedRequest> log = server.requests();
    // Exactly one request: any retry or extra call would show up here.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].method, method);
    QCOMPARE(log[0].path, path);
    QCOMPARE(ownHeaders(log[0]), headers);
    QByteArray expected = body;
    // The end time is read back from what was actually sent, checked to lie within 5 s of now, and
    // then put in place of the marker. This way the rest of the body is still compared byte for
    // byte.
    if (expected.contains("@END@")) {
        const QRegularExpressionMatch end
            = QRegularExpression("\"scanEndTime\": \"([^\"]*)\"").match(QString::fromUtf8(log[0].body));
        const QDateTime sent = QDateTime::fromString(end.captured(1), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        QVERIFY2(qAbs(sent.secsTo(QDateTime::currentDateTime())) <= 5, qPrintable(end.captured(1)));
        expected.replace("@END@", end.captured(1).toUtf8());
    }
    QCOMPARE(log[0].body, expected);
}

// From the first profile request on, index 2 of the header list carries the current token and
// every later request sends it in place of the channel line.
void TestNet::tokenLineTakesTheChannelSlot()
{
    LoopbackServer server;
    server.script("/index.php/api/User/user_info", ScriptedReply::json(R"({"code":200,"data":{"id":5}})"));
    server.script("/index.php/api/Login/wxCode", ScriptedReply::json(R"({"code":200,"data":{}})"));
    // The channel value is missing only while the client is being built, and the old source is put
    // back right afterwards. The empty channelNo line that follows shows that the header list is
    // fixed when the client is constructed.
    auto source = installation();
    source->product.remove("channelID");
    auto old = net::setProductSource(std::move(source));
    q_http client(server.baseUrl());
    net::setProductSource(std::move(old));
    QCOMPARE(client.headerList()[2], QByteArray("channelNo:"));

    // With a token stored, a profile request puts "Token:first" in slot 2 of the header list. The
    // logged lines expected below show that slot 2 is where channelNo was.
    setLoginToken("first");
    QCOMPARE(client.userInfo().value("id").toInt(), 5);
    // A new token replaces the line at the same slot for every later request, including wxCode,
    // which is not a profile request.
    setLoginToken("second");
    client.userInfo();
    client.requestWxCode();

    const QList<LoggedRequest> log = server.requests();
    QCOMPARE(log.size(), 3);
    const QByteArray device = QByteArray("deviceCode:") + deviceCode;
    QCOMPARE(ownHeaders(log[0]),
        (QList<QByteArray> {
            "Content-Type:application/json", "Device-App-Version:1.2.3", "Token:first", device }));
    QCOMPARE(ownHeaders(log[1])[2], QByteArray("Token:second"));
    QCOMPARE(ownHeaders(log[2])[2], QByteArray("Token:second"));
    // Still four entries, which shows that the token line replaced the channel line rather than
    // being added.
    QCOMPARE(client.headerList().size(), size_t(4));
    // No channelNo line reaches the server at all, not even the empty one.
    for (const LoggedRequest &r : log)
        QVERIFY(!r.headerLines.join('\n').contains("channelNo"));
}

// Attempts are 1 + retries unless a 200 comes first. For example, statuses {503, 200} with 3
// retries stop at attempt 2. A 404 is retried just like a 5xx, so "404 every time" costs 4
// attempts.
void TestNet::attemptLoop_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("finalStatus");

    QTest::newRow("500 three times, then 200")
        << QByteArray("POST") << QList<int> { 500, 500, 500, 200 } << 3 << 4 << 200;
    QTest::newRow("404 every time") << QByteArray("GET") << QList<int> { 404 } << 3 << 4 << 404;
    QTest::newRow("200 at once") << QByteArray("DELETE") << QList<int> { 200 } << 3 << 1 << 200;
    QTest::newRow("second attempt") << QByteArray("GET") << QList<int> { 503, 200 } << 3 << 2 << 200;
    QTest::newRow("no retries") << QByteArray("POST") << QList<int> { 500 } << 0 << 1 << 500;
}

void TestNet::attemptLoop()
{
    QFETCH(QByteArray, method);
    QFETCH(QList<int>, statuses);
    QFETCH(int, retries);
    QFETCH(int, attempts);
    QFETCH(int, finalStatus);

    LoopbackServer server;
    QList<ScriptedReply> replies;
    // Six replies, each with its own numbered body, so the body that comes back tells which
    // attempt it was. Missing statuses repeat the last one: for {503, 200} the replies are 503,
    // 200, 200, 200, 200, 200.
    for (int i = 0; i < 6; ++i)
        replies.append(
            ScriptedReply::json("body " + QByteArray::number(i + 1), statuses.value(i, statuses.last())));
    server.scriptSequence("/r", replies);

    HttpClient client;
    int status = -1;
    QByteArray reply;
    int code = -1;
    const QByteArray url = server.url("/r");
    // The argument 6 is the time-out in seconds, and retries is the number of attempts after the
    // first.
    if (method == "POST")
        code = client.postWithCaFile(url, "x", status, reply, {}, nullptr, 6, retries);
    else if (method == "GET")
        code = client.get(url, status, reply, {}, nullptr, 6, retries);
    else
        code = client.deleteResource(url, status, reply, {}, nullptr, 6, retries);

    const QList<LoggedRequest> log = server.requests();
    QCOMPARE(log.size(), attempts);
    for (const LoggedRequest &r : log)
        QCOMPARE(r.method, method);
    // The call counts as CURLE_OK even when the final status is 404 or 500: an HTTP error status
    // is not a transfer error for these calls.
    QCOMPARE(code, int(CURLE_OK));
    QCOMPARE(status, finalStatus);
    // Only the last attempt's body is kept.
    QCOMPARE(reply, "body " + QByteArray::number(attempts));
    // Consecutive attempts must reach the server at least 45 ms apart, which requires a pause
    // between attempts.
    for (int i = 1; i < log.size(); ++i)
        QVERIFY2(log[i].receivedMs - log[i - 1].receivedMs >= 45,
            qPrintable(QString::number(log[i].receivedMs - log[i - 1].receivedMs)));
}

// A transfer that got no HTTP answer is reported with its libcurl error and status 0, after the
// time-out when the server never answers.
void TestNet::transferFailuresAreFailures_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("expected");
    QTest::newRow("never answers") << int(ScriptedReply::Mode::Hang) << int(CURLE_OPERATION_TIMEDOUT);
    QTest::newRow("closes without answer") << int(ScriptedReply::Mode::Close) << int(CURLE_GOT_NOTHING);
    // -1 is not a mode. The test uses it to address a port that no server listens on.
    QTest::newRow("nobody listens") << -1 << int(CURLE_COULDNT_CONNECT);
}

void TestNet::transferFailuresAreFailures()
{
    QFETCH(int, mode);
    QFETCH(int, expected);

    QByteArray url;
    std::unique_ptr<LoopbackServer> server;
    // The server in this block is destroyed at once, which frees its port. Its URL then points at
    // a port where the connection is refused.
    if (mode < 0) {
        LoopbackServer gone;
        url = gone.url("/r");
    } else {
        server = std::make_unique<LoopbackServer>();
        // Status 0 with an empty body. Only the mode matters here, because the server is expected
        // to hang or to close without answering.
        server->script("/r", { 0, {}, 0, ScriptedReply::Mode(mode) });
        url = server->url("/r");
    }
    HttpClient client;
    int status = -1;
    // Set to a non-empty value first, to check that a failed call empties the reply instead of
    // leaving it as it was.
    QByteArray reply = "kept";
    QElapsedTimer clock;
    clock.start();
    // A 1 s time-out with 1 retry, so two attempts. The two requests expected in the server log
    // below show that a transfer failure is retried.
    const int code = client.get(url, status, reply, {}, nullptr, 1, 1);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(code, expected);
    QCOMPARE(status, 0);
    QCOMPARE(reply, QByteArray());
    if (server)
        QCOMPARE(server->requests().size(), 2);
    // Two attempts of 1 s each. The bound only has to tell them from a time-out that was not
    // applied (the default's 6 s twice, or no end at all); a loaded machine stays far below it.
    if (mode == int(ScriptedReply::Mode::Hang))
        QVERIFY2(elapsed >= 1900 && elapsed < 10000, qPrintable(QString::number(elapsed)));
}

// A server that never answers costs the JSON post its time-out, once, and nothing comes back.
void TestNet::plainRequestsAreBoundedInTime()
{
    LoopbackServer server;
    server.script("/hang", ScriptedReply::hanging());
    server.script("/fast", ScriptedReply::json(R"({"code":200})"));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(MyDefine::postJson(QString::fromUtf8(server.url("/hang")), "{}"), QByteArray());
    const qint64 elapsed = clock.elapsed();
    // The plain requests' own time-out, which is used as the unit for the bound that follows.
    const qint64 timeoutMs = MyDefine::kPlainRequestTimeoutSeconds * 1000;
    // A second attempt, or a second time-out, costs at least twice the time-out.
    QVERIFY2(elapsed >= timeoutMs - 100 && elapsed < 2 * timeoutMs, qPrintable(QString::number(elapsed)));
    // A single request to the hanging path, showing that the JSON post is not retried.
    QCOMPARE(server.requestsTo("/hang").size(), 1);
    QCOMPARE(MyDefine::postJson(QString::fromUtf8(server.url("/fast")), "{}"), QByteArray(R"({"code":200})"));
    // An error status: nothing comes back.
    QCOMPARE(MyDefine::postJson(QString::fromUtf8(server.url("/unscripted")), "{}"), QByteArray());
}

// The JSON post and the avatar download reach the server as Qt's network module sent them:
// the same request line, header lines in the same order, and body.
void TestNet::plainRequestsSendWhatQtSent()
{
    LoopbackServer server;
    server.script("/post", ScriptedReply::json(R"({"code":200})"));
    server.script("/tou.png", ScriptedReply::file("png"));
    const QByteArray body = R"({"sid":7,"名":"值"})";
    {
        QNetworkAccessManager manager;
        QNetworkRequest post(QUrl(QString::fromUtf8(server.url("/post"))));
        post.setRawHeader("Accept-Encoding", "gzip, deflate");
        post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkRequest get(QUrl(QString::fromUtf8(server.url("/tou.png"))));
        get.setRawHeader("Accept-Encoding", "gzip, deflate");
        const std::function<QNetworkReply *()> sends[]
            = { [&] { return manager.post(post, body); }, [&] { return manager.get(get); } };
        for (const auto &send : sends) {
            // Each reference reply is waited for, for up to 5 s, before the next request starts,
            // so the log order is the same as the send order.
            std::unique_ptr<QNetworkReply> reply(send());
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
        }
    }
    QCOMPARE(MyDefine::postJson(QString::fromUtf8(server.url("/post")), body), QByteArray(R"({"code":200})"));
    QTemporaryDir dir;
    MyDefine::downloadImage(QString::fromUtf8(server.url("/tou.png")), dir.filePath("tou.png"));

    const QList<LoggedRequest> log = server.requests();
    QCOMPARE(log.size(), 4);
    // Entries 2 and 3 come from postJson and downloadImage. They must match the Qt entries
    // exactly, including every header line, its order and the transport's own lines, because the
    // unfiltered headerLines are compared.
    for (int i : { 0, 1 }) {
        QCOMPARE(log[i + 2].method, log[i].method);
        QCOMPARE(log[i + 2].path, log[i].path);
        QCOMPARE(log[i + 2].headerLines, log[i].headerLines);
        QCOMPARE(log[i + 2].body, log[i].body);
    }
    // The body, including its non-ASCII key and value, arrives byte for byte as given.
    QCOMPARE(log[2].body, body);
}

// A reply that stalls after its first third: one that goes on within the time-out comes whole,
// one cut there is a failure that leaves the earlier file as it was and nothing beside it.
void TestNet::stalledReplies_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("cut");
    // Three requests, each either slow or cut, give six rows.
    for (const char *request : { "avatar", "json post", "download" }) {
        QTest::addRow("%s, slow", request) << QString(request) << false;
        QTest::addRow("%s, cut", request) << QString(request) << true;
    }
}

void TestNet::stalledReplies()
{
    QFETCH(QString, request);
    QFETCH(bool, cut);

    // 120 KB of arithmetic bytes, so that a byte that is lost, doubled or moved changes the
    // comparison. For example, i = 300 gives 300 * 13 + 300 / 251 = 3901, of which the char keeps
    // only the low byte.
    QByteArray payload(120 * 1024, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 13 + i / 251);
    LoopbackServer server;
    // A cut row ends the reply early with the Truncate mode; a slow row stalls and then finishes
    // with the Answer mode.
    server.script("/r",
        ScriptedReply::stalled(
            payload, 2500, cut ? ScriptedReply::Mode::Truncate : ScriptedReply::Mode::Answer));
    const QString url = QString::fromUtf8(server.url("/r"));
    QTemporaryDir dir;
    const QString target = dir.filePath("tou.png");
    // An earlier file sits at the target, so that a failed transfer can be seen to leave it
    // untouched and a successful one to replace it.
    const QByteArray earlier = "earlier whole file";
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(earlier), qint64(earlier.size()));
    }

    QByteArray result;
    if (request == "avatar") {
        MyDefine::downloadImage(url, target);
    } else if (request == "json post") {
        result = MyDefine::postJson(url, "{}");
    } else {
        HttpClient client;
        const int code = client.downloadToFile(server.url("/r"), target.toUtf8());
        // downloadToFile reports CURLE_OK exactly when the reply was not cut.
        QCOMPARE(code == CURLE_OK, !cut);
    }
    // One request: a stalled or cut reply is not tried again.
    QCOMPARE(server.requestsTo("/r").size(), 1);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray onDisk = f.readAll();
    // The JSON post never writes the target, so the earlier file stays. For the two downloads, the
    // file holds either the whole payload or the earlier content, never a mix.
    if (request == "json post") {
        QCOMPARE(result.size(), cut ? 0 : payload.size());
        QVERIFY(result == (cut ? QByteArray() : payload));
        QVERIFY(onDisk == earlier);
    } else {
        QCOMPARE(onDisk.size(), cut ? earlier.size() : payload.size());
        QVERIFY(onDisk == (cut ? earlier : payload));
    }
    // Hidden files are listed too, so any partial or temporary file left beside the target would
    // make this fail.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "tou.png" });
}

void TestNet::tlsPeersAreVerified()
{
    LoopbackServer server(LoopbackServer::Tls::On);
    QVERIFY(server.isListening());
    server.script("/r", ScriptedReply::json("secure"));
    const QByteArray ca = QFile::encodeName(LoopbackServer::caFile());

    HttpClient client;
    int status = -1;
    QByteArray reply;
    // Without a CA file, the loopback certificate is not trusted. The call fails verification with
    // status 0, and the empty server log shows that the request never got past the handshake.
    QCOMPARE(
        client.get(server.url("/r"), status, reply, {}, nullptr, 5, 0), int(CURLE_PEER_FAILED_VERIFICATION));
    QCOMPARE(status, 0);
    QCOMPARE(client.postWithCaFile(server.url("/r"), "{}", status, reply, {}, nullptr, 5, 0),
        int(CURLE_PEER_FAILED_VERIFICATION));
    QVERIFY(server.requests().isEmpty());

    // With the test CA, the same calls succeed and return the scripted body.
    QCOMPARE(client.get(server.url("/r"), status, reply, {}, ca.constData(), 5, 0), int(CURLE_OK));
    QCOMPARE(status, 200);
    QCOMPARE(reply, QByteArray("secure"));
    reply.clear();
    QCOMPARE(client.postWithCaFile(server.url("/r"), "{}", status, reply, {}, ca.constData(), 5, 0),
        int(CURLE_OK));
    QCOMPARE(reply, QByteArray("secure"));
    // The certificate names 127.0.0.1 and localhost, nothing else.
    const QByteArray otherName = "https://127.0.0.2:" + QByteArray::number(server.port()) + "/r";
    QVERIFY(client.get(otherName, status, reply, {}, ca.constData(), 5, 0) != CURLE_OK);

    // The account client trusts the system's store only.
    q_http account(server.baseUrl());
    server.script("/index.php/api/Login/wxCode", ScriptedReply::json(R"({"code":200,"data":{"a":1}})"));
    QVERIFY(account.requestWxCode().isEmpty());
    QCOMPARE(server.requests().size(), 2);
}

void TestNet::plainHttpOnlyWhenTheBaseSaysSo()
{
    LoopbackServer server;
    server.script("/index.php/api/Login/wxCode", ScriptedReply::json(R"({"code":200,"data":{"a":1}})"));
    QByteArray tlsBase = server.baseUrl();
    tlsBase.replace("http://", "https://");
    // An https base against a plain-HTTP server fails outright. No plain request is sent in its
    // place.
    QCOMPARE(q_http(tlsBase).requestWxCodeReply().outcome, net::ReplyOutcome::Failed);
    QCOMPARE(q_http(server.baseUrl()).requestWxCode().value("a").toInt(), 1);
    // Only web schemes are fetched.
    HttpClient client;
    int status = 0;
    QByteArray reply;
    // A non-web scheme is refused by libcurl before any transfer, and the reply stays empty.
    QCOMPARE(client.get("file:///etc/hostname", status, reply, {}, nullptr, 1, 0),
        int(CURLE_UNSUPPORTED_PROTOCOL));
    QCOMPARE(reply, QByteArray());
}

void TestNet::downloads()
{
    LoopbackServer server;
    // 300000 bytes of a repeating arithmetic pattern, larger than a single read, so ordering and
    // completeness are both checked.
    QByteArray payload(300000, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7);
    // An aggregate reply with status 200, the payload, no delay value, the Answer mode and a
    // binary content type.
    server.script("/file.bin", { 200, payload, 0, ScriptedReply::Mode::Answer, "application/octet-stream" });
    QTemporaryDir dir;
    // A non-ASCII file name, which reaches downloadToFile as UTF-8 bytes.
    const QString target = dir.filePath("下载.bin");

    HttpClient client;
    QCOMPARE(client.downloadToFile(server.url("/file.bin"), target.toUtf8()), int(CURLE_OK));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), payload);
    file.close();
    // The download sends this fixed User-Agent line.
    QCOMPARE(server.requestsTo("/file.bin")[0].header("User-Agent"),
        QByteArray("Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko"));

    // An error page is a failed download: the earlier file stays, and nothing half-written.
    QCOMPARE(client.downloadToFile(server.url("/missing"), target.toUtf8()), int(CURLE_HTTP_RETURNED_ERROR));
    QCOMPARE(QFileInfo(target).size(), qint64(payload.size()));
    QVERIFY(!QFile::exists(target + ".part"));
    QVERIFY(QFile::remove(target));
    // The count is recorded before the bad target so that the next check can show nothing was
    // sent. A target directory that does not exist fails before any request reaches the server.
    const int before = server.requests().size();
    QVERIFY(client.downloadToFile(server.url("/file.bin"), dir.filePath("no/such/folder/x").toUtf8())
        != CURLE_OK);
    QCOMPARE(server.requests().size(), before);

    // The download client trusts no test CA, so the TLS server's certificate fails verification.
    // The target was removed above, and it must not reappear.
    LoopbackServer tls(LoopbackServer::Tls::On);
    tls.script("/file.bin", ScriptedReply::json(payload));
    QCOMPARE(
        client.downloadToFile(tls.url("/file.bin"), target.toUtf8()), int(CURLE_PEER_FAILED_VERIFICATION));
    QVERIFY(!QFile::exists(target));

    // The avatar download writes what came, and nothing on an error.
    const QString image = dir.filePath("tou.png");
    // The avatar download writes the whole 300000-byte payload to the image path.
    MyDefine::downloadImage(QString::fromUtf8(server.url("/file.bin")), image);
    QFile written(image);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), payload);
    const QString missing = dir.filePath("missing.png");
    MyDefine::downloadImage(QString::fromUtf8(server.url("/missing")), missing);
    QVERIFY(!QFile::exists(missing));
    // Only web addresses are fetched.
    MyDefine::downloadImage(QStringLiteral("file:///etc/hostname"), missing);
    QVERIFY(!QFile::exists(missing));
}

// Garbage, wrong shapes and huge replies give the empty result, never a crash.
void TestNet::badRepliesGiveEmptyResults_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("outcome");

    // "Rejected" means the server refused the request. "Failed" covers everything that gives no
    // usable answer.
    const int rejected = int(net::ReplyOutcome::Rejected);
    const int failed = int(net::ReplyOutcome::Failed);
    QTest::newRow("empty") << QByteArray() << failed;
    QTest::newRow("garbage") << QByteArray("\x01\xff\xfe<html>oops") << failed;
    QTest::newRow("truncated") << QByteArray(R"({"code":200,"data":{"qr_code_url":"ht)") << failed;
    QTest::newRow("array") << QByteArray(R"([{"code":200}])") << failed;
    // Nothing in these says that the request was refused.
    QTest::newRow("code missing") << QByteArray(R"({"data":{"token":"t"}})") << failed;
    QTest::newRow("code as text") << QByteArray(R"({"code":"200","data":{"token":"t"}})") << failed;
    QTest::newRow("code not whole") << QByteArray(R"({"code":200.5,"data":{"token":"t"}})") << failed;
    QTest::newRow("refused") << QByteArray(R"({"code":401,"data":{"token":"t"}})") << rejected;
    // An accepted code with data that is not an object still counts as Accepted, but the data
    // comes back empty.
    QTest::newRow("data an array") << QByteArray(R"({"code":200,"data":[1,2]})")
                                   << int(net::ReplyOutcome::Accepted);
    QTest::newRow("data a string") << QByteArray(R"({"code":200,"data":"x"})")
                                   << int(net::ReplyOutcome::Accepted);
    // Made in the test: "+" asks for 50 MB of the character after it.
    QTest::newRow("50 MB") << QByteArray(R"({"code":200,"data":"+a)") << failed;
    QTest::newRow("50 MB garbage") << QByteArray("+{") << failed;
}

void TestNet::badRepliesGiveEmptyResults()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, outcome);
    // Expands the marker. For example, {"code":200,"data":"+a becomes {"code":200,"data":"
    // followed by 52428800 'a' bytes and no closing quote, which is not valid JSON.
    const int plus = reply.indexOf('+');
    if (plus >= 0)
        reply = reply.left(plus) + QByteArray(50 * 1024 * 1024, reply.at(plus + 1));

    LoopbackServer server;
    server.script("/index.php/api/Login/loginCheck", ScriptedReply::json(reply));
    server.script("/index.php/api/Index/getPromoteSoftwareList", ScriptedReply::json(reply));
    // Points the promotion base at this server, so the list request below reads the same reply.
    ServerBases bases(server.baseUrl());
    // A token stored beforehand must survive every reply that is not accepted, because only an
    // accepted log-in check stores a new token.
    setLoginToken("before");
    q_http client(server.baseUrl());
    const net::AccountReply result = client.loginCheckReply("s");
    QCOMPARE(int(result.outcome), outcome);
    // The data is empty in every row, including the accepted ones, whose data is an array or a
    // string.
    QVERIFY(result.data.isEmpty());
    if (outcome != int(net::ReplyOutcome::Accepted))
        QCOMPARE(loginToken(), QByteArray("before"));
    // The list takes any object whole; anything else gives the empty one.
    if (!QJsonDocument::fromJson(reply).isObject() && reply.size() < 1000)
        QVERIFY(MyDefine::fetchPromoteSoftwareList().isEmpty());
}

// A refused token and an unreachable server differ to the caller; the plain face returns an
// empty object for both.
void TestNet::outcomeTellsRefusalFromFailure()
{
    LoopbackServer server;
    const QByteArray path = "/index.php/api/User/user_info";
    q_http client(server.baseUrl());
    // A refusal code inside an HTTP 200 is reported as Rejected.
    server.script(path, ScriptedReply::json(R"({"code":401,"msg":"token expired"})"));
    QCOMPARE(client.userInfoReply().outcome, net::ReplyOutcome::Rejected);
    // A connection closed without an answer, and a 502 page that is not JSON, both count as Failed
    // rather than as a refusal.
    server.script(path, ScriptedReply::closing());
    QCOMPARE(client.userInfoReply().outcome, net::ReplyOutcome::Failed);
    server.script(path, ScriptedReply::json("<html>Bad Gateway</html>", 502));
    QCOMPARE(client.userInfoReply().outcome, net::ReplyOutcome::Failed);
    server.script(path, ScriptedReply::json(R"({"code":200,"data":{"id":42,"username":"张三"}})"));
    const net::AccountReply ok = client.userInfoReply();
    QCOMPARE(ok.outcome, net::ReplyOutcome::Accepted);
    QCOMPARE(ok.data.value("username").toString(), QStringLiteral("张三"));

    // A successful log-in check stores the token before it returns.
    server.script(
        "/index.php/api/Login/loginCheck", ScriptedReply::json(R"({"code":200,"data":{"token":"tk"}})"));
    QCOMPARE(client.loginCheck("s").value("token").toString(), QStringLiteral("tk"));
    QCOMPARE(loginToken(), QByteArray("tk"));
}

void TestNet::missingValuesSendNothing()
{
    LoopbackServer server;
    ServerBases bases(server.baseUrl());
    // Each case removes one product value and sends one report. In every case the report must not
    // go out at all.
    struct Case
    {
        const char *missing;
        std::function<void()> send;
    };
    const Case cases[] = {
        { "token", [] { MyDefine::postBeginReport(); } },
        { "deviceCode", [] { MyDefine::postBeginReport(); } },
        { "DisplayVersion", [] { QVERIFY(MyDefine::postRenewCheck().isEmpty()); } },
        { "channelID", [] { MyDefine::postScanningRecord(1, QDateTime::currentDateTime(), 0, 1); } },
        { "deviceCode", [] { MyDefine::postScanningRecord(1, QDateTime::currentDateTime(), 3, 1); } },
        { "deviceCode", [] { MyDefine::postBootRecord(); } },
    };
    // The source is restored after each case. The log is never cleared, so a request from any case
    // also fails every later case.
    for (const Case &c : cases) {
        auto source = installation();
        source->product.remove(c.missing);
        auto old = net::setProductSource(std::move(source));
        c.send();
        net::setProductSource(std::move(old));
        QVERIFY2(server.requests().isEmpty(), c.missing);
    }
}

// A full log-in sequence, with every failure path that writes a diagnostic line, never writes
// a token.
void TestNet::diagnosticsHoldNoToken()
{
    const QByteArray sessionToken = "tok-SESSION-9f8e7d";
    LoopbackServer server;
    q_http client(server.baseUrl());
    // Capture starts here, so only the log-in sequence below is searched. Anything logged while
    // the client was being built is not included.
    CapturedMessages messages;

    server.script(
        "/index.php/api/Login/wxCode", ScriptedReply::json(R"({"code":200,"data":{"scene_value":"sv"}})"));
    QCOMPARE(client.requestWxCode().value("scene_value").toString(), QStringLiteral("sv"));
    // The first log-in check is refused with the install token echoed back in its data. The second
    // is accepted, carries the session token and stores it.
    server.scriptSequence("/index.php/api/Login/loginCheck",
        { ScriptedReply::json(R"({"code":400,"data":{"xfToken":"install-secret-token"}})"),
            ScriptedReply::json(R"({"code":200,"data":{"token":")" + sessionToken + "\"}}") });
    QVERIFY(client.loginCheck("sv").isEmpty());
    QCOMPARE(client.loginCheck("sv").value("token").toString().toUtf8(), sessionToken);
    const QByteArray profile = "/index.php/api/User/user_info";
    // A 401 refusal that echoes the stored token in JSON, and then a 403 plain-text page that
    // contains it, so both the JSON and the raw body paths must redact it.
    server.script(profile, ScriptedReply::json(R"({"code":401,"data":{"Token":")" + sessionToken + "\"}}"));
    QVERIFY(client.userInfo().isEmpty());
    server.script(profile, ScriptedReply::json("denied for Token:" + sessionToken, 403));
    QVERIFY(client.userInfo().isEmpty());

    const QString text = messages.text();
    // The diagnostics must name the failing paths and show request fields such as wechat_flag, so
    // bodies are logged, but without either token.
    QVERIFY2(text.contains("/index.php/api/Login/loginCheck"), qPrintable(text));
    QVERIFY2(text.contains("/index.php/api/User/user_info"), qPrintable(text));
    QVERIFY2(text.contains("wechat_flag"), qPrintable(text));
    QVERIFY2(!text.contains(QString::fromUtf8(sessionToken)), qPrintable(text));
    QVERIFY2(!text.contains("install-secret-token"), qPrintable(text));
    // Five profile requests: one for the refusal code in a 200, which is not retried, and four for
    // the 403, which is retried three times.
    QCOMPARE(server.requestsTo(profile).size(), 5);
    QCOMPARE(server.requestsTo(profile).last().header("Token"), sessionToken);
}

// While the account worker hangs on a server that never answers and a report waits out its
// time-out, the GUI thread's timer keeps ticking.
void TestNet::guiThreadKeepsTurningWhileRequestsHang()
{
    LoopbackServer server;
    // The profile, log-in check and renew paths all hang, so that the account worker and the
    // report path both block at the same time.
    server.script("/index.php/api/User/user_info", ScriptedReply::hanging());
    server.script("/index.php/api/Login/loginCheck", ScriptedReply::hanging());
    server.script("/index.php/api/index/renew", ScriptedReply::hanging());
    ServerBases bases(server.baseUrl());
    q_http client(server.baseUrl());
    QElapsedTimer clock;
    qint64 longestGap = 0;
    {
        // The block ends with the destruction of AsyncRequests, and the clock is restarted just
        // before that end so that the destruction is what it measures.
        net::AsyncRequests requests(&client);
        QSignalSpy renew(&requests, &net::AsyncRequests::renewCheckFinished);
        QTimer ticker;
        qint64 last = 0;
        clock.start();
        // Records the longest gap between ticks of a 5 ms timer on this thread. Any blocking call
        // on the GUI thread would show up as a long gap.
        connect(&ticker, &QTimer::timeout, [&] {
            longestGap = qMax(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        ticker.start(5);
        requests.userInfo();
        requests.loginCheck("scene");
        requests.postRenewCheck();
        // Waits until two of the hanging requests have reached the server, so that the worker
        // really is blocked.
        QVERIFY(server.waitForRequests(2, 5000));
        // The renew report finishes with an empty result once its time-out has passed. The extra 4
        // s allows for scheduling delays.
        QTRY_COMPARE_WITH_TIMEOUT(renew.size(), 1, (MyDefine::kPlainRequestTimeoutSeconds + 4) * 1000);
        QCOMPARE(renew[0][0].toString(), QString());
        // Keeps the ticker running a little longer, while the account requests still hang.
        QTest::qWait(300);
        ticker.stop();
        clock.restart();
    }
    qInfo("left in %lld ms; longest pause of the GUI thread %lld ms", static_cast<long long>(clock.elapsed()),
        static_cast<long long>(longestGap));
    // Leaving ends the hanging transfers: libcurl sees the abort within about a second (it looks
    // once a second while nothing comes). A transfer that missed it would keep its queue for the
    // whole 3 s the queue waits before it leaves the thread to end alone; that wait caps what the
    // fault costs, so the bound sits just below it.
    QVERIFY2(clock.elapsed() < 2900, qPrintable(QString::number(clock.elapsed())));
    // A GUI thread that waited on the network would stall for a whole hanging request (6 s);
    // the bound stays far from that and far above a loaded machine's scheduling pauses.
    QVERIFY2(longestGap < 2000, qPrintable(QString::number(longestGap)));
}

void TestNet::asyncResultsComeInCallOrder()
{
    LoopbackServer server;
    // The wxCode reply is delayed by 200 ms. If the account requests ran side by side, the log-in
    // check would finish first and the order check would fail.
    server.script("/index.php/api/Login/wxCode",
        ScriptedReply::delayed(
            200, R"({"code":200,"data":{"qr_code_url":"https://q/1","scene_value":"s1"}})"));
    server.script(
        "/index.php/api/Login/loginCheck", ScriptedReply::json(R"({"code":200,"data":{"token":"t1"}})"));
    server.script("/index.php/api/User/user_info", ScriptedReply::json(R"({"code":401})"));
    server.script("/index.php/api/Index/getPromoteSoftwareList",
        ScriptedReply::json(R"({"code":200,"data":[{"file_name":"a"}]})"));
    server.script("/index.php/api/index/renew", ScriptedReply::json(R"({"msg":"更新完成！"})"));
    ServerBases bases(server.baseUrl());
    q_http client(server.baseUrl());
    net::AsyncRequests requests(&client);

    QStringList order;
    connect(&requests, &net::AsyncRequests::wxCodeFinished, this, [&](const net::AccountReply &r) {
        // Result handlers are expected to run on the test object's thread, not on a worker thread.
        QCOMPARE(QThread::currentThread(), thread());
        order << "wx:" + r.data.value("scene_value").toString();
    });
    connect(&requests, &net::AsyncRequests::loginCheckFinished, this,
        [&](const QString &scene, const net::AccountReply &r) {
            order << scene + ":" + r.data.value("token").toString();
        });
    connect(&requests, &net::AsyncRequests::userInfoFinished, this,
        [&](const net::AccountReply &r) { order << "user:" + QString::number(int(r.outcome)); });
    QSignalSpy list(&requests, &net::AsyncRequests::promoteSoftwareListFetched);
    QSignalSpy renew(&requests, &net::AsyncRequests::renewCheckFinished);
    QSignalSpy reports(&requests, &net::AsyncRequests::reportSent);

    requests.requestWxCode();
    requests.loginCheck("s1");
    requests.userInfo();
    requests.fetchPromoteSoftwareList();
    requests.postBootRecord();
    requests.postRenewCheck();
    // QTRY_COMPARE keeps the event loop running until the three account results have arrived, or
    // until its default time-out.
    QTRY_COMPARE(order.size(), 3);
    QCOMPARE(order,
        (QStringList { "wx:s1", "s1:t1", "user:" + QString::number(int(net::ReplyOutcome::Rejected)) }));
    QTRY_COMPARE(renew.size(), 1);
    QCOMPARE(list.size(), 1);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(list[0][0].toJsonObject().value("data").toArray().size(), 1);
    QVERIFY(renew[0][0].toString().contains("更新完成！"));

    // The account requests reached the server in the order they were called, one after another.
    QList<QByteArray> accountPaths;
    for (const LoggedRequest &r : server.requests())
        if (r.path.startsWith("/index.php/api/Login") || r.path.startsWith("/index.php/api/User"))
            accountPaths << r.path;
    QCOMPARE(accountPaths,
        (QList<QByteArray> { "/index.php/api/Login/wxCode", "/index.php/api/Login/loginCheck",
            "/index.php/api/User/user_info" }));
}

void TestNet::jsonHelpers()
{
    CapturedMessages messages;
    // A JSON array and an unfinished object both give an empty object, and each writes its own
    // diagnostic line, which is checked for each case.
    QVERIFY(MyDefine::parseJsonObject("[1,2]").isEmpty());
    QVERIFY(messages.text().contains(QStringLiteral("解析的结果不是一个QJsonObject")));
    QVERIFY(MyDefine::parseJsonObject("{").isEmpty());
    QVERIFY(messages.text().contains(QStringLiteral("JSON解析错误:")));
    QCOMPARE(MyDefine::parseJsonObject(R"({"a":"甲"})").value("a").toString(), QStringLiteral("甲"));
    QVERIFY(MyDefine::jsonObjectFromText("[1]").isEmpty());
    QCOMPARE(MyDefine::jsonObjectFromText(R"({"b":2})").value("b").toInt(), 2);

    QTemporaryDir dir;
    const QString path = dir.filePath("setting");
    const QString text = QStringLiteral("{\n    \"名\": \"值\"\n}\n");
    QVERIFY(MyDefine::writeUtf8TextFile(text, path));
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The file is written as UTF-8 without a byte-order mark.
    QVERIFY(!raw.readAll().startsWith("\xEF\xBB\xBF"));
    QCOMPARE(MyDefine::readUtf8TextFile(path), text);
    // A file that is missing reads as an empty string, and a write into a directory that does not
    // exist returns false.
    QCOMPARE(MyDefine::readUtf8TextFile(dir.filePath("none")), QString());
    QVERIFY(!MyDefine::writeUtf8TextFile(text, dir.filePath("no/such/dir/f")));

    // Values under Token and xfToken are masked at any depth, including inside arrays. Any value
    // equal to a listed extra secret, here "zz", is masked as well.
    QCOMPARE(net::redactSecrets(R"({"a":{"Token":"x","list":[{"xfToken":"y"}]},"b":"zz"})", { "zz" }),
        QByteArray(R"({"a":{"Token":"***","list":[{"xfToken":"***"}]},"b":"***"})"));
}

void TestNet::serverBasesFromEnvironment()
{
    for (net::Server built : { net::Server::Account, net::Server::Promotion, net::Server::Statistics,
             net::Server::Website, net::Server::Service }) {
        // Every built-in base uses https and has no trailing slash, so callers can append a path
        // that starts with "/".
        const QByteArray base = net::serverBase(built);
        QVERIFY2(base.startsWith("https://") && !base.endsWith('/'), base.constData());
    }
    // An environment value overrides the built-in base, and its trailing slash is dropped.
    qputenv("PLENVO_SERVICE_URL", "http://127.0.0.1:9/");
    QCOMPARE(net::serverBase(net::Server::Service), QByteArray("http://127.0.0.1:9"));
    qunsetenv("PLENVO_SERVICE_URL");
}

// The default source reads what the installer wrote into the registry store.
void TestNet::installationValuesFromTheRegistry()
{
    {
        // Written into the scratch registry root set in initTestCase. sync must succeed before the
        // default source reads the values back.
        platform::RegistrySettings product(platform::kProductKeyPath);
        product.setValue("deviceCode", QStringLiteral("REG-7"));
        product.setValue("channelID", QStringLiteral("c1"));
        platform::RegistrySettings uninstall(platform::kUninstallEntryPath);
        uninstall.setValue("DisplayVersion", QStringLiteral("9.9"));
        QVERIFY(product.sync() && uninstall.sync());
    }
    // A null source selects the default, registry-backed one. The fixed source that comes back is
    // kept so it can be restored.
    auto fixed = net::setProductSource(nullptr);
    net::ProductSource &source = net::productSource();
    QCOMPARE(source.productValue("deviceCode"), QStringLiteral("REG-7"));
    // A value the installer did not write reads as an empty string.
    QCOMPARE(source.productValue("token"), QString());
    QCOMPARE(source.uninstallValue("DisplayVersion"), QStringLiteral("9.9"));
    QVERIFY(source.deviceCode().endsWith("KWZT"));

    LoopbackServer server;
    ServerBases bases(server.baseUrl());
    MyDefine::postBootRecord();
    // Restored before the QCOMPARE checks, because a failed QCOMPARE returns at once and would
    // otherwise leave the registry source in place for later tests.
    net::setProductSource(std::move(fixed));
    QCOMPARE(server.requests().size(), 1);
    // The boot record takes deviceAppVersion 9.9 from the uninstall entry and deviceCode REG-7
    // from the product key, both read from the registry.
    QCOMPARE(server.requests()[0].body,
        QByteArray("{\n    \"deviceAppVersion\": \"9.9\",\n    \"deviceCode\": \"REG-7\",\n    \"sid\": 7,\n"
                   "    \"xfToken\": 0\n}\n"));
}

// Bodies are gathered within their bound whatever their coding, piece by piece.
void TestNet::boundedBodies_data()
{
    QTest::addColumn<QByteArray>("coding");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("end"); // ok, over or broken

    const QByteArray text = QByteArray("{\"code\":200,\"data\":\"") + QByteArray(5000, 'q') + "\"}";
    // qCompress puts a 4-byte length in front of a zlib stream. Dropping those bytes leaves what a
    // deflate reply carries.
    const QByteArray zlib = qCompress(text).mid(4); // Qt puts the length in front
    QTest::newRow("plain") << QByteArray() << text << qint64(1 << 20) << text << "ok";
    // A limit exactly equal to the size is accepted; one byte less, in the next row, overflows.
    QTest::newRow("plain at the bound") << QByteArray("identity") << text << qint64(text.size()) << text << "ok";
    QTest::newRow("plain over") << QByteArray() << text << qint64(text.size() - 1) << QByteArray() << "over";
    QTest::newRow("gzip") << QByteArray("gzip") << testsupport::gzip(text) << qint64(1 << 20) << text << "ok";
    // Two gzip members back to back must both be decoded, and x-gzip is treated like gzip.
    QTest::newRow("gzip, two members") << QByteArray("x-gzip")
                                       << testsupport::gzip(text) + testsupport::gzip("tail") << qint64(1 << 20)
                                       << text + "tail" << "ok";
    QTest::newRow("deflate") << QByteArray("deflate") << zlib << qint64(1 << 20) << text << "ok";
    // Removing the 2-byte zlib header and the 4-byte checksum leaves raw deflate data. This row,
    // given as "Deflate" with a capital letter, is still expected to decode.
    QTest::newRow("raw deflate") << QByteArray("Deflate") << zlib.mid(2).chopped(4) << qint64(1 << 20) << text
                                 << "ok";
    // The bound applies to the decoded size, so a compressed body smaller than the limit can still
    // overflow.
    QTest::newRow("gzip over when decoded") << QByteArray("gzip") << testsupport::gzip(text)
                                            << qint64(text.size() - 1) << QByteArray() << "over";
    // 256 MiB of zeros that compresses to a few hundred KB. Decoding must stop at the 1 MiB bound
    // rather than inflate the whole thing.
    QTest::newRow("gzip bomb") << QByteArray("gzip") << testsupport::gzipOfZeros(qint64(256) << 20)
                               << qint64(1 << 20) << QByteArray() << "over";
    QTest::newRow("not gzip at all") << QByteArray("gzip") << QByteArray("<html>gateway error</html>")
                                  << qint64(1 << 20) << QByteArray() << "broken";
    QTest::newRow("unknown method") << QByteArray("gzip") << QByteArray::fromHex("1f8b09000000000000037878")
                                    << qint64(1 << 20) << QByteArray() << "broken";
    // A coding the body does not know is reported as broken, not passed through undecoded.
    QTest::newRow("unknown coding") << QByteArray("br") << text << qint64(1 << 20) << QByteArray() << "broken";
}

void TestNet::boundedBodies()
{
    QFETCH(QByteArray, coding);
    QFETCH(QByteArray, wire);
    QFETCH(qint64, limit);
    QFETCH(QByteArray, expected);
    QFETCH(QString, end);

    net::BoundedBody body(limit, net::BoundedBody::codingOf(coding));
    bool taken = true;
    // Feeds the body seven bytes at a time, so that headers, blocks and member boundaries fall
    // across pieces. It stops as soon as append refuses a piece.
    for (int at = 0; at < wire.size() && taken; at += 7)
        taken = body.append(wire.mid(at, 7));
    QCOMPARE(body.overflowed(), end == "over");
    QCOMPARE(body.broken(), end == "broken");
    // In every row, including overflow and broken rows, the data held never exceeds the limit.
    QVERIFY(body.data().size() <= limit);
    if (end == "ok")
        QCOMPARE(body.data(), expected);
}

// A reply with no end, a large one and a gzip bomb: the call ends within its time-out as a
// failure, is not tried again, and the process's peak memory stays a few MB above its size.
void TestNet::repliesAreBounded_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<int>("kind");
    // Three reply kinds for each of the two transports give six rows. The kind is an index into
    // the replies array in repliesAreBounded.
    for (const char *transport : { "libcurl", "json post" }) {
        QTest::addRow("%s endless", transport) << QString(transport) << 0;
        QTest::addRow("%s 256 MB", transport) << QString(transport) << 1;
        QTest::addRow("%s gzip bomb", transport) << QString(transport) << 2;
    }
}

void TestNet::repliesAreBounded()
{
    QFETCH(QString, transport);
    QFETCH(int, kind);
    // 4 GiB of zeros in about 4 MB.
    static const QByteArray bomb = testsupport::gzipOfZeros(qint64(4) << 30);
    LoopbackServer server;
    const QByteArray path = "/index.php/api/index/renew";
    const ScriptedReply replies[]
        = { ScriptedReply::endless(), ScriptedReply::large(qint64(256) << 20), ScriptedReply::gzipped(bomb) };
    server.script(path, replies[kind]);
    // The peak is measured only when the sanitizer is absent and the kernel lets the peak be
    // reset.
    const bool measured = !kAddressSanitizer && resetPeakMemory();
    const qint64 before = statusKb("VmHWM:");

    QElapsedTimer clock;
    clock.start();
    QByteArray reply;
    int timeoutMs = 0;
    // The libcurl path uses the account client's own time-out and retry count, so the test covers
    // the settings the account requests use.
    if (transport == "libcurl") {
        HttpClient client;
        int status = 0;
        const int result = client.postWithCaFile(
            server.url(path), "{}", status, reply, {}, nullptr, q_http::timeoutSeconds, q_http::retries);
        timeoutMs = q_http::timeoutSeconds * 1000;
        // libcurl asks for no coding, so the bomb comes as the 4 MB it is on the wire.
        if (kind != 2) {
            QCOMPARE(result, int(CURLE_FILESIZE_EXCEEDED));
            QVERIFY(reply.isEmpty());
        } else {
            // The compressed bytes are not valid JSON, so the bomb cannot be read as an answer.
            QVERIFY(QJsonDocument::fromJson(reply).isNull());
        }
    } else {
        reply = MyDefine::postJson(QString::fromUtf8(server.url(path)), "{}");
        timeoutMs = MyDefine::kPlainRequestTimeoutSeconds * 1000;
        // Over the bound (decoded, for the bomb): nothing comes back.
        QVERIFY2(reply.isEmpty(), qPrintable(QString::number(reply.size())));
    }
    const qint64 elapsed = clock.elapsed();
    const qint64 peak = statusKb("VmHWM:");
    // Whatever came back fits within the text-reply bound.
    QVERIFY(reply.size() <= net::kMaxTextReplyBytes);
    // One request: a reply that overflows its bound is a failure that is not retried, even with
    // the account client's retries passed in.
    QCOMPARE(server.requestsTo(path).size(), 1);
    // Within its time-out: a second attempt costs at least twice that.
    QVERIFY2(elapsed < 2 * timeoutMs, qPrintable(QString::number(elapsed)));
    qInfo("%s: peak memory %lld kB above the start (%lld kB), %lld ms", QTest::currentDataTag(),
        peak - before, before, elapsed);
    // The reply holds at most its 4 MB; the rest is libcurl's small buffers and this process's
    // own server.
    const qint64 boundKb = 16 * 1024;
    if (measured)
        QVERIFY2(peak - before < boundKb, qPrintable(QString::number(peak - before)));
}

// Downloads stop at their bound and leave no file: logos at a few MB, installers at the size
// the list announced plus a margin.
void TestNet::downloadsAreBounded()
{
    // Announced sizes that are zero, negative, NaN or too large all fall back to the fixed
    // maximum.
    QCOMPARE(net::downloadBound(0), net::kMaxDownloadBytes);
    QCOMPARE(net::downloadBound(-3), net::kMaxDownloadBytes);
    QCOMPARE(net::downloadBound(qQNaN()), net::kMaxDownloadBytes);
    QCOMPARE(net::downloadBound(1e9), net::kMaxDownloadBytes);
    // The argument is in MB. 10 gives 10 * 1.1 * 1048576 + 1048576 = 12582912 bytes, a tenth more
    // than announced plus 1 MiB.
    QCOMPARE(net::downloadBound(10), qint64(10 * 1.1 * 1024 * 1024 + 1024 * 1024));

    LoopbackServer server;
    server.script("/endless.bin", ScriptedReply::endless("application/octet-stream"));
    server.script("/large.bin", ScriptedReply::large(qint64(64) << 20, "application/octet-stream"));
    server.script("/fits.bin", ScriptedReply::large(qint64(3) << 20, "application/octet-stream"));
    QTemporaryDir dir;
    const QString target = dir.filePath("logo.png");
    HttpClient client;
    // The image limit stops both the endless and the 64 MiB reply, and leaves no file behind. The
    // 3 MiB reply fits within it.
    client.setFileLimit(net::kMaxImageBytes);
    QCOMPARE(client.downloadToFile(server.url("/endless.bin"), target.toUtf8()), int(CURLE_FILESIZE_EXCEEDED));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(client.downloadToFile(server.url("/large.bin"), target.toUtf8()), int(CURLE_FILESIZE_EXCEEDED));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(client.downloadToFile(server.url("/fits.bin"), target.toUtf8()), int(CURLE_OK));
    QCOMPARE(QFileInfo(target).size(), qint64(3) << 20);
    // Announced as 1 MB: 3 MB is too much; the earlier file stays.
    client.setFileLimit(net::downloadBound(1));
    QCOMPARE(client.downloadToFile(server.url("/fits.bin"), target.toUtf8()), int(CURLE_FILESIZE_EXCEEDED));
    QCOMPARE(QFileInfo(target).size(), qint64(3) << 20);
    QVERIFY(!QFile::exists(target + ".part"));

    // The avatar: nothing is written.
    const QString avatar = dir.filePath("tou.png");
    // The avatar download applies a bound of its own: the 64 MiB reply writes nothing.
    MyDefine::downloadImage(QString::fromUtf8(server.url("/large.bin")), avatar);
    QVERIFY(!QFile::exists(avatar));
}

// What the account server's answers say about the token: only a refusal is a refusal.
void TestNet::accountOutcomes_data()
{
    // The requests column counts what reached the server. HTTP error statuses and resets cost four
    // requests (one plus three retries), while answers carried in a 200, cut replies and endless
    // replies cost one.
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("requests");

    const int rejected = int(net::ReplyOutcome::Rejected);
    const int failed = int(net::ReplyOutcome::Failed);
    QTest::newRow("401 JSON refusal") << ScriptedReply::json(R"({"code":401,"msg":"token invalid"})", 401)
                                      << rejected << 4;
    QTest::newRow("refusal code in a 200") << ScriptedReply::json(R"({"code":401})") << rejected << 1;
    QTest::newRow("500") << ScriptedReply::json(R"({"code":500})", 500) << failed << 4;
    ScriptedReply html = ScriptedReply::json("<html><body>502 Bad Gateway</body></html>", 502);
    // An HTML error page marked as text/html. A 502 status is still Failed, not Rejected.
    html.contentType = "text/html";
    QTest::newRow("502 HTML") << html << failed << 4;
    QTest::newRow("503 JSON") << ScriptedReply::json(R"({"code":503,"msg":"维护中"})", 503) << failed << 4;
    QTest::newRow("503 code in a 200") << ScriptedReply::json(R"({"code":503,"msg":"维护中"})") << failed << 1;
    QTest::newRow("429 code in a 200") << ScriptedReply::json(R"({"code":429})") << failed << 1;
    // The same HTML page served with status 200 is still no refusal.
    html.status = 200;
    QTest::newRow("HTML page in a 200") << html << failed << 1;
    QTest::newRow("reset") << ScriptedReply::closing() << failed << 4;
    QTest::newRow("cut short") << ScriptedReply::truncated(R"({"code":401,"msg":"token invalid"})") << failed
                               << 1;
    QTest::newRow("endless") << ScriptedReply::endless() << failed << 1;
    QTest::newRow("accepted") << ScriptedReply::json(R"({"code":200,"data":{"id":7}})")
                              << int(net::ReplyOutcome::Accepted) << 1;
}

void TestNet::accountOutcomes()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(int, outcome);
    QFETCH(int, requests);
    LoopbackServer server;
    const QByteArray path = "/index.php/api/User/user_info";
    server.script(path, reply);
    q_http client(server.baseUrl());
    const net::AccountReply result = client.userInfoReply();
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(server.requestsTo(path).size(), requests);
    // The HTTP status is compared only for plain answers. Endless, cut and reset replies give no
    // fixed status to compare.
    if (reply.mode == ScriptedReply::Mode::Answer && reply.generatedBytes == 0)
        QCOMPARE(result.httpStatus, reply.status);
}

// The verbose trace shows the request and reply headers and data, with no token or device code.
void TestNet::verboseTraceIsRedacted()
{
    const QByteArray token = "tok-TRACE-5c4b3a";
    // The stored token and the explicit Token header both hold the same value, so no path to the
    // log can leak it unmasked.
    setLoginToken(token);
    LoopbackServer server;
    server.script("/trace", ScriptedReply::json("{\"code\":200,\"data\":{\"token\":\"" + token
        + "\",\"user\":\"u\"},\"deviceCode\":\"REG-DEVICE\"}"));
    CapturedMessages messages;
    HttpClient client;
    QVERIFY(!client.verbose());
    client.setVerbose(true);
    int status = 0;
    QByteArray reply;
    // The request body holds the device code, so the trace must mask it in the data as well as in
    // the header.
    const QByteArray body = net::jsonBody({ { "deviceCode", QString::fromLatin1(deviceCode) }, { "sid", 7 } });
    QCOMPARE(client.postWithCaFile(server.url("/trace"), body, status, reply,
                 { "Content-Type:application/json", "Token:" + token, QByteArray("deviceCode:") + deviceCode },
                 nullptr, 6, 0),
        int(CURLE_OK));
    // Redaction touches only the trace: the caller still gets the reply with its token intact.
    QVERIFY(reply.contains(token)); // the reply itself is whole
    const QString text = messages.text();
    QVERIFY2(text.contains("> POST /trace"), qPrintable(text));
    QVERIFY2(text.contains("Token: ***"), qPrintable(text));
    QVERIFY2(text.contains("< HTTP/1.1 200"), qPrintable(text));
    QVERIFY2(text.contains("< data"), qPrintable(text));
    QVERIFY2(text.contains("\"user\":\"u\""), qPrintable(text));
    // Neither the token, the source's device code nor the product's device code from the reply
    // body may appear anywhere in the trace.
    for (const QByteArray &secret : { token, QByteArray(deviceCode), QByteArray("REG-DEVICE") })
        QVERIFY2(!text.contains(QString::fromLatin1(secret)), qPrintable(text));

    // Off again: not a line.
    const int lines = messages.text().size();
    client.setVerbose(false);
    reply.clear();
    client.get(server.url("/trace"), status, reply, {}, nullptr, 6, 0);
    QCOMPARE(messages.text().size(), lines);

    // The one helper also takes header blocks and pieces of JSON.
    QCOMPARE(net::redactForLog(QByteArray("GET / HTTP/1.1\r\nToken: ") + token + "\r\nHost: h\r\n"),
        QByteArray("GET / HTTP/1.1\r\nToken: ***\r\nHost: h\r\n"));
    // A cut piece of JSON is still masked. The escaped quote does not end the xfToken value, which
    // is masked up to the end and given a closing quote. The scene_value string is masked while
    // the number n is kept.
    QCOMPARE(net::redactForLog(QByteArray(R"(x {"scene_value":"sv-1","n":1,"xfToken":"a\"b)")),
        QByteArray(R"(x {"scene_value":"***","n":1,"xfToken":"***")"));
    // Clears the stored token again, so no later test sends it.
    setLoginToken({});
}

// A QCoreApplication without a GUI still runs the event loop that the signals, timers and QTRY
// macros need.
QTEST_GUILESS_MAIN(TestNet)
#include "test_net.moc"
