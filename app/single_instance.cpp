#include "app/single_instance.h"

#include "app/app_log.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long a later start keeps trying to reach a first copy that holds the lock but does not
// listen yet (it is still starting).
constexpr int kReachFirstMs = 3000;

// The longest path a local socket can have (the address holds it with its terminating zero).
constexpr int kMaxSocketPath = int(sizeof(sockaddr_un::sun_path)) - 1;

// The user's own runtime folder; empty where Qt finds none of his (XDG_RUNTIME_DIR unset and
// its stand-in in the temporary folder made first by another user, as under su or ssh).
QString runtimeFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

// The data the guard protects: the per-user data folder.
QString dataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return folder;
}

// A name of the data folder's own: copies on other data may share a runtime folder.
QByteArray dataKey(const QString &dataFolder)
{
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    return QFile::encodeName(canonical.isEmpty() ? dataFolder : canonical);
}

QString nameOf(const QByteArray &key, const char *suffix)
{
    const QByteArray tag = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("/Plenvo-") + QString::fromLatin1(tag) + QLatin1String(suffix);
}

// Where the first copy listens when it can: the runtime folder, under a name of its data
// folder's own. Empty without a runtime folder or when that path is too long for a socket.
QString socketInRuntimeFolder(const QString &runtimeFolder, const QString &dataFolder)
{
    if (runtimeFolder.isEmpty())
        return QString();
    const QString path = runtimeFolder + nameOf(dataKey(dataFolder), ".socket");
    return QFile::encodeName(path).size() <= kMaxSocketPath ? path : QString();
}

// The private folders' names, as a template for mkdtemp.
const QByteArray kPrivateFolderName = "plenvo-XXXXXX";

// A real folder (no link) of this user's that nobody else can enter.
bool isPrivateFolder(const QByteArray &folder)
{
    struct stat st;
    return ::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 07777) == 0700;
}

// A folder for the socket elsewhere, that only this user can enter, under a name nobody can tell
// beforehand: another user could make a fixed name in the shared temporary folder first and so
// get the requests or keep the socket from being made. Empty when none can be made.
QString makePrivateFolder(int socketNameSize)
{
    QStringList bases { QDir::tempPath() };
    if (bases.first() != QLatin1String("/tmp"))
        bases << QStringLiteral("/tmp"); // shorter, where TMPDIR is too long for a socket
    for (const QString &base : bases) {
        QByteArray folder = QFile::encodeName(base) + '/' + kPrivateFolderName;
        if (folder.size() + socketNameSize > kMaxSocketPath)
            continue;
        if (!::mkdtemp(folder.data())) {
            qCWarning(lcApp).noquote() << "访问出错: cannot make a folder in" << base << std::strerror(errno);
            continue;
        }
        if (isPrivateFolder(folder))
            return QFile::decodeName(folder);
        qCWarning(lcApp).noquote() << "访问出错:" << folder
                                   << "is not a folder of this user's with mode 0700; it holds no socket";
    }
    return QString();
}

// A copy that ended without closing (a crash) left its socket in a private folder, which the
// lock's note still names: both go. Anything else the note names is left alone.
void removeLeftPrivateFolder(const QByteArray &socket)
{
    const QByteArray folder = socket.left(qMax(socket.lastIndexOf('/'), 0));
    const QByteArray name = folder.mid(folder.lastIndexOf('/') + 1);
    if (name.size() != kPrivateFolderName.size() || !name.startsWith("plenvo-") || !isPrivateFolder(folder))
        return;
    ::unlink(socket.constData());
    ::rmdir(folder.constData());
}

// Whether the lock is there to be had, now or once its holder ends. Any other result (the file
// cannot be made or opened, the file system refuses locks) means it cannot be had.
bool canBeHad(platform::LockFile::Result result)
{
    switch (result) {
    case platform::LockFile::Result::Locked:
    case platform::LockFile::Result::Busy: return true;
    default: return false;
    }
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(QObject *parent)
    : SingleInstanceGuard(dataFolder(), runtimeFolder(), parent)
{
}

SingleInstanceGuard::SingleInstanceGuard(
    const QString &dataFolder, const QString &runtimeFolder, QObject *parent)
    : QObject(parent)
    , m_dataFolder(dataFolder)
    , m_dataLock(dataFolder + QStringLiteral("/Plenvo.lock"))
    , m_runtimeLock(
          (runtimeFolder.isEmpty() ? QDir::tempPath() : runtimeFolder) + nameOf(dataKey(dataFolder), ".lock"))
    , m_runtimeSocket(socketInRuntimeFolder(runtimeFolder, dataFolder))
{
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_server.isListening()) {
        m_server.close();
        QLocalServer::removeServer(m_socketPath);
    }
    if (!m_privateFolder.isEmpty())
        ::rmdir(QFile::encodeName(m_privateFolder).constData());
}

