#pragma once

#include <QString>

namespace platform {

// An exclusive lock between processes: flock on a file that stays in place. The kernel ends the
// lock with its holder however that ends (a crash, kill -9), so a lock is never stale and never
// taken over; deleting a lock file by name could let two holders in at once, so it is never
// deleted. Any file at that path will do, an empty one or one left by an older program.
class LockFile
{
public:
    enum class Result {
        Locked,
        Busy, // another process holds it, still after the wait
        Failed, // the lock file could not be made or opened; error() says why
    };

    // mode: of a lock file made anew.
    explicit LockFile(QString path, int mode = 0600);
    ~LockFile(); // gives the lock back
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;

    // Takes the lock, waiting up to timeoutMs for a holder to let go (0: no wait).
    Result lock(int timeoutMs);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }

    const QString &path() const { return m_path; }
    // The system's reason of the last Failed, in words.
    const QString &error() const { return m_error; }

    // While locked: replaces what the lock file holds (a note for whoever finds it held).
    bool writeNote(const QByteArray &note);
    // What the lock file at path holds; empty when it cannot be read.
    static QByteArray readNote(const QString &path);

private:
    int openLockFile();
    bool stillNamed(int fd) const;

    QString m_path;
    int m_mode;
    int m_fd = -1;
    QString m_error;
};

} // namespace platform
