#include "app/startup_services.h"

#include "app/app_log.h"
#include "services/net/async_requests.h"
#include "services/net/product_source.h"

namespace startup {

namespace {

// Where the answer of the update check goes: the new-version dialog decides by itself whether
// to offer the update.
void offerUpdate(const QString &reply)
{
    qCDebug(lcApp) << "update check answered" << reply.size() << "characters";
}

} // namespace

QString deviceCode()
{
    return net::productSource().productValue(QStringLiteral("deviceCode"));
}

QString displayVersion()
{
    return net::productSource().uninstallValue(QStringLiteral("DisplayVersion"));
}

void sendBootReport()
{
    net::AsyncRequests::instance().postBootRecord();
}

void sendFirstStartReport()
{
    net::AsyncRequests::instance().postBeginReport();
}

void checkForUpdate()
{
    net::AsyncRequests &requests = net::AsyncRequests::instance();
    static const QMetaObject::Connection connection
        = QObject::connect(&requests, &net::AsyncRequests::renewCheckFinished, &requests, &offerUpdate);
    Q_UNUSED(connection);
    requests.postRenewCheck();
}

} // namespace startup
