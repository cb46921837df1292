#include "platform/save_file.h"

#include "platform/file_replace.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

bool saveFileWhole(
    const QString &path, const QByteArray &bytes, QString *error, QFileDevice::Permissions permissions)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    if (permissions && !file.setPermissions(permissions))
        return fail(file.errorString());
    // Unbuffered, a write that is cut short says so at once; the next one names the error.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString why = file.errorString();
            file.cancelWriting();
            return fail(why);
        }
        done += n;
    }
    // Space some file systems only claim when the data reaches the disk: a failure here must
    // stop the rename too. A file system that cannot sync has nothing to report.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    syncFolderAfterRename(path);
    return true;
}

QString keepFileAside(const QString &path)
{
    QString aside = path + QStringLiteral(".bad");
    for (int i = 2; !nothingAt(aside); ++i)
        aside = path + QStringLiteral(".bad") + QString::number(i);
    return QFile::rename(path, aside) ? aside : QString();
}

bool nothingAt(const QString &path)
{
    const QFileInfo info(path);
    return !info.exists() && !info.isSymLink();
}

} // namespace platform
