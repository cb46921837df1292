#include "platform/lock_file.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLock, "plenvo.platform.lock", QtInfoMsg)

namespace platform {

namespace {

// A note is a line or two; anything longer is not ours.
constexpr qint64 kMaxNoteBytes = 4096;
constexpr mode_t kLockMode = 0600;
// O_NONBLOCK: a FIFO (or a device) at the name must not hold open() up; what is not a regular
// file is never trusted, and on a regular file the flag changes nothing.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Root writing in the folder of another user makes its lock files that user's, so that both,
// writing there in turn (sudo -E), use one lock file; anyone else makes them his own.
int lockOwner(const QByteArray &path, uid_t *owner)
{
    *owner = ::geteuid();
    if (*owner != 0)
        return 0;
    struct stat folder;
    if (::stat(QFile::encodeName(QFileInfo(QFile::decodeName(path)).path()).constData(), &folder) != 0)
        return errno;
    *owner = folder.st_uid;
    return 0;
}

// A lock file only its owner (and root) can open: nobody else can ever hold it.
bool trusted(const struct stat &file, uid_t owner)
{
    return S_ISREG(file.st_mode) && file.st_uid == owner && (file.st_mode & 077) == 0;
}

// What came of finding, making or replacing the lock file.
struct Opened
{
    int fd = -1;
    bool locked = false; // fd holds the lock already (a fresh file nobody else knew)
    bool again = false; // another process changed the file meanwhile: look again
    LockFile::Result result = LockFile::Result::Failed;
    QString error;
};

Opened openedFd(int fd, bool locked = false)
{
    Opened o;
    o.fd = fd;
    o.locked = locked;
    return o;
}

Opened lookAgain()
{
    Opened o;
    o.again = true;
    return o;
}

Opened failure(LockFile::Result result, const QString &error)
{
    Opened o;
    o.result = result;
    o.error = error;
    return o;
}

// A new lock file under a name of its own beside path, trusted from the start.
int makeFresh(const QByteArray &path, uid_t owner, QByteArray *name, int *error)
{
    static std::atomic<unsigned> counter { 0 };
    for (;;) {
        *name = path + ".~" + QByteArray::number(::getpid()) + '.' + QByteArray::number(++counter);
        const int fd = ::open(name->constData(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, kLockMode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            *error = errno;
            return -1;
        }
        struct stat st;
        errno = 0;
        if ((owner == ::geteuid() || ::fchown(fd, owner, gid_t(-1)) == 0) && ::fchmod(fd, kLockMode) == 0
            && ::fstat(fd, &st) == 0 && trusted(st, owner))
            return fd;
        *error = errno != 0 ? errno : EPERM;
        ::unlink(name->constData());
        ::close(fd);
        return -1;
    }
}

Opened createAt(const QByteArray &path, uid_t owner)
{
    if (owner == ::geteuid()) {
        // The umask can only take bits away: the file is ours alone from the start.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, kLockMode);
        if (fd >= 0)
            return openedFd(fd);
        return errno == EEXIST ? lookAgain() : failure(LockFile::Result::Failed, reasonOf(errno));
    }
    // Made under another name and given away first, so the path never names a file the
    // folder's owner could see as not his.
    QByteArray fresh;
    int error = 0;
    const int fd = makeFresh(path, owner, &fresh, &error);
    if (fd < 0)
        return failure(LockFile::Result::Failed, reasonOf(error));
    const bool linked = ::link(fresh.constData(), path.constData()) == 0;
    error = errno;
    ::unlink(fresh.constData());
    if (linked)
        return openedFd(fd);
    ::close(fd);
    return error == EEXIST ? lookAgain() : failure(LockFile::Result::Failed, reasonOf(error));
}

// Where files cannot be swapped atomically (NFS), a wide lock file we may change is narrowed
// where it stands. Whoever opened it while it was wide keeps his hold; nothing better can be
// done there.
Opened narrowInPlace(const QByteArray &path, const struct stat &found, uid_t owner, int swapError)
{
    if (found.st_uid != ::geteuid() && ::geteuid() != 0)
        return failure(LockFile::Result::Failed,
            QStringLiteral("the lock file there belongs to another user and cannot be replaced (%1)")
                .arg(reasonOf(swapError)));
    int fd = ::open(path.constData(), O_RDWR | kOpenFlags);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | kOpenFlags);
    if (fd < 0)
        return errno == ENOENT ? lookAgain() : failure(LockFile::Result::Failed, reasonOf(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !sameFile(st, found)) {
        ::close(fd);
        return lookAgain();
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure(LockFile::Result::Failed,
            QStringLiteral("not a regular file, and this file system cannot replace it (%1)")
                .arg(reasonOf(swapError)));
    }
    if ((st.st_uid != owner && ::fchown(fd, owner, gid_t(-1)) != 0) || ::fchmod(fd, kLockMode) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(LockFile::Result::Failed, reasonOf(error));
    }
    qCWarning(lcLock).noquote() << "the lock file" << QFile::decodeName(path)
                                << "could be opened by other users and this file system cannot replace it:"
                                << "narrowed in place; a program that opened it before can still hold it";
    return openedFd(fd);
}

// Swaps the untrusted file found at path for a fresh one that is held before it gets the name,
// so the lock is ours the moment the name is. Writers never hold an untrusted file, so taking
// its name away lets no second writer in; who waits on it opens the name again (stillNamed).
Opened replaceUntrusted(const QByteArray &path, const struct stat &found, uid_t owner)
{
    QByteArray fresh;
    int error = 0;
    const int fd = makeFresh(path, owner, &fresh, &error);
    if (fd < 0)
        return failure(LockFile::Result::Failed, reasonOf(error));
    auto drop = [&] {
        ::unlink(fresh.constData());
        ::close(fd);
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        drop();
        return failure(LockFile::Result::Unavailable, reasonOf(error));
    }
    if (::renameat2(AT_FDCWD, fresh.constData(), AT_FDCWD, path.constData(), RENAME_EXCHANGE) != 0) {
        error = errno;
        drop();
        if (error == ENOENT)
            return lookAgain();
        if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
            return narrowInPlace(path, found, owner, error);
        return failure(LockFile::Result::Failed, reasonOf(error));
    }
    struct stat out;
    if (::lstat(fresh.constData(), &out) == 0 && sameFile(out, found)) {
        ::unlink(fresh.constData());
        qCInfo(lcLock).noquote() << "replaced the lock file" << QFile::decodeName(path)
                                 << "- it was not ours alone";
        return openedFd(fd, true);
    }
    // Another writer replaced it first: its file goes back, and we look again. (Should that
    // fail, our name holds its file now, which must not be deleted.)
    if (::renameat2(AT_FDCWD, fresh.constData(), AT_FDCWD, path.constData(), RENAME_EXCHANGE) == 0)
        drop();
    else
        ::close(fd);
    return lookAgain();
}

Opened openTrusted(const QByteArray &path, uid_t owner)
{
    int fd = ::open(path.constData(), O_RDWR | kOpenFlags);
    // flock needs no right to write: a lock file of ours may be read-only.
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | kOpenFlags);
    struct stat found;
    if (fd >= 0) {
        const bool known = ::fstat(fd, &found) == 0;
        if (known && trusted(found, owner))
            return openedFd(fd);
        const int error = errno;
        ::close(fd);
        if (!known)
            return failure(LockFile::Result::Failed, reasonOf(error));
    } else if (errno == ENOENT) {
        return createAt(path, owner);
    } else if (errno != EACCES) {
        return failure(LockFile::Result::Failed, reasonOf(errno));
    } else if (::lstat(path.constData(), &found) != 0) {
        // Another user's file we cannot open, unless it went meanwhile.
        return errno == ENOENT ? lookAgain() : failure(LockFile::Result::Failed, reasonOf(errno));
    }
    return replaceUntrusted(path, found, owner);
}

// Waits for a lock with one blocking flock: the kernel wakes a blocked waiter the moment the
// holder lets go, so writers that follow each other closely take turns, where a waiter that
// only polled would mostly lose to a holder that locks again at once. A blocking flock cannot
// be called off, so a process keeps at most one such wait per lock file, on a thread of its
// own, and every caller waiting for that file joins it. When it gets the lock, a caller still
// waiting takes its descriptor; with none left, it gives the lock back at once and ends.
struct SharedWait
{
    int fd = -1; // the one the thread waits with; -1 once handed over or closed
    int waiting = 0; // callers waiting for it now
    bool done = false; // the thread's flock returned
    int error = 0; // ... with this error
    std::condition_variable changed;
};

using FileKey = std::pair<dev_t, ino_t>;

// Kept for the whole run: a wait's thread may still end while the program exits.
std::mutex &waitsMutex()
{
    static auto *m = new std::mutex;
    return *m;
}

std::map<FileKey, std::shared_ptr<SharedWait>> &sharedWaits()
{
    static auto *waits = new std::map<FileKey, std::shared_ptr<SharedWait>>;
    return *waits;
}

// Called with waitsMutex held.
void forget(const FileKey &key, const std::shared_ptr<SharedWait> &wait)
{
    const auto it = sharedWaits().find(key);
    if (it != sharedWaits().end() && it->second == wait)
        sharedWaits().erase(it);
}

void blockForLock(FileKey key, std::shared_ptr<SharedWait> wait)
{
    int rc;
    do
        rc = ::flock(wait->fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    const int error = rc == 0 ? 0 : errno;
    std::lock_guard<std::mutex> guard(waitsMutex());
    wait->done = true;
    wait->error = error;
    if (error != 0 || wait->waiting == 0) {
        // Nobody to hand it to: closing the only descriptor gives the lock back.
        ::close(wait->fd);
        wait->fd = -1;
        forget(key, wait);
    }
    wait->changed.notify_all();
}

// Lost to another caller of this process waiting for the same file: look again.
constexpr int kLost = -1;

// How often a wait asks whether it was called off.
constexpr std::chrono::milliseconds kCallOffRound { 100 };

// No thread to spare: polls instead.
int pollForLock(int fd, qint64 timeoutMs, const std::function<bool()> &calledOff)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && !(calledOff && calledOff())) {
        QThread::msleep(2);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno != EWOULDBLOCK)
            return errno;
    }
    return EWOULDBLOCK;
}

