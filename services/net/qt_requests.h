#pragma once

#include <QByteArray>
#include <QString>

namespace MyDefine {

// How long one of these requests may take from start to end. They block their caller, so the
// GUI sends them through net::AsyncRequests; on its worker a hanging server holds the requests
// behind it this long at most, and ending the worker ends the request at once.
constexpr int kPlainRequestTimeoutSeconds = 6;

// POSTs body with the content type "application/json", once, with the header lines Qt's network
// module sends. The whole reply of an answer below 400; empty on a transfer error, a time-out,
// a reply cut short, an error status or a reply over its bound.
QByteArray postJson(const QString &url, const QByteArray &body);

// GETs imageUrl the same way and puts the whole reply in place of savePath; on any failure
// nothing is written and an earlier file stays as it was.
void downloadImage(const QString &imageUrl, const QString &savePath);

} // namespace MyDefine
