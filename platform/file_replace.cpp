/*
 * Gives files their final name durably: replaceFile and moveFile rename, then fsync the folders
 * involved through syncFolderOf, and for a copy across devices also the file through syncToDisk. A
 * failed rename is an error carrying errno's text. A failed sync after the rename is only logged
 * with qWarning, because the name has already changed.
 */
#include "platform/file_replace.h"

#include <QDebug>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool syncToDisk(QFileDevice &file, QString *error)
{
    // flush() hands Qt's buffer to the descriptor before fsync; without it, fsync would persist an
    // incomplete file. The device's own error string is preferred when it reports one, otherwise
    // errno's text is used.
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        if (error)
            *error = file.error() != QFileDevice::NoError ? file.errorString()
                                                          : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

bool syncFolderOf(const QString &path, QString *error)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // O_DIRECTORY makes the open fail unless the path is a directory, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // EINVAL, ENOTSUP and EROFS count as synced: the file system cannot sync a directory or is
    // read-only.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS;
    // errno is saved before close(), which may overwrite it.
    const int syncErrno = errno;
    ::close(fd);
    if (!synced && error)
        *error = QString::fromLocal8Bit(std::strerror(syncErrno));
    return synced;
}

bool replaceFile(const QString &from, const QString &to, QString *error)
{
    // QFile::rename refuses an existing target; rename(2) replaces it atomically.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    syncFolderAfterRename(to);
    return true;
}

void syncFolderAfterRename(const QString &path)
{
    // The new file is in place and whoever looks finds it: calling the save failed would tell
    // the user the old file was kept, which is no longer so.
    QString why;
    if (!syncFolderOf(path, &why))
        qWarning().noquote() << "saved" << path << "but could not sync its folder:" << why;
}

bool moveFile(const QString &from, const QString &to, QString *error)
{
    const QString fromFolder = QFileInfo(from).absolutePath();
    const QString toFolder = QFileInfo(to).absolutePath();
    struct stat a, b;
    // A different st_dev for the two folders means QFile::rename crosses file systems and copies,
    // so the new file's data needs its own fsync. The check runs before the rename, while the
    // source still exists; if either stat fails, the move is treated as staying on one device.
    const bool copied = ::stat(QFile::encodeName(fromFolder).constData(), &a) == 0
        && ::stat(QFile::encodeName(toFolder).constData(), &b) == 0 && a.st_dev != b.st_dev;
    QFile file(from);
    if (!file.rename(to)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QString why;
    bool synced = true;
    if (copied) {
        QFile moved(to);
        synced
            = moved.open(QIODevice::ReadOnly) ? syncToDisk(moved, &why) : (why = moved.errorString(), false);
    }
    // The target folder is synced first, then the source folder only when it differs, so that the
    // removed name is persisted. The first failure stops the chain, and its reason is the one
    // logged.
    synced = synced && syncFolderOf(to, &why);
    if (synced && fromFolder != toFolder)
        synced = syncFolderOf(from, &why);
    if (!synced)
        qWarning().noquote() << "moved" << from << "to" << to << "but could not sync it:" << why;
    return true;
}

} // namespace platform
