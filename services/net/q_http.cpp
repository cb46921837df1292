/*
 * Implements the account-server client. Each request joins the base with a fixed path, sends it
 * through a fresh HttpClient with a snapshot of the shared header list, and classifies the answer
 * with interpretAccountReply. The log-in token lives in a mutex-guarded global: loginCheckReply
 * stores it when accepted, and userInfoReply copies it into the header list, so a profile request
 * carries a token only after an accepted log-in check. Answers that are not accepted are logged
 * only after redaction.
 */
#include "q_http.h"

#include "net_log.h"
#include "product_source.h"
#include "redaction.h"
#include "server_bases.h"

#include <QJsonObject>

namespace {

// Guards tokenValue, which is read and written from any thread.
QMutex tokenMutex;
QByteArray tokenValue;

const QByteArray wxCodePath = "/index.php/api/Login/wxCode";
const QByteArray loginCheckPath = "/index.php/api/Login/loginCheck";
const QByteArray userInfoPath = "/index.php/api/User/user_info";

} // namespace

QByteArray loginToken()
{
    QMutexLocker lock(&tokenMutex);
    return tokenValue;
}

void setLoginToken(const QByteArray &token)
{
    QMutexLocker lock(&tokenMutex);
    tokenValue = token;
}

q_http &q_http::instance()
{
    // Built once, on the first call, with the account base read at that moment; a later change to
    // the environment variable does not reach this client.
    static q_http client(net::serverBase(net::Server::Account));
    return client;
}

q_http::q_http(const QByteArray &base, QObject *parent)
    : QObject(parent)
    , m_base(base)
{
    // The push order fixes the indexes: 0 is the content type, 1 the version, 2 the channel and 3
    // the device code. userInfoReply overwrites index 2 with the token line.
    m_headers.push_back("Content-Type:application/json");
    net::ProductSource &source = net::productSource();
    m_channelID = source.productValue(QStringLiteral("channelID"));
    m_displayVersion = source.productValue(QStringLiteral("DisplayVersion"));
    m_deviceCode = source.deviceCode();
    m_headers.push_back("Device-App-Version:" + m_displayVersion.toUtf8());
    m_headers.push_back("channelNo:" + m_channelID.toUtf8());
    m_headers.push_back("deviceCode:" + m_deviceCode.toUtf8());
}

HttpClient::HeaderList q_http::headerList() const
{
    // Returns a copy taken under the lock, so send works on a snapshot while userInfoReply may be
    // changing the list.
    QMutexLocker lock(&m_headerMutex);
    return m_headers;
}

q_http::Sent q_http::send(Method method, const QByteArray &url, const QByteArray &body)
{
    HttpClient client;
    // libcurl's verbose trace is on only while the trace category has debug enabled.
    client.setVerbose(lcNetTrace().isDebugEnabled());
    Sent sent;
    const HttpClient::HeaderList headers = headerList();
    // Each try gets 6 s and there are up to 3 retries, so four tries of 6 s make the roughly 24 s
    // worst case; the status and reply land directly in sent.
    const int result = method == Method::Post
        ? client.postWithCaFile(url, body, sent.status, sent.reply, headers, nullptr, timeoutSeconds, retries)
        : client.get(url, sent.status, sent.reply, headers, nullptr, timeoutSeconds, retries);
    // A body cut short, or stopped at its bound, is no answer whatever the status said.
    if (result != 0)
        sent.status = 0;
    return sent;
}

net::AccountReply q_http::requestWxCodeReply()
{
    const QByteArray url = m_base + wxCodePath;
    QJsonObject body;
    body.insert(QStringLiteral("sid"), 7);
    const Sent sent = send(Method::Post, url, net::jsonBody(body));
    const net::AccountReply result = net::interpretAccountReply(sent.reply, sent.status);
    if (result.outcome != net::ReplyOutcome::Accepted)
        qCDebug(lcNet).noquote() << url + ' ' + net::redactForLog(MyDefine::utf8ToAnsi(sent.reply));
    return result;
}

net::AccountReply q_http::loginCheckReply(const QString &sceneValue)
{
    const QByteArray url = m_base + loginCheckPath;
    net::ProductSource &source = net::productSource();
    QJsonObject body;
    // Channel and version are read again from the source here, unlike the header values fixed at
    // construction, so a changed registry value reaches the body but not the headers.
    body.insert(QStringLiteral("channelNo"), source.productValue(QStringLiteral("channelID")));
    body.insert(QStringLiteral("clientVersion"), source.productValue(QStringLiteral("DisplayVersion")));
    body.insert(QStringLiteral("deviceCode"), m_deviceCode);
    body.insert(QStringLiteral("deviceInfo"), QStringLiteral("1"));
    body.insert(QStringLiteral("otherCode"), source.productValue(QStringLiteral("extendInfo")));
    body.insert(QStringLiteral("sid"), 7);
    body.insert(QStringLiteral("systemInfo"), source.systemInfo());
    body.insert(QStringLiteral("wechat_flag"), sceneValue);
    body.insert(QStringLiteral("xfToken"), source.productValue(QStringLiteral("token")));
    // The body text is kept so that a failure log can show what was sent, after redaction.
    const QByteArray text = net::jsonBody(body);
    const Sent sent = send(Method::Post, url, text);
    const net::AccountReply result = net::interpretAccountReply(sent.reply, sent.status);
    if (result.outcome == net::ReplyOutcome::Accepted) {
        // An accepted answer always replaces the token; when data lacks a string "token" it
        // becomes empty, which reads as logged out.
        setLoginToken(result.data.value(QLatin1String("token")).toString().toUtf8());
    } else {
        qCDebug(lcNet).noquote() << url + ' ' + net::redactForLog(text);
        qCDebug(lcNet).noquote() << net::redactForLog(sent.reply);
    }
    return result;
}

net::AccountReply q_http::userInfoReply()
{
    {
        // The lock covers both reading the token and changing the list, so headerList never sees a
        // half-made change.
        QMutexLocker lock(&m_headerMutex);
        const QByteArray line = "Token:" + loginToken();
        // Index 2 held the channel line; from the first profile request on it holds the token.
        if (m_headers.size() > 2)
            m_headers[2] = line;
        else
            m_headers.push_back(line);
    }
    const QByteArray url = m_base + userInfoPath;
    // A GET with an empty body; the token line written above goes with it.
    const Sent sent = send(Method::Get, url, {});
    const net::AccountReply result = net::interpretAccountReply(sent.reply, sent.status);
    if (result.outcome != net::ReplyOutcome::Accepted)
        qCDebug(lcNet).noquote() << url + ' ' + net::redactForLog(MyDefine::utf8ToAnsi(sent.reply));
    return result;
}

QJsonObject q_http::requestWxCode()
{
    // The outcome is dropped: a refused or failed answer gives an empty object, the same as an
    // accepted one without data.
    return requestWxCodeReply().data;
}

QJsonObject q_http::loginCheck(const QString &sceneValue)
{
    return loginCheckReply(sceneValue).data;
}

QJsonObject q_http::userInfo()
{
    return userInfoReply().data;
}
