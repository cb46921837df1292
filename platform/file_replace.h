#pragma once

#include <QString>

class QFileDevice;

namespace platform {

// Puts what was written to an open file on the disk, so that a file moved into place after it
// never turns out empty after a power cut. False with the reason.
bool syncToDisk(QFileDevice &file, QString *error);

// Moves `from` over `to` in one step (both in one folder): whoever looks finds the old file or
// the new one whole, never a mix or nothing. False with the reason; both are then as they were.
bool replaceFile(const QString &from, const QString &to, QString *error);

} // namespace platform
