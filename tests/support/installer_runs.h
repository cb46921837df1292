#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport {

class LoopbackServer;

// One file the build put into Quorel, as it wrote it beside the programs.
struct PayloadFile
{
    QString relativePath; // below the install folder
    int mode;
    QString source;
};
QList<PayloadFile> payloadManifest();

struct QuorelRun
{
    int exitCode = -1; // -1: it did not end normally in time
    QByteArray errors;
};

// The build's installer run to its end.
QuorelRun runQuorel(const QProcessEnvironment &env, const QStringList &args);

// The installer's environment: no display, its home, data and registry folders below base,
// both report servers on the loopback server.
QProcessEnvironment installEnvironment(const QString &base, const LoopbackServer &server);

} // namespace testsupport
