/*
 * Builds and sends the installer's reports to the promotion and statistics servers, and holds the
 * process-wide channel code behind a mutex. The singleton InstallReporter computes its server base
 * and device-code prefix once. reportStartInstall sends the previous token from the product
 * registry key and keeps the token the server hands back, which installCompleteBody and later
 * registry writes read through token(). Each post blocks, and its result is the "code" field of
 * the JSON reply, not the HTTP status. Failures are only logged, with tokens masked.
 */
#include "installer/install_reporter.h"

#include "installer/install_constants.h"
#include "platform/registry_settings.h"
#include "services/net/device_code.h"
#include "services/net/net_json.h"
#include "services/net/net_log.h"
#include "services/net/redaction.h"
#include "services/net/server_bases.h"
#include "services/net/system_info.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QUrl>

namespace {

constexpr int kTimeoutSeconds = 6;
constexpr int kRetries = 3;

// A form value: percent-encoded, so a blank, "&" or "=" in a field cannot change the form.
QByteArray formValue(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

// Gives 0 when the reply is not a JSON object or has no numeric "code", so an empty or broken
// reply reads as a failure.
int replyCode(const QByteArray &reply)
{
    return QJsonDocument::fromJson(reply).object().value(QStringLiteral("code")).toInt(0);
}

const HttpClient::HeaderList kFormHeaders { "Content-Type: application/x-www-form-urlencoded" };
const HttpClient::HeaderList kJsonHeaders { "Content-Type:application/json" };

} // namespace

namespace installer {

namespace {
// Guards g_channelCode; every read and write of it takes this lock.
QMutex g_channelMutex;
QString g_channelCode;
} // namespace

void setChannelCode(const QString &code)
{
    QMutexLocker lock(&g_channelMutex);
    g_channelCode = code;
}

QString currentChannel()
{
    QMutexLocker lock(&g_channelMutex);
    // An empty code, whether never set or set to empty, gives kDefaultChannelCode.
    return g_channelCode.isEmpty() ? kDefaultChannelCode : g_channelCode;
}

QString installerFileVersion()
{
#ifdef PLENVO_INSTALLER_VERSION
    return QStringLiteral(PLENVO_INSTALLER_VERSION);
#else
    return QStringLiteral("Unknown");
#endif
}

} // namespace installer

InstallReporter &InstallReporter::instance()
{
    static InstallReporter reporter;
    return reporter;
}

InstallReporter::InstallReporter()
    : m_base(net::serverBase(net::Server::Promotion))
    , m_bodyPrefix("device_code=" + formValue(DeviceCode()))
{
}

QString InstallReporter::macList()
{
    QString list;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QString address = iface.hardwareAddress().toUpper();
        QString digits = address;
        // Removing every ":" and "0" leaves nothing for "00:00:00:00:00:00" or an empty address,
        // so those are skipped. Each kept address is followed by a comma, which leaves one at the
        // end, e.g. "AA:BB:CC:00:11:22,".
        digits.remove(QLatin1Char(':')).remove(QLatin1Char('0'));
        if (digits.isEmpty())
            continue; // none, or all zero
        list += address + QLatin1Char(',');
    }
    return list;
}

QString InstallReporter::systemInfo()
{
    const QString arch = QSysInfo::currentCpuArchitecture();
    // Reported as 64-bit when the CPU architecture is one of these or the process itself is
    // 64-bit.
    const bool wide = arch == QLatin1String("x86_64") || arch == QLatin1String("arm64")
        || arch == QLatin1String("ia64") || QSysInfo::WordSize == 64;
    return MyDefine::systemInfo() + (wide ? QStringLiteral(" 64位") : QStringLiteral(" 32位"));
}

QString InstallReporter::cpuName()
{
    return MyDefine::processorName();
}

QString InstallReporter::fileVersion()
{
    return installer::installerFileVersion();
}

QString InstallReporter::token() const
{
    QMutexLocker lock(&m_mutex);
    return QString::fromUtf8(m_token);
}

