/*
 * Writes installed files by staging them under a pid-tagged name beside the target and renaming
 * them over it, and removes such names that dead installers left. writeFileAtomically creates the
 * staged name, fills, chmods and syncs it, then hands it to platform::replaceFile; any failure
 * unlinks the staged name. sweepLeftovers groups the given paths by folder and unlinks only
 * entries named after a given file, a mark and the pid of a process no longer running.
 */
#include "installer/staged_files.h"

#include "platform/file_replace.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace installer {

namespace {

const QString kStagedMark = QStringLiteral(".~new");
const QString kKeptMark = QStringLiteral(".~old");

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// A pid that names a process, ours or another user's: its files stay.
bool processRuns(qint64 pid)
{
    // Signal 0 only probes: success, or EPERM for a process of another user, both mean the pid is
    // in use.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The pid in "<base><mark><pid>" when base is one of names, else 0.
qint64 leftoverPid(const QString &entry, const QSet<QString> &names)
{
    for (const QString &mark : { kStagedMark, kKeptMark }) {
        // For names {"app"}, "app.~new4321" gives at 3, base "app" and pid 4321; a mark at
        // position 0 has no base and is skipped.
        const int at = entry.lastIndexOf(mark);
        if (at <= 0 || !names.contains(entry.left(at)))
            continue;
        const QString digits = entry.mid(at + mark.size());
        bool ok = false;
        const qint64 pid = digits.toLongLong(&ok);
        // Only what we write: digits alone, no sign, no leading zero.
        if (ok && pid > 0 && digits == QString::number(pid))
            return pid;
    }
    return 0;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // An interrupted write is retried; a write of zero bytes counts as EIO so the caller still
        // reads a meaningful errno.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

QString stagedName(const QString &path)
{
    return path + kStagedMark + QString::number(::getpid());
}

QString keptName(const QString &path)
{
    return path + kKeptMark + QString::number(::getpid());
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, int mode, QString *error)
{
    const QString staged = stagedName(path);
    const QByteArray native = QFile::encodeName(staged);
    auto fail = [&](int err) {
        *error = QStringLiteral("无法写入 ") + path + QStringLiteral(": ") + systemError(err);
        return false;
    };
    ::unlink(native.constData());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(errno);
    // The mode whatever the umask says; synced before the rename, so the new name never shows
    // an empty file after a power cut.
    int err = 0;
    if (!writeAll(fd, bytes) || ::fchmod(fd, mode_t(mode)) != 0)
        err = errno;
    else if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS)
        err = errno;
    // A close error is kept only when nothing failed before, so the first cause is the one
    // reported.
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        ::unlink(native.constData());
        return fail(err);
    }
    QString why;
    // When the replace fails, path still holds its old content and only the staged file is
    // removed.
    if (!platform::replaceFile(staged, path, &why)) {
        ::unlink(native.constData());
        *error = QStringLiteral("无法写入 ") + path + QStringLiteral(": ") + why;
        return false;
    }
    return true;
}

QStringList sweepLeftovers(const QStringList &paths)
{
    // Each folder is listed once however many paths share it; the set holds file names only.
    QMap<QString, QSet<QString>> namesByFolder;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        namesByFolder[info.absolutePath()].insert(info.fileName());
    }
    QStringList removed;
    for (auto folder = namesByFolder.cbegin(); folder != namesByFolder.cend(); ++folder) {
        const QStringList entries
            = QDir(folder.key()).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            const qint64 pid = leftoverPid(entry, folder.value());
            if (pid == 0 || pid == ::getpid() || processRuns(pid))
                continue;
            const QString file = folder.key() + QLatin1Char('/') + entry;
            const QByteArray native = QFile::encodeName(file);
            struct stat st;
            // A plain file or a link, as we make them; never a folder.
            if (::lstat(native.constData(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
                continue;
            if (::unlink(native.constData()) == 0)
                removed << file;
            else
                qWarning().noquote() << "could not remove" << file << systemError(errno);
        }
    }
    return removed;
}

} // namespace installer
