#pragma once

#include <QString>

namespace testsupport {

// Whether another process holds a flock on the file at path: probed with a shared lock that is
// given back at once. False when the file cannot be opened.
bool heldByAnother(const QString &path);

} // namespace testsupport
