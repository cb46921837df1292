#include "platform/file_replace.h"

#include <QFile>
#include <QFileDevice>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

bool replaceFile(const QString &from, const QString &to, QString *error)
{
    // QFile::rename refuses an existing target; rename(2) replaces it atomically.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace platform
