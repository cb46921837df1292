#include "app/startup_services.h"

#include "app/app_log.h"
#include "platform/registry_settings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace startup {

namespace {

QByteArray statisticsBase()
{
    const QByteArray base = qgetenv("PLENVO_STATISTICS_URL");
    return base.isEmpty() ? QByteArrayLiteral("https://statistics.plenvo.example") : base;
}

// Fire and forget: the reply is read and dropped when it comes, the caller goes on at once.
void postAndForget(const QByteArray &url, const QByteArray &body)
{
    static QNetworkAccessManager *manager = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkRequest request(QUrl::fromEncoded(url));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = manager->post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

} // namespace

QString deviceCode()
{
    return platform::RegistrySettings(platform::kProductKeyPath).text(QStringLiteral("deviceCode"));
}

QString displayVersion()
{
    return platform::RegistrySettings(platform::kUninstallEntryPath).text(QStringLiteral("DisplayVersion"));
}

QByteArray bootReportBody(const QString &deviceCode, const QString &version)
{
    QJsonObject o;
    o.insert(QStringLiteral("sid"), 7);
    o.insert(QStringLiteral("deviceCode"), deviceCode);
    o.insert(QStringLiteral("deviceAppVersion"), version);
    o.insert(QStringLiteral("xfToken"), 0);
    return QJsonDocument(o).toJson();
}

void sendBootReport(const QString &deviceCode, const QString &version)
{
    postAndForget(statisticsBase() + "/index.php/api/Index/bootRecord", bootReportBody(deviceCode, version));
}

void sendFirstStartReport()
{
    qCDebug(lcApp) << "first-start report";
}

} // namespace startup
