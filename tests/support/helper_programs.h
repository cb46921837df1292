#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// Path of a helper program from tests/support/apps/ (built beside the tests).
QString helperProgram(const QString &name);

// Copies a helper program into folder under a name no other process carries
// ("<name>_<tag>_<our pid>"), so tests that close programs by name, possibly running side by
// side, only ever reach their own copies. Returns the copy's path, or empty on failure.
QString uniqueHelperCopy(const QString &name, const QString &folder, const QString &tag);

// The sleeper's report (see apps/sleeper.cpp): its lines, or empty while it is not there.
QStringList readReport(const QString &path);

} // namespace testsupport
