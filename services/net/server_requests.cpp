/*
 * Builds the JSON bodies of the promotion, statistics and account-server requests and sends each
 * with postJson to the server's base joined with a fixed path. Installation values are read from
 * productSource on every call. promotionBody is shared by the begin report and the renew check,
 * and an empty body from it means nothing is sent. Only postRenewCheck and
 * fetchPromoteSoftwareList use the reply; the other reports ignore it.
 */
#include "server_requests.h"

#include "net_json.h"
#include "net_log.h"
#include "product_source.h"
#include "qt_requests.h"
#include "server_bases.h"

namespace MyDefine {

namespace {

// The number sent as "sid" in every body built here.
constexpr int softwareId = 7;

QString reportTime(const QDateTime &time)
{
    // Converted to local time first, so a start time given in another zone prints in the same zone
    // as the end time.
    return time.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString url(net::Server server, const char *path)
{
    // The base has no trailing slash, so every path passed here starts with one.
    return QString::fromUtf8(net::serverBase(server) + path);
}

// The body shared by the first-start report and the update check; empty when a value is
// missing (with a diagnostic line naming it).
QByteArray promotionBody()
{
    net::ProductSource &source = net::productSource();
    const QString deviceCode = source.productValue(QStringLiteral("deviceCode"));
    const QString token = source.productValue(QStringLiteral("token"));
    const QString version = source.productValue(QStringLiteral("DisplayVersion"));
    // Pairs each name with its value, so the first empty one can be named in the log; the check
    // stops at that value.
    const std::pair<const char *, const QString *> values[]
        = { { "deviceCode", &deviceCode }, { "token", &token }, { "DisplayVersion", &version } };
    for (const auto &value : values) {
        if (value.second->isEmpty()) {
            qCDebug(lcNet).noquote() << value.first << "is empty:" << *value.second;
            return {};
        }
    }
    QJsonObject body;
    body.insert(QStringLiteral("device_code"), deviceCode);
    // These three members are always sent as the number 0, not read from the system.
    body.insert(QStringLiteral("device_model"), 0);
    body.insert(QStringLiteral("mac"), 0);
    body.insert(QStringLiteral("system_info"), 0);
    body.insert(QStringLiteral("token"), token);
    body.insert(QStringLiteral("version"), version);
    return net::jsonBody(body);
}

} // namespace

void postBeginReport()
{
    const QByteArray body = promotionBody();
    // An empty body means a value was missing, which promotionBody has already logged, so the
    // report is skipped.
    if (!body.isEmpty())
        postJson(url(net::Server::Promotion, "/index.php/api/index/begin"), body);
}

QString postRenewCheck()
{
    const QByteArray body = promotionBody();
    if (body.isEmpty())
        return {};
    // The reply is returned as unparsed text; it is also empty when the post failed.
    return QString::fromUtf8(postJson(url(net::Server::Promotion, "/index.php/api/index/renew"), body));
}

QJsonObject fetchPromoteSoftwareList()
{
    QJsonObject body;
    body.insert(QStringLiteral("sid"), softwareId);
    const QByteArray reply = postJson(
        url(net::Server::Account, "/index.php/api/Index/getPromoteSoftwareList"), net::jsonBody(body));
    // An empty reply from a failed post parses to an empty object, and parseJsonObject writes its
    // diagnostic line.
    return parseJsonObject(QString::fromUtf8(reply));
}

void postScanningRecord(int type, const QDateTime &startTime, int userId, int count)
{
    net::ProductSource &source = net::productSource();
    const QString deviceCode = source.productValue(QStringLiteral("deviceCode"));
    const QString channel = source.productValue(QStringLiteral("channelID"));
    // Unlike postBootRecord, a missing device code or channel skips the report without any log
    // line.
    if (deviceCode.isEmpty() || channel.isEmpty())
        return;
    QJsonObject body;
    body.insert(QStringLiteral("channelNo"), channel);
    body.insert(QStringLiteral("deviceCode"), deviceCode);
    // The end time is the moment of this call, not a parameter.
    body.insert(QStringLiteral("scanEndTime"), reportTime(QDateTime::currentDateTime()));
    body.insert(QStringLiteral("scanNum"), count);
    body.insert(QStringLiteral("scanStartTime"), reportTime(startTime));
    body.insert(QStringLiteral("sid"), softwareId);
    body.insert(QStringLiteral("type"), type);
    // A non-zero user adds "uid" and switches to the login path; userId 0 sends neither.
    if (userId != 0)
        body.insert(QStringLiteral("uid"), userId);
    const char *path
        = userId != 0 ? "/index.php/api/Index/scanningRecordLogin" : "/index.php/api/Index/scanningRecord";
    postJson(url(net::Server::Statistics, path), net::jsonBody(body));
}

void postBootRecord()
{
    net::ProductSource &source = net::productSource();
    const QString deviceCode = source.productValue(QStringLiteral("deviceCode"));
    if (deviceCode.isEmpty()) {
        qCDebug(lcNet).noquote() << "deviceCode is empty:" << deviceCode;
        return;
    }
    QJsonObject body;
    // Here the version comes from the uninstall entry, not from the product key the promotion body
    // uses.
    body.insert(QStringLiteral("deviceAppVersion"), source.uninstallValue(QStringLiteral("DisplayVersion")));
    body.insert(QStringLiteral("deviceCode"), deviceCode);
    body.insert(QStringLiteral("sid"), softwareId);
    // "xfToken" is always the number 0 here, not the installation token.
    body.insert(QStringLiteral("xfToken"), 0);
    postJson(url(net::Server::Statistics, "/index.php/api/Index/bootRecord"), net::jsonBody(body));
}

} // namespace MyDefine
