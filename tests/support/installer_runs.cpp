/*
 * Helpers for tests that run the built installer Quorel. They read the payload manifest written
 * beside the test programs, run the installer with a time limit, and build a headless environment
 * whose home, data and registry folders lie below one base folder and whose report URLs point at a
 * LoopbackServer.
 */
#include "support/installer_runs.h"

#include "support/loopback_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

namespace testsupport {

QList<PayloadFile> payloadManifest()
{
    QList<PayloadFile> files;
    QFile f(QCoreApplication::applicationDirPath() + QStringLiteral("/installer-payload.tsv"));
    if (!f.open(QIODevice::ReadOnly))
        return files;
    // Only lines with exactly three tab-separated columns count, so the empty piece after the
    // final newline is skipped. The mode is octal, so "755" becomes 493.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> cols = line.split('\t');
        if (cols.size() == 3)
            files.append(
                { QString::fromUtf8(cols[0]), cols[1].toInt(nullptr, 8), QString::fromUtf8(cols[2]) });
    }
    return files;
}

QuorelRun runQuorel(const QProcessEnvironment &env, const QStringList &args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Quorel"), args);
    QuorelRun run;
    // A crash or the 60 s timeout leaves exitCode at -1; stderr is read either way.
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit)
        run.exitCode = p.exitCode();
    run.errors = p.readAllStandardError();
    return run;
}

QProcessEnvironment installEnvironment(const QString &base, const LoopbackServer &server)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the display variables removed, the installer runs without a display.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const QString home = base + QStringLiteral("/home");
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), base + QStringLiteral("/sysshare"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), base);
    env.insert(QStringLiteral("PLENVO_REGISTRY_ROOT"), base + QStringLiteral("/registry"));
    env.insert(QStringLiteral("PLENVO_PROMOTION_URL"), QString::fromUtf8(server.baseUrl()));
    env.insert(QStringLiteral("PLENVO_STATISTICS_URL"), QString::fromUtf8(server.baseUrl()));
    return env;
}

} // namespace testsupport
