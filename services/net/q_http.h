#pragma once

#include "http_client.h"
#include "net_json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>

// The account server's log-in token; empty means nobody is logged in. Any thread.
QByteArray loginToken();
void setLoginToken(const QByteArray &token);

// The client of the account server: its base, the installation's channel, device code and
// version, and the header lines every request sends. Requests block their caller (up to about
// 24 s when the server does not answer): the GUI uses net::AsyncRequests, a worker may call
// them directly. Any thread; the header list is guarded.
class q_http : public QObject
{
    Q_OBJECT

public:
    // The process-wide client for the configured account server, made on first use.
    static q_http &instance();

    // A client of the server at base (scheme and host, no trailing slash). Reads the
    // channel and version from net::productSource() and its device code once.
    explicit q_http(const QByteArray &base, QObject *parent = nullptr);

    QJsonObject requestWxCode();
    QJsonObject loginCheck(const QString &sceneValue);
    QJsonObject userInfo();

    // The same requests with how the server answered, so a caller can tell a refused token
    // from a server that could not be reached.
    net::AccountReply requestWxCodeReply();
    net::AccountReply loginCheckReply(const QString &sceneValue);
    net::AccountReply userInfoReply();

    QByteArray base() const { return m_base; }
    QString channelID() const { return m_channelID; }
    QString deviceCode() const { return m_deviceCode; }
    QString displayVersion() const { return m_displayVersion; }
    HttpClient::HeaderList headerList() const;

    // The path of the product key these values come from.
    static QString registryKeyPath() { return QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Plenvo"); }

    static constexpr int timeoutSeconds = 6;
    static constexpr int retries = 3;

signals:
    void jieshu();
    void kaishi();
    void guoqi();

private:
    enum class Method { Post, Get };
    struct Sent
    {
        QByteArray reply;
        int status = 0; // the HTTP status of a whole answer; 0 when the transfer failed
    };
    // Sends one request with the header list; the reply text, and how it ended.
    Sent send(Method method, const QByteArray &url, const QByteArray &body);

    QByteArray m_base;
    QString m_channelID;
    QString m_deviceCode;
    QString m_displayVersion;
    mutable QMutex m_headerMutex;
    HttpClient::HeaderList m_headers;
};
