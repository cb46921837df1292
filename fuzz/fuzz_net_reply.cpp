// Arbitrary bytes as a server reply: the account replies' reading, the JSON helpers and the
// diagnostic redaction must neither crash nor read past the data; an accepted reply is a JSON
// object with "code" 200, and no secret survives the redaction.
#include "services/net/net_json.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

// Qt 5.15's JSON parser leaks the earlier value of a key that an object repeats, when that
// value is an array or object; only its module can be named.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));

    const net::AccountReply reply = net::interpretAccountReply(text);
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    switch (reply.outcome) {
    case net::ReplyOutcome::Accepted:
        if (!doc.isObject() || doc.object().value(QLatin1String("code")).toInt() != 200)
            std::abort();
        break;
    case net::ReplyOutcome::Rejected:
        if (!doc.isObject() || !reply.data.isEmpty())
            std::abort();
        break;
    case net::ReplyOutcome::Failed:
        if (doc.isObject() || !reply.data.isEmpty())
            std::abort();
        break;
    }

    const QString asText = QString::fromUtf8(text);
    if (MyDefine::parseJsonObject(asText) != MyDefine::jsonObjectFromText(asText))
        std::abort();

    static const QByteArray secret = "s3cr3t-T0KEN";
    const QByteArray redacted = net::redactSecrets(text, { secret });
    if (redacted.contains(secret))
        std::abort();
    const QJsonDocument cleaned = QJsonDocument::fromJson(redacted);
    if (cleaned.isObject() || cleaned.isArray()) {
        // Redacting what is already redacted changes nothing.
        if (net::redactSecrets(redacted, { secret }) != redacted)
            std::abort();
    }
    return 0;
}
