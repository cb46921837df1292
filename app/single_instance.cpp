#include "app/single_instance.h"

#include "app/app_log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

// How long a later start keeps trying to reach a first copy that holds the lock but does not
// listen yet (it is still starting).
constexpr int kReachFirstMs = 3000;

} // namespace

SingleInstanceGuard::SingleInstanceGuard(QObject *parent)
    : QObject(parent)
{
    const QString folder = runtimeFolder();
    m_socketPath = folder + QStringLiteral("/Plenvo.socket");
    m_lock = std::make_unique<QLockFile>(folder + QStringLiteral("/Plenvo.lock"));
    // The lock stays as long as the first copy runs; only a dead holder makes it stale, never
    // its age.
    m_lock->setStaleLockTime(0);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_server.isListening()) {
        m_server.close();
        QLocalServer::removeServer(m_socketPath);
    }
}

QString SingleInstanceGuard::runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

bool SingleInstanceGuard::checkOtherInstance()
{
    if (m_lock->tryLock(0)) {
        listen();
        return false;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // The lock cannot even be tried (no writable runtime folder): run as the only copy,
        // as a start that could not reach the guard always did.
        qCWarning(lcApp) << "访问出错" << m_lock->error();
        return false;
    }
    notifyFirstInstance();
    return true;
}

bool SingleInstanceGuard::notifyFirstInstance()
{
    const QDeadlineTimer deadline(kReachFirstMs);
    do {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
            socket.write(QByteArray::number(kActivateRequest) + '\n');
            const bool sent = socket.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 1)));
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    qCWarning(lcApp) << "the running copy did not answer";
    return false;
}

void SingleInstanceGuard::listen()
{
    // We hold the lock, so a socket file still there was left by a copy that died.
    QLocalServer::removeServer(m_socketPath);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_socketPath))
        qCWarning(lcApp) << "访问出错" << m_server.errorString();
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
