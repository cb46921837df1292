#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// Writes a stub "Vestrel" into folder: a shell script that records its argument count and
// arguments in <folder>/vestrel-args (written aside, then renamed, so it appears whole).
// Without executable it lacks the run bit.
bool writeVestrelStub(const QString &folder, bool executable = true);

// What the stub received: the count, then each argument; waits up to waitMs for it to appear
// (empty when the stub never ran).
QStringList vestrelStubArguments(const QString &folder, int waitMs);

} // namespace testsupport
