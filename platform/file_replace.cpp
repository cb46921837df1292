#include "platform/file_replace.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool syncToDisk(QFileDevice &file, QString *error)
{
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
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS;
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
    return syncFolderOf(to, error);
}

} // namespace platform
