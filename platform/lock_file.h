#pragma once

#include <QString>

#include <functional>

namespace platform {

// An exclusive lock between processes: flock on a file that stays in place. The kernel ends the
// lock with its holder however that ends (a crash, kill -9), so a lock is never stale and never
// taken over; deleting a lock file by name could let two holders in at once, so it is never
// deleted.
//
// flock needs no more than the right to open the file, so only a lock file no one else can open
// is ever held: mode 0600, owned by the folder's owner (root writing in the folder of another
// user gives the file to that user) or, for anyone but root, by us. Any other file at the path
// (left wider by an earlier version, or by another user) is not narrowed in place, since whoever
// opened it while it was open to him could keep it locked; it is swapped out at once for a
// fresh file that is already held, and removed. So is anything there that is not a regular file
// (a FIFO): it is opened without waiting, or not at all, and never held.
class LockFile
{
public:
    enum class Result {
        Locked,
        Busy, // another process holds it, still after the wait
        Failed, // the lock file could not be made, opened or replaced; error() says why
        Unavailable, // the file system refuses locks on it (NFS without its lock service); error() says why
    };

    explicit LockFile(QString path);
    ~LockFile(); // gives the lock back
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;

    // Takes the lock, waiting up to timeoutMs for a holder to let go (0: no wait). A wait that
    // gives up leaves nothing behind but, while the holder lives, one thread and descriptor per
    // lock file and process, which the next wait on that file uses again. calledOff, when
    // given, is asked about every tenth of a second while it waits, true giving up (Busy); it
    // must only look (at an atomic flag, say): it is asked with the waits' shared state held.
    Result lock(int timeoutMs, const std::function<bool()> &calledOff = {});
    void unlock();
    bool isLocked() const { return m_fd >= 0; }

    const QString &path() const { return m_path; }
    // The system's reason of the last Failed or Unavailable, in words.
    const QString &error() const { return m_error; }

    // While locked: replaces what the lock file holds (a note for whoever finds it held).
    bool writeNote(const QByteArray &note);
    // What the lock file at path holds; empty when it cannot be read or is no regular file.
    static QByteArray readNote(const QString &path);

    // True only the first time this process asks for path: who goes on without a lock that is
    // Unavailable warns once, not at every write.
    static bool firstTimeWithout(const QString &path);

private:
    bool stillNamed(int fd) const;

    QString m_path;
    int m_fd = -1;
    QString m_error;
};

} // namespace platform
