#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace net {

// Every diagnostic that shows a request, a reply, a header or a profile passes its text
// through here: members and header lines that carry tokens, device codes or the log-in scene
// lose their values, and the known secrets (the log-in token, the installation's token and
// device codes, and any extra ones the caller names) are replaced wherever they appear.
QByteArray redactForLog(const QByteArray &text, const QList<QByteArray> &extraSecrets = {});
QString redactForLog(const QString &text, const QList<QByteArray> &extraSecrets = {});
// The known secrets of the moment, for a caller that redacts many lines in a row.
QList<QByteArray> logSecrets();

} // namespace net
