#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <cerrno>

namespace testsupport {

// Programs started with env see folder as a file system that refuses locks: flock and fcntl
// record locks on files below it fail with error (an NFS mount without its lock service gives
// ENOLCK). Works through a library preloaded into them (built beside the tests).
void refuseLocksBelow(QProcessEnvironment &env, const QString &folder, int error = ENOLCK);

} // namespace testsupport