SingleInstanceGuard::Outcome SingleInstanceGuard::checkOtherInstance()
{
    platform::LockFile *lock = &m_dataLock;
    if (canBeHad(m_dataLock.lock(0))) {
        qCInfo(lcApp).noquote() << "single-copy guard: the lock in the data folder," << m_dataLock.path();
    } else {
        // Without it, copies of other sessions are not seen, but those of this one still take
        // turns, as they did when the guard lived in the runtime folder alone.
        const QString dataError = m_dataLock.path() + QStringLiteral(": ") + m_dataLock.error();
        if (!canBeHad(m_runtimeLock.lock(0))) {
            qCWarning(lcApp).noquote()
                << "访问出错: no single-copy guard, this copy may run beside another:" << dataError << "and"
                << m_runtimeLock.path() + QStringLiteral(": ") + m_runtimeLock.error();
            return Outcome::First;
        }
        lock = &m_runtimeLock;
        qCWarning(lcApp).noquote() << "single-copy guard: the lock in the runtime folder,"
                                   << m_runtimeLock.path()
                                   << "- the data folder's cannot be had:" << dataError;
    }
    if (lock->isLocked()) {
        listen(*lock);
        return Outcome::First;
    }
    return reachFirstInstance(*lock);
}

SingleInstanceGuard::Outcome SingleInstanceGuard::reachFirstInstance(platform::LockFile &lock)
{
    const QDeadlineTimer deadline(kReachFirstMs);
    do {
        // The first copy notes its socket once it listens, which may be in a moment; it may also
        // have ended meanwhile, and then this start is the first. A copy that could not note it
        // (a full disk) listens where this one would in the same runtime folder, if it has one.
        QString path = QFile::decodeName(platform::LockFile::readNote(lock.path()).trimmed());
        if (path.isEmpty())
            path = m_runtimeSocket;
        if (!path.isEmpty()) {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
                socket.write(QByteArray::number(kActivateRequest) + '\n');
                const bool sent = socket.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 1)));
                socket.disconnectFromServer();
                if (sent)
                    return Outcome::Notified;
            }
        }
        QThread::msleep(20);
        if (lock.lock(0) == platform::LockFile::Result::Locked) {
            listen(lock);
            return Outcome::First;
        }
    } while (!deadline.hasExpired());
    qCWarning(lcApp).noquote() << "another copy runs on" << m_dataFolder << "and did not answer";
    return Outcome::Unreachable;
}

void SingleInstanceGuard::listen(platform::LockFile &lock)
{
    // We hold the lock, so a socket still there was left by a copy that died.
    removeLeftPrivateFolder(platform::LockFile::readNote(lock.path()).trimmed());
    // The note names no socket until this copy listens: one that an earlier copy named may be
    // another user's by now (its private folder gone, and made again by him), and later starts
    // would send him their requests.
    if (!lock.writeNote(QByteArray()))
        qCWarning(lcApp).noquote() << "访问出错: cannot empty the note in" << lock.path();
    m_socketPath = m_runtimeSocket;
    if (m_socketPath.isEmpty()) {
        const QString name = nameOf(dataKey(m_dataFolder), ".socket");
        m_privateFolder = makePrivateFolder(QFile::encodeName(name).size());
        if (m_privateFolder.isEmpty()) {
            qCWarning(lcApp).noquote()
                << "访问出错: no folder for the socket - later starts cannot reach this copy";
            return;
        }
        m_socketPath = m_privateFolder + name;
    } else {
        QLocalServer::removeServer(m_socketPath);
    }
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_socketPath)) {
        qCWarning(lcApp) << "访问出错" << m_socketPath << m_server.errorString();
        return;
    }
    // Later starts find the socket through the lock file, whatever runtime folder they have.
    if (!lock.writeNote(QFile::encodeName(m_socketPath) + '\n')) {
        lock.writeNote(QByteArray()); // no part of the path either
        qCWarning(lcApp).noquote() << "访问出错: cannot note the socket in" << lock.path()
                                   << (m_privateFolder.isEmpty()
                                              ? "- only starts from this runtime folder find this copy"
                                              : "- later starts cannot find this copy");
    }
}

void SingleInstanceGuard::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        // A request may already be buffered, and the caller hangs up right after sending it.
        auto drain = [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine().trimmed().toInt() == kActivateRequest)
                    emit activationRequested();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, drain);
        connect(socket, &QLocalSocket::disconnected, this, [socket, drain] {
            drain();
            socket->deleteLater();
        });
        drain();
    }
}
