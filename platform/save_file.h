#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace platform {

// Replaces the file at path with bytes, or leaves it as it was. Goes through QSaveFile, but
// writes unbuffered and syncs before the rename: QSaveFile::commit() alone does not see an error
// of its own final flush (a full disk, a file size limit) and would put a cut file in place.
// permissions, when given, are those of the new file. On failure error (when given) names why.
// Once the new file is in place the save is done: a failed folder sync after it only warns.
bool saveFileWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr,
    QFileDevice::Permissions permissions = {});

// Renames a file that cannot be read out of the way of the next save, beside itself (".bad",
// ".bad2", ...; an earlier one is never replaced). The new path, or empty when it could not be
// moved: then nothing may be saved over it.
QString keepFileAside(const QString &path);

// True when nothing at all is at path, not even a dangling link: a file never made yet (a first
// start), as opposed to one that exists but cannot be read.
bool nothingAt(const QString &path);

} // namespace platform
