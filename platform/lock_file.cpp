#include "platform/lock_file.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// A note is a line or two; anything longer is not ours.
constexpr qint64 kMaxNoteBytes = 4096;

// One blocking flock, waited for with a bound. The kernel wakes a blocked waiter the moment the
// holder lets go, so writers that follow each other closely take turns; a waiter that only
// polled would mostly lose to a holder that locks again at once.
struct Waiter
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    int error = 0;
};

// Runs on a thread of its own with a duplicate of the caller's descriptor. A lock granted here
// belongs to the open file both descriptors share, so it stays with the caller's; if the caller
// gave up meanwhile and closed its own, closing this last one gives the lock back at once.
void blockForLock(int fd, const std::shared_ptr<Waiter> &waiter)
{
    int rc;
    do
        rc = ::flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    const int error = rc == 0 ? 0 : errno;
    ::close(fd);
    {
        std::lock_guard<std::mutex> guard(waiter->mutex);
        waiter->done = true;
        waiter->error = error;
    }
    waiter->changed.notify_all();
}

// 0 when fd got the lock within timeoutMs, else EWOULDBLOCK or the reason flock failed.
int waitForLock(int fd, qint64 timeoutMs)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
    if (errno != EWOULDBLOCK || timeoutMs <= 0)
        return errno;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return errno;
    auto waiter = std::make_shared<Waiter>();
    try {
        std::thread(blockForLock, copy, waiter).detach();
    } catch (const std::system_error &) {
        // No thread to spare: poll instead.
        ::close(copy);
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            QThread::msleep(2);
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                return 0;
            if (errno != EWOULDBLOCK)
                return errno;
        }
        return EWOULDBLOCK;
    }
    std::unique_lock<std::mutex> guard(waiter->mutex);
    if (!waiter->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return waiter->done; }))
        return EWOULDBLOCK; // the caller closes fd, which ends the wait's claim
    return waiter->error;
}

} // namespace

LockFile::LockFile(QString path, int mode)
    : m_path(std::move(path))
    , m_mode(mode)
{
}

LockFile::~LockFile()
{
    unlock();
}

int LockFile::openLockFile()
{
    const QByteArray native = QFile::encodeName(m_path);
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, m_mode);
    // flock needs no right to write: a lock file made by someone else may be read-only to us.
    if (fd < 0 && errno == EACCES)
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd;
}

// A lock taken on a file that someone has since deleted or replaced by name guards nothing: the
// next process opens the new file and locks that.
bool LockFile::stillNamed(int fd) const
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::stat(QFile::encodeName(m_path).constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

LockFile::Result LockFile::lock(int timeoutMs)
{
    if (isLocked())
        return Result::Locked;
    const QDeadlineTimer deadline(qMax(timeoutMs, 0));
    for (;;) {
        const int fd = openLockFile();
        if (fd < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return Result::Failed;
        }
        const int error = waitForLock(fd, deadline.remainingTime());
        if (error == 0 && stillNamed(fd)) {
            m_fd = fd;
            return Result::Locked;
        }
        ::close(fd);
        if (error != 0 && error != EWOULDBLOCK) {
            m_error = QString::fromLocal8Bit(std::strerror(error));
            return Result::Failed;
        }
        if (error == EWOULDBLOCK || deadline.hasExpired())
            return Result::Busy;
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
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(kMaxNoteBytes) : QByteArray();
}

} // namespace platform
