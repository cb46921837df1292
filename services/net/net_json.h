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

// How the account server answered. Only Rejected says anything about the token: a server
// in trouble or out of reach says nothing, so it never logs a user out.
enum class ReplyOutcome {
    Accepted, // HTTP 2xx with a JSON object whose "code" is the number 200
    Rejected, // a JSON object whose numeric "code" refuses the request (not 200, no server error)
    Failed, // no answer, a cut or oversized answer, HTTP 5xx/408/429, an answer that is no JSON
            // object, or one without a numeric "code" or with a server-error code (5xx/408/429)
};

struct AccountReply
{
    ReplyOutcome outcome = ReplyOutcome::Failed;
    QJsonObject data; // "data" read as an object when accepted, else empty
    int httpStatus = 0; // 0 when no whole answer came
};

// httpStatus is the answer's HTTP status, 0 when the transfer failed.
AccountReply interpretAccountReply(const QByteArray &text, int httpStatus = 200);
// HTTP statuses and reply codes that say the server is in trouble, not that the request is wrong.
bool isServerTrouble(int code);

// Text fit for a diagnostic line: in JSON, every member whose name holds "token" (any case)
// has its value replaced by "***"; any occurrence of a given secret is replaced as well.
QByteArray redactSecrets(const QByteArray &text, const QList<QByteArray> &secrets);

} // namespace net
