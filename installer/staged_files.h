#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The installer's own names beside a file it installs: the new content is staged as
// "<file>.~new<pid>" and renamed over the file; the old file is kept as "<file>.~old<pid>" until
// the installation stands. The pid says which installer made them, so what an installer that
// was killed left behind can be told from what a running one still needs.
namespace installer {

QString stagedName(const QString &path);
QString keptName(const QString &path);

// Writes bytes into the staged name with its mode, syncs it and renames it over path (then the
// folder is synced): a reader sees the old file or the new one whole, never a part. On failure
// path is as it was, nothing staged stays, and error says why.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, int mode, QString *error);

// Removes the staged and kept names beside each of paths that belong to installers no longer
// running, and nothing else. Returns what it removed.
QStringList sweepLeftovers(const QStringList &paths);

} // namespace installer
