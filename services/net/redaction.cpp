/*
 * Collects the secrets of the moment (the log-in token, the installation token and both device
 * codes) and passes them, plus the caller's extra ones, to redactSecrets.
 */
#include "redaction.h"

#include "net_json.h"
#include "product_source.h"
#include "q_http.h"

namespace net {

QList<QByteArray> logSecrets()
{
    ProductSource &source = productSource();
    return { loginToken(), source.productValue(QStringLiteral("token")).toUtf8(),
        source.productValue(QStringLiteral("deviceCode")).toUtf8(), source.deviceCode().toUtf8() };
}

QByteArray redactForLog(const QByteArray &text, const QList<QByteArray> &extraSecrets)
{
    // The secrets are read anew on each call, so a token set after start-up is covered.
    return redactSecrets(text, logSecrets() + extraSecrets);
}

QString redactForLog(const QString &text, const QList<QByteArray> &extraSecrets)
{
    return QString::fromUtf8(redactForLog(text.toUtf8(), extraSecrets));
}

} // namespace net
