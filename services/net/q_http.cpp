#include "q_http.h"

#include "net_log.h"
#include "product_source.h"
#include "server_bases.h"

#include <QJsonObject>

namespace {

QMutex tokenMutex;
QByteArray tokenValue;

const QByteArray wxCodePath = "/index.php/api/Login/wxCode";
const QByteArray loginCheckPath = "/index.php/api/Login/loginCheck";
const QByteArray userInfoPath = "/index.php/api/User/user_info";

// Secrets that must not reach a diagnostic line.
QList<QByteArray> secrets()
{
    return { loginToken(), net::productSource().productValue(QStringLiteral("token")).toUtf8() };
}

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
    static q_http client(net::serverBase(net::Server::Account));
    return client;
}

q_http::q_http(const QByteArray &base, QObject *parent)
    : QObject(parent)
    , m_base(base)
{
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
    QMutexLocker lock(&m_headerMutex);
    return m_headers;
}

QByteArray q_http::send(Method method, const QByteArray &url, const QByteArray &body)
{
    HttpClient client;
    int status = 0;
    QByteArray reply;
    const HttpClient::HeaderList headers = headerList();
    if (method == Method::Post)
        client.postWithCaFile(url, body, status, reply, headers, nullptr, timeoutSeconds, retries);
    else
        client.get(url, status, reply, headers, nullptr, timeoutSeconds, retries);
    return reply;
}

net::AccountReply q_http::requestWxCodeReply()
{
    const QByteArray url = m_base + wxCodePath;
    QJsonObject body;
    body.insert(QStringLiteral("sid"), 7);
    const QByteArray reply = send(Method::Post, url, net::jsonBody(body));
    const net::AccountReply result = net::interpretAccountReply(reply);
    if (result.outcome != net::ReplyOutcome::Accepted)
        qCDebug(lcNet).noquote() << url + ' ' + net::redactSecrets(MyDefine::utf8ToAnsi(reply), secrets());
    return result;
}

net::AccountReply q_http::loginCheckReply(const QString &sceneValue)
{
    const QByteArray url = m_base + loginCheckPath;
    net::ProductSource &source = net::productSource();
    QJsonObject body;
    body.insert(QStringLiteral("channelNo"), source.productValue(QStringLiteral("channelID")));
    body.insert(QStringLiteral("clientVersion"), source.productValue(QStringLiteral("DisplayVersion")));
    body.insert(QStringLiteral("deviceCode"), m_deviceCode);
    body.insert(QStringLiteral("deviceInfo"), QStringLiteral("1"));
    body.insert(QStringLiteral("otherCode"), source.productValue(QStringLiteral("extendInfo")));
    body.insert(QStringLiteral("sid"), 7);
    body.insert(QStringLiteral("systemInfo"), source.systemInfo());
    body.insert(QStringLiteral("wechat_flag"), sceneValue);
    body.insert(QStringLiteral("xfToken"), source.productValue(QStringLiteral("token")));
    const QByteArray text = net::jsonBody(body);
    const QByteArray reply = send(Method::Post, url, text);
    const net::AccountReply result = net::interpretAccountReply(reply);
    if (result.outcome == net::ReplyOutcome::Accepted) {
        setLoginToken(result.data.value(QLatin1String("token")).toString().toUtf8());
    } else {
        const QList<QByteArray> hidden = secrets();
        qCDebug(lcNet).noquote() << url + ' ' + net::redactSecrets(text, hidden);
        qCDebug(lcNet).noquote() << net::redactSecrets(reply, hidden);
    }
    return result;
}

net::AccountReply q_http::userInfoReply()
{
    {
        QMutexLocker lock(&m_headerMutex);
        const QByteArray line = "Token:" + loginToken();
        // Index 2 held the channel line; from the first profile request on it holds the token.
        if (m_headers.size() > 2)
            m_headers[2] = line;
        else
            m_headers.push_back(line);
    }
    const QByteArray url = m_base + userInfoPath;
    const QByteArray reply = send(Method::Get, url, {});
    const net::AccountReply result = net::interpretAccountReply(reply);
    if (result.outcome != net::ReplyOutcome::Accepted)
        qCDebug(lcNet).noquote() << url + ' ' + net::redactSecrets(MyDefine::utf8ToAnsi(reply), secrets());
    return result;
}

QJsonObject q_http::requestWxCode()
{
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
