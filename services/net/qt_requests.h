#pragma once

#include <QByteArray>
#include <QString>

namespace MyDefine {

// POSTs body with the content type "application/json" and waits at most about a second in a
// local event loop on the calling thread. The reply, or whatever of it came in time; empty on a
// network error. Call it from a thread with an event loop that may be nested (a worker, not
// the GUI thread: see net::AsyncRequests).
QByteArray postJson(const QString &url, const QByteArray &body);

// GETs imageUrl the same way and writes what came to savePath; nothing is written on a
// network error.
void downloadImage(const QString &imageUrl, const QString &savePath);

} // namespace MyDefine
