/*
 * Small JSON and text helpers for the network layer: turning reply text into objects, reading and
 * writing UTF-8 files, shaping request bodies, judging account replies and masking log-in material
 * before text is logged. interpretAccountReply reads the HTTP status first and the body's numeric
 * code second to sort a reply into accepted, rejected or neither. redactSecrets walks a JSON
 * document and masks values under sensitive member names, falls back to line and pattern rewriting
 * for text that does not parse, and last masks each literal secret the caller passes.
 */
#include "net_json.h"

#include "net_log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTextStream>

namespace MyDefine {

// Empty object on a parse error or a non-object document, with a debug line telling which.
QJsonObject parseJsonObject(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcNet).noquote() << QStringLiteral("JSON解析错误:") + error.errorString();
        return {};
    }
    if (!doc.isObject()) {
        qCDebug(lcNet).noquote() << QStringLiteral("解析的结果不是一个QJsonObject");
        return {};
    }
    return doc.object();
}

// The same without diagnostics: invalid text and an array both give an empty object.
QJsonObject jsonObjectFromText(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

bool writeUtf8TextFile(const QString &text, const QString &path)
{
    QFile file(path);
    // WriteOnly truncates an existing file; Text mode writes line ends in the platform's form; no
    // byte-order mark is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out.setGenerateByteOrderMark(false);
    out << text;
    out.flush();
    return true;
}

QString readUtf8TextFile(const QString &path)
{
    QFile file(path);
    // Empty text when the file cannot be opened, the same as for an empty file.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    in.setCodec("UTF-8");
    return in.readAll();
}

QByteArray utf8ToAnsi(const QByteArray &utf8)
{
    return utf8;
}

} // namespace MyDefine

namespace net {

QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

bool isServerTrouble(int code)
{
    // Any 5xx, 408 (request time-out) and 429 (too many requests): answers about the server or its
    // load, not about the request.
    return (code >= 500 && code <= 599) || code == 408 || code == 429;
}

AccountReply interpretAccountReply(const QByteArray &text, int httpStatus)
{
    AccountReply result;
    result.httpStatus = httpStatus;
    // No answer or server trouble leaves the outcome at its default, since the body then says
    // nothing about the account.
    if (httpStatus == 0 || isServerTrouble(httpStatus))
        return result;
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject())
        return result; // an HTML error page, a proxy's answer, a cut body
    const QJsonObject reply = doc.object();
    // A value with a fraction makes toInt(-1) return -1, which differs from the value, so the
    // check below turns it away; a missing code is not a double at all.
    const QJsonValue code = reply.value(QLatin1String("code"));
    // Only a whole number says something; "200" as text or 200.5 do not.
    if (!code.isDouble() || code.toDouble() != double(code.toInt(-1)))
        return result;
    const int value = code.toInt();
    // Code 200 is accepted only with a 2xx HTTP status: code 200 under HTTP 404 leaves the outcome
    // at its default.
    if (value == 200) {
        if (httpStatus >= 200 && httpStatus <= 299) {
            result.outcome = ReplyOutcome::Accepted;
            result.data = reply.value(QLatin1String("data")).toObject();
        }
        return result;
    }
    // A body code such as 401 rejects; a code in the server-trouble range, such as 503, leaves the
    // default just as an HTTP 5xx does.
    if (!isServerTrouble(value))
        result.outcome = ReplyOutcome::Rejected;
    return result;
}

namespace {

// Member and header names whose values are log-in material: tokens, device codes, and the
// scene value (also inside the QR code's address) that a log-in poll turns into a token.
bool isSensitiveName(const QString &name)
{
    // Case-insensitive: token and device code match anywhere in the name (accessToken,
    // X-Auth-Token), the others only as whole names.
    const QString n = name.toLower();
    return n.contains(QLatin1String("token")) || n.contains(QLatin1String("devicecode"))
        || n.contains(QLatin1String("device_code")) || n == QLatin1String("wechat_flag")
        || n == QLatin1String("scene_value") || n == QLatin1String("qr_code_url");
}

QJsonValue redactValue(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = isSensitiveName(it.key()) ? QJsonValue(QStringLiteral("***")) : redactValue(it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = redactValue(*it);
        return array;
    }
    return value;
}

// Text that is no JSON document (header blocks, a piece of a body): "Name: value" lines and
// "name": "value" pairs with a sensitive name lose their values.
QByteArray redactLooseText(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        // Names containing a quote are JSON pairs, left to the pattern below; a trailing carriage
        // return is kept so header lines stay well formed. Example: X-Token: abc becomes X-Token:
        // ***.
        if (colon > 0 && !line.left(colon).contains('"')
            && isSensitiveName(QString::fromLatin1(line.left(colon).trimmed()))) {
            const bool cr = line.endsWith('\r');
            line = line.left(colon + 1) + " ***" + (cr ? "\r" : "");
        }
    }
    QByteArray out = lines.join('\n');
    // The closing quote is optional so a string cut at the end of a data piece is still masked:
    // {"token":"ab gives {"token":"***". Only string values match; numbers stay.
    static const QRegularExpression pair(
        QStringLiteral("(\"([^\"\\\\]*)\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\"?"));
    QString asText = QString::fromUtf8(out);
    QString result;
    int from = 0;
    for (auto it = pair.globalMatch(asText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!isSensitiveName(m.captured(2)))
            continue;
        result += asText.midRef(from, m.capturedStart() - from);
        result += m.captured(1) + QStringLiteral("\"***\"");
        from = m.capturedEnd();
    }
    // Nothing masked: the text is returned without a round trip through UTF-8.
    if (from == 0)
        return out;
    result += asText.midRef(from);
    return result.toUtf8();
}

} // namespace

QByteArray redactSecrets(const QByteArray &text, const QList<QByteArray> &secrets)
{
    QByteArray out;
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    // JSON comes back compacted, so the logged form may differ from the bytes received.
    if (doc.isObject())
        out = QJsonDocument(redactValue(doc.object()).toObject()).toJson(QJsonDocument::Compact);
    else if (doc.isArray())
        out = QJsonDocument(redactValue(doc.array()).toArray()).toJson(QJsonDocument::Compact);
    else
        out = redactLooseText(text);
    // Literal secrets are masked after the structural pass, on its output.
    for (const QByteArray &secret : secrets)
        if (!secret.isEmpty())
            out.replace(secret, "***");
    return out;
}

} // namespace net