// 0 when *fd holds the lock within timeoutMs (it may be another descriptor of the same file
// then), EWOULDBLOCK when the time ran out, kLost, or the reason flock failed. *fd is -1 when
// it went to the shared wait.
int waitForLock(int *fd, qint64 timeoutMs, const std::function<bool()> &calledOff)
{
    if (::flock(*fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
    if (errno != EWOULDBLOCK || timeoutMs <= 0)
        return errno;
    struct stat st;
    if (::fstat(*fd, &st) != 0)
        return errno;
    const FileKey key { st.st_dev, st.st_ino };
    std::unique_lock<std::mutex> guard(waitsMutex());
    std::shared_ptr<SharedWait> wait = sharedWaits()[key];
    if (!wait) {
        wait = std::make_shared<SharedWait>();
        wait->fd = *fd;
        try {
            std::thread(blockForLock, key, wait).detach();
        } catch (const std::system_error &) {
            sharedWaits().erase(key);
            guard.unlock();
            return pollForLock(*fd, timeoutMs, calledOff);
        }
        sharedWaits()[key] = wait;
    } else {
        ::close(*fd);
    }
    *fd = -1;
    ++wait->waiting;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto isDone = [&] { return wait->done; };
    if (!calledOff) {
        wait->changed.wait_until(guard, until, isDone);
    } else {
        // A wait called off ends as one that ran out of time.
        while (!calledOff() && std::chrono::steady_clock::now() < until) {
            if (wait->changed.wait_until(
                    guard, std::min(until, std::chrono::steady_clock::now() + kCallOffRound), isDone))
                break;
        }
    }
    --wait->waiting;
    if (!wait->done)
        return EWOULDBLOCK; // the wait goes on for whoever comes next, or ends when it gets the lock
    if (wait->fd < 0)
        return wait->error != 0 ? wait->error : kLost;
    *fd = wait->fd;
    wait->fd = -1;
    forget(key, wait);
    return 0;
}

} // namespace

LockFile::LockFile(QString path)
    : m_path(std::move(path))
{
}

LockFile::~LockFile()
{
    unlock();
}

// A lock taken on a file that someone has since deleted or replaced by name guards nothing: the
// next process opens the new file and locks that.
bool LockFile::stillNamed(int fd) const
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::stat(QFile::encodeName(m_path).constData(), &named) == 0
        && sameFile(held, named);
}

