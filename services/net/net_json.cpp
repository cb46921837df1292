#include "net_json.h"

#include "net_log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTextStream>

namespace MyDefine {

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

QJsonObject jsonObjectFromText(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

bool writeUtf8TextFile(const QString &text, const QString &path)
{
    QFile file(path);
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

AccountReply interpretAccountReply(const QByteArray &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject())
        return {};
    const QJsonObject reply = doc.object();
    if (reply.value(QLatin1String("code")).toInt() != 200)
        return { ReplyOutcome::Rejected, {} };
    return { ReplyOutcome::Accepted, reply.value(QLatin1String("data")).toObject() };
}

namespace {

QJsonValue redactValue(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = it.key().contains(QLatin1String("token"), Qt::CaseInsensitive)
                ? QJsonValue(QStringLiteral("***"))
                : redactValue(it.value());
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

} // namespace

QByteArray redactSecrets(const QByteArray &text, const QList<QByteArray> &secrets)
{
    QByteArray out = text;
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (doc.isObject())
        out = QJsonDocument(redactValue(doc.object()).toObject()).toJson(QJsonDocument::Compact);
    else if (doc.isArray())
        out = QJsonDocument(redactValue(doc.array()).toArray()).toJson(QJsonDocument::Compact);
    for (const QByteArray &secret : secrets)
        if (!secret.isEmpty())
            out.replace(secret, "***");
    return out;
}

} // namespace net
