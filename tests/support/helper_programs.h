#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport {

// Path of a helper program from tests/support/apps/ (built beside the tests).
QString helperProgram(const QString &name);

// The source tree of this build, as the build's cache names it (empty when unknown).
QString sourceDir();

// Copies a helper program into folder under a name no other process carries
// ("<name>_<tag>_<our pid>"), so tests that close programs by name, possibly running side by
// side, only ever reach their own copies. Returns the copy's path, or empty on failure.
QString uniqueHelperCopy(const QString &name, const QString &folder, const QString &tag);

// The sleeper's report (see apps/sleeper.cpp): its lines, or empty while it is not there.
QStringList readReport(const QString &path);

// Starts program with args as user "nobody" (needs root; -1 otherwise or on failure). The
// caller ends and reaps it with endForeignProcess. The program must be readable and
// executable by that user.
// Lets other users run programs from folder, and gives them a subfolder they may write
// (returned; empty on failure).
QString shareFolderWithOtherUsers(const QString &folder);
qint64 startAsOtherUser(const QString &program, const QStringList &args,
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
// env for a program started as another user: what the sanitizers read (the leak checker's
// suppressions file) copied into folder, which that user can read, and named there. A checkout
// other users cannot enter would otherwise fail a sanitized program at its end.
QProcessEnvironment environmentForOtherUser(QProcessEnvironment env, const QString &folder);
void endForeignProcess(qint64 pid);

} // namespace testsupport
