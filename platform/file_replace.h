#pragma once

#include <QString>

class QFileDevice;

namespace platform {

// Puts what was written to an open file on the disk, so that a file moved into place after it
// never turns out empty after a power cut. False with the reason.
bool syncToDisk(QFileDevice &file, QString *error);

// Syncs the folder that holds path, so that a rename or a new name in it survives a power cut.
// A file system that cannot sync a folder has nothing to report. False with the reason.
bool syncFolderOf(const QString &path, QString *error = nullptr);

// Moves `from` over `to` in one step (both in one folder): whoever looks finds the old file or
// the new one whole, never a mix or nothing. False with the reason; both are then as they were.
// Once the rename is done the file counts as replaced: a failed folder sync after it is only
// a warning.
bool replaceFile(const QString &from, const QString &to, QString *error);

// After a rename to path: syncs its folder, and only warns when that fails.
void syncFolderAfterRename(const QString &path);

// Gives a file a new name, possibly in another folder, never over an existing file (QFile::rename,
// so it is copied across file systems), then syncs what changed: the folders and, for a copy,
// the file. False with the reason when the file was not moved; once it was, a failed sync only
// gives a diagnostic, since the file does have its new name.
bool moveFile(const QString &from, const QString &to, QString *error = nullptr);

} // namespace platform
