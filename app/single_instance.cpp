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

namespace {

// How long a later start keeps trying to reach a first copy that holds the lock but does not
// listen yet (it is still starting).
constexpr int kReachFirstMs = 3000;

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

} // namespace

SingleInstanceGuard::SingleInstanceGuard(QObject *parent)
    : SingleInstanceGuard(dataFolder(), parent)
{
}

SingleInstanceGuard::SingleInstanceGuard(const QString &dataFolder, QObject *parent)
    : QObject(parent)
    , m_dataFolder(dataFolder)
    , m_lock(dataFolder + QStringLiteral("/Plenvo.lock"))
    , m_socketPath(socketPath(dataFolder))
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

QString SingleInstanceGuard::socketPath(const QString &dataFolder)
{
    // Copies on other data may share the runtime folder; each listens under a name of its own.
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    const QByteArray key = QFile::encodeName(canonical.isEmpty() ? dataFolder : canonical);
    const QByteArray tag = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
    return runtimeFolder() + QStringLiteral("/Plenvo-") + QString::fromLatin1(tag)
        + QStringLiteral(".socket");
}

SingleInstanceGuard::Outcome SingleInstanceGuard::checkOtherInstance()
{
    switch (m_lock.lock(0)) {
    case platform::LockFile::Result::Locked: listen(); return Outcome::First;
    case platform::LockFile::Result::Failed:
        // The lock cannot even be tried (no writable data folder): run as the only copy, as a
        // start that could not reach the guard always did.
        qCWarning(lcApp).noquote() << "访问出错" << m_lock.path() << m_lock.error();
        return Outcome::First;
    case platform::LockFile::Result::Busy: break;
    }
    return reachFirstInstance();
}

SingleInstanceGuard::Outcome SingleInstanceGuard::reachFirstInstance()
{
    const QDeadlineTimer deadline(kReachFirstMs);
    do {
        // The first copy notes its socket once it listens, which may be in a moment; it may also
        // have ended meanwhile, and then this start is the first.
        const QString path = QFile::decodeName(platform::LockFile::readNote(m_lock.path()).trimmed());
        QLocalSocket socket;
        if (!path.isEmpty()) {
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
        if (m_lock.lock(0) == platform::LockFile::Result::Locked) {
            listen();
            return Outcome::First;
        }
    } while (!deadline.hasExpired());
    qCWarning(lcApp).noquote() << "another copy runs on" << m_dataFolder << "and did not answer";
    return Outcome::Unreachable;
}

void SingleInstanceGuard::listen()
{
    // We hold the lock, so a socket file still there was left by a copy that died.
    QLocalServer::removeServer(m_socketPath);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_socketPath)) {
        qCWarning(lcApp) << "访问出错" << m_server.errorString();
        return;
    }
    // Later starts find the socket through the lock file, whatever runtime folder they have.
    if (!m_lock.writeNote(QFile::encodeName(m_socketPath) + '\n'))
        qCWarning(lcApp).noquote() << "访问出错: cannot note the socket in" << m_lock.path();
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