LockFile::Result LockFile::lock(int timeoutMs, const std::function<bool()> &calledOff)
{
    if (isLocked())
        return Result::Locked;
    const QDeadlineTimer deadline(qMax(timeoutMs, 0));
    const QByteArray path = QFile::encodeName(m_path);
    uid_t owner = 0;
    if (const int error = lockOwner(path, &owner)) {
        m_error = reasonOf(error);
        return Result::Failed;
    }
    for (;;) {
        const Opened opened = openTrusted(path, owner);
        if (opened.again)
            continue;
        if (opened.fd < 0) {
            m_error = opened.error;
            return opened.result;
        }
        int fd = opened.fd;
        const int error = opened.locked ? 0 : waitForLock(&fd, deadline.remainingTime(), calledOff);
        if (error == 0 && stillNamed(fd)) {
            m_fd = fd;
            return Result::Locked;
        }
        if (fd >= 0)
            ::close(fd);
        if (error == 0 || error == kLost)
            continue; // what we held or waited for is no longer the lock file, or another took it
        if (error == EWOULDBLOCK)
            return Result::Busy;
        m_error = reasonOf(error);
        return Result::Unavailable;
    }
}

void LockFile::unlock()
{
    if (m_fd < 0)
        return;
    // Closing the only descriptor of the open file gives the lock back; the file stays.
    ::close(m_fd);
    m_fd = -1;
}

bool LockFile::writeNote(const QByteArray &note)
{
    if (m_fd < 0 || ::ftruncate(m_fd, 0) != 0)
        return false;
    qint64 done = 0;
    while (done < note.size()) {
        const ssize_t n = ::pwrite(m_fd, note.constData() + done, size_t(note.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray LockFile::readNote(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | kOpenFlags);
    if (fd < 0)
        return QByteArray();
    QByteArray note(int(kMaxNoteBytes), Qt::Uninitialized);
    struct stat st;
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do
            n = ::pread(fd, note.data(), size_t(note.size()), 0);
        while (n < 0 && errno == EINTR);
    }
    ::close(fd);
    note.resize(int(qMax<ssize_t>(n, 0)));
    return note;
}

bool LockFile::firstTimeWithout(const QString &path)
{
    static QMutex mutex;
    static QSet<QString> told;
    QMutexLocker guard(&mutex);
    if (told.contains(path))
        return false;
    told.insert(path);
    return true;
}

} // namespace platform
