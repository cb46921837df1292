#pragma once

#include <QByteArray>
#include <QString>

// What the start of the main program needs from the installer's registry values and the
// servers. Reports go out without waiting: start-up never waits on the network.
namespace startup {

// "deviceCode" under the product key; empty when the product is not installed.
QString deviceCode();
// "DisplayVersion" under the uninstall entry; empty when missing.
QString displayVersion();

// Body of the start-up report: Qt's indented JSON of
// {"sid": 7, "deviceCode": ..., "deviceAppVersion": ..., "xfToken": 0}.
QByteArray bootReportBody(const QString &deviceCode, const QString &version);

// The start-up report to the statistics server; its answer is dropped.
void sendBootReport(const QString &deviceCode, const QString &version);
// The first-start report to the promotion server; its answer is dropped.
void sendFirstStartReport();

} // namespace startup