QByteArray InstallReporter::startInstallBody(const QString &previousToken) const
{
    // Percent-encoding every value keeps the "&" and "=" joints of the form unambiguous;
    // m_bodyPrefix already holds the encoded device code.
    return m_bodyPrefix + "&user_code=" + formValue(installer::currentChannel())
        + "&mac=" + formValue(macList()) + "&system_info=" + formValue(systemInfo())
        + "&device_model=" + formValue(cpuName()) + "&version=" + formValue(fileVersion())
        + "&other_code=0&token=" + formValue(previousToken);
}

QByteArray InstallReporter::installCompleteBody() const
{
    return m_bodyPrefix + "&mac=" + formValue(macList()) + "&system_info=" + formValue(systemInfo())
        + "&device_model=" + formValue(cpuName()) + "&version=" + formValue(fileVersion())
        + "&token=" + formValue(token());
}

QByteArray InstallReporter::dataStatsBody(int type) const
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), type);
    object.insert(QStringLiteral("device_code"), DeviceCode());
    object.insert(QStringLiteral("sid"), 7);
    object.insert(QStringLiteral("user_code"), installer::currentChannel());
    object.insert(QStringLiteral("other_code"), QStringLiteral("0"));
    return net::jsonBody(object);
}

int InstallReporter::post(const QByteArray &url, const QByteArray &body,
    const HttpClient::HeaderList &headers, QByteArray &reply) const
{
    HttpClient client;
    int status = 0;
    // The HTTP status is discarded; only the JSON code decides.
    client.postWithCaFile(url, body, status, reply, headers, nullptr, kTimeoutSeconds, kRetries);
    return replyCode(reply);
}

void InstallReporter::reportStartInstall()
{
    const QByteArray url = m_base + startInstallPath();
    // The token that writeRegistry stored in the product key during an earlier run goes along with
    // the start report.
    const QString previous
        = platform::RegistrySettings(platform::kProductKeyPath).text(QStringLiteral("token"));
    const QByteArray body = startInstallBody(previous);
    QByteArray reply;
    const int code = post(url, body, kFormHeaders, reply);
    if (code == 200 || code == 107) {
        const QJsonObject data
            = QJsonDocument::fromJson(reply).object().value(QStringLiteral("data")).toObject();
        // Set under m_mutex, which token() also takes.
        QMutexLocker lock(&m_mutex);
        m_token = data.value(QStringLiteral("token")).toString().toUtf8();
        return;
    }
    // The previous token is masked both raw and percent-encoded, since the body holds the encoded
    // form.
    qCWarning(lcNet).noquote() << "start report refused:" << url << net::redactForLog(reply)
                               << net::redactForLog(body, { previous.toUtf8(), formValue(previous) });
}

void InstallReporter::reportInstallComplete()
{
    const QByteArray url = m_base + installCompletePath();
    const QByteArray body = installCompleteBody();
    QByteArray reply;
    const int code = post(url, body, kFormHeaders, reply);
    // The statistics record is sent whatever the completion report answered.
    addDataStats(1);
    if (code != 200) {
        const QByteArray kept = token().toUtf8();
        qCWarning(lcNet).noquote() << "completion report refused:" << url << net::redactForLog(reply)
                                   << net::redactForLog(body, { kept, formValue(QString::fromUtf8(kept)) });
    }
}

bool InstallReporter::addDataStats(int type)
{
    const QByteArray url = net::serverBase(net::Server::Statistics) + dataStatsPath();
    const QByteArray body = dataStatsBody(type);
    QByteArray reply;
    // Only a JSON code of 200 counts. The code 107, which the start report accepts, is a failure
    // here.
    if (post(url, body, kJsonHeaders, reply) == 200)
        return true;
    qCWarning(lcNet).noquote() << "statistics record refused:" << url << net::redactForLog(reply)
                               << net::redactForLog(body);
    return false;
}
