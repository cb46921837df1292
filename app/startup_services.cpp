#include "app/startup_services.h"

#include "app/app_log.h"
#include "app/main_window.h"
#include "services/net/async_requests.h"
#include "services/net/product_source.h"
#include "services/update_dialog.h"

#include <QPointer>

#include <memory>

namespace startup {

namespace {

// Where the answer of the update check goes: the new-version dialog decides by itself whether
// to offer the update, and asks before it returns. While the disclaimer waits for its answer
// the question waits too: a second modal dialog would take the input from the disclaimer,
// which stays on top and hides it.
void offerUpdate(const QPointer<Plenvo> &window, const QString &reply)
{
    qCDebug(lcApp) << "update check answered" << reply.size() << "characters";
    if (!window || window->hotKeysEnabled) {
        MyUpdate dialog(reply);
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &Plenvo::disclaimerAccepted, window, [connection, reply] {
        QObject::disconnect(*connection);
        MyUpdate dialog(reply);
    });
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

void checkForUpdate(Plenvo *window)
{
    net::AsyncRequests &requests = net::AsyncRequests::instance();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&requests, &net::AsyncRequests::renewCheckFinished, &requests,
        [connection, target = QPointer<Plenvo>(window)](const QString &reply) {
            QObject::disconnect(*connection);
            offerUpdate(target, reply);
        });
    requests.postRenewCheck();
}

} // namespace startup
