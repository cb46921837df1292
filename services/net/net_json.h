#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace MyDefine {

// JSON text to an object; a parse error or a non-object gives an empty object and a
// diagnostic line.
QJsonObject parseJsonObject(const QString &text);
// The same without diagnostics.
QJsonObject jsonObjectFromText(const QString &text);
// Writes text as UTF-8 (no byte-order mark); false when the file cannot be opened.
bool writeUtf8TextFile(const QString &text, const QString &path);
// Empty when the file cannot be opened.
QString readUtf8TextFile(const QString &path);
// The system's narrow encoding is UTF-8 here, so this is the identity.
QByteArray utf8ToAnsi(const QByteArray &utf8);

} // namespace MyDefine

namespace net {

// A request body: the object in Qt's indented form (sorted keys, four-space indent, UTF-8).
QByteArray jsonBody(const QJsonObject &object);

// How the account server answered.
enum class ReplyOutcome {
    Accepted, // a JSON object whose "code" is the number 200
    Rejected, // a JSON object with another "code", or none
    Failed, // no answer, or an answer that is not a JSON object
};

struct AccountReply
{
    ReplyOutcome outcome = ReplyOutcome::Failed;
    QJsonObject data; // "data" read as an object when accepted, else empty
};

AccountReply interpretAccountReply(const QByteArray &text);

// Text fit for a diagnostic line: in JSON, every member whose name holds "token" (any case)
// has its value replaced by "***"; any occurrence of a given secret is replaced as well.
QByteArray redactSecrets(const QByteArray &text, const QList<QByteArray> &secrets);

} // namespace net
