#include "app/single_instance.h"

#include "app/app_log.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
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

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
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

// A folder with a short path that only this user can enter, for sockets that do not fit in
// the runtime folder. /tmp is sticky, so once it is found to be ours nobody else can swap it;
// one that is not (a link, another owner, a wider mode) is left alone. Empty then.
QString shortPrivateFolder()
{
    const uid_t uid = ::geteuid();
    const QByteArray path = "/tmp/plenvo-" + QByteArray::number(uint(uid));
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcApp).noquote() << "访问出错: cannot make" << path << std::strerror(errno);
        return QString();
    }
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid
        || (st.st_mode & 07777) != 0700) {
        qCWarning(lcApp).noquote() << "访问出错:" << path
                                   << "is not a folder of this user's with mode 0700; it holds no socket";
        return QString();
    }
    return QFile::decodeName(path);
}

// Where the first copy listens: the runtime folder, under a name of its data folder's own, or,
// when that path is too long for a local socket, the short private folder under a name of both.
QString socketPath(const QString &runtimeFolder, const QString &dataFolder)
{
    const QByteArray key = dataKey(dataFolder);
    const QString inRuntimeFolder = runtimeFolder + nameOf(key, ".socket");
    if (QFile::encodeName(inRuntimeFolder).size() <= kMaxSocketPath)
        return inRuntimeFolder;
    const QString folder = shortPrivateFolder();
    if (folder.isEmpty())
        return inRuntimeFolder; // listening fails and says so
    return folder + nameOf(QFile::encodeName(runtimeFolder) + '\0' + key, ".socket");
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
    , m_runtimeLock(runtimeFolder + nameOf(dataKey(dataFolder), ".lock"))
    , m_socketPath(socketPath(runtimeFolder, dataFolder))
{
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_server.isListening()) {
        m_server.close();
        QLocalServer::removeServer(m_socketPath);
    }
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
        // (a full disk) listens where this one would from the same runtime folder.
        QString path = QFile::decodeName(platform::LockFile::readNote(lock.path()).trimmed());
        if (path.isEmpty())
            path = m_socketPath;
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
            socket.write(QByteArray::number(kActivateRequest) + '\n');
            const bool sent = socket.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 1)));
            socket.disconnectFromServer();
            if (sent)
                return Outcome::Notified;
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
    // We hold the lock, so a socket file still there was left by a copy that died.
    QLocalServer::removeServer(m_socketPath);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_socketPath)) {
        qCWarning(lcApp) << "访问出错" << m_socketPath << m_server.errorString();
        return;
    }
    // Later starts find the socket through the lock file, whatever runtime folder they have.
    if (!lock.writeNote(QFile::encodeName(m_socketPath) + '\n'))
        qCWarning(lcApp).noquote() << "访问出错: cannot note the socket in" << lock.path()
                                   << "- only starts from this runtime folder find this copy";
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
