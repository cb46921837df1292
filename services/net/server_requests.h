#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// Reports and requests through MyDefine::postJson. Each blocks the calling thread up to the
// post's time-out and never shows a message; the GUI sends them through net::AsyncRequests.
// Values come from net::productSource(), read anew on every call.
namespace MyDefine {

// First-start report to the promotion server; nothing is sent while the device code, token or
// version is empty.
void postBeginReport();
// Update check: the reply text, or empty (no reply in time, an error, or a value missing).
QString postRenewCheck();
// The account server's list of promoted software: the whole reply object, or empty.
QJsonObject fetchPromoteSoftwareList();
// Usage report of an activity (type: 1 auto-click, 2 recording, 3 playback, 4 macro run); user
// id 0 means nobody is logged in.
void postScanningRecord(int type, const QDateTime &startTime, int userId, int count);
// Start-up report to the statistics server; nothing is sent while the device code is empty.
void postBootRecord();

} // namespace MyDefine
