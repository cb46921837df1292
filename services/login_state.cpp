/*
 * Keeps the log-in file and reloads the signed-in profile. The free functions place the log-in
 * file and avatar in the application data folder, write the file atomically with owner-only
 * permissions, read it back as a JSON object and remove it. ProfileLoader::load reads the file,
 * installs its token and asks AsyncRequests for the user info. onProfile then logs out on a
 * rejected reply, keeps the last known state on a failed one, or stores the new profile and
 * requests the avatar, after which onAvatar emits finished. The two waiting flags drop replies
 * that come when no step is pending.
 */
#include "login_state.h"

#include "services/net/async_requests.h"
#include "services/net/q_http.h"
#include "services/net/redaction.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcLogin, "plenvo.services.login", QtInfoMsg)

namespace {

// A folder that cannot be created is only logged; its path is still returned, so the caller's
// later file operation is what fails.
QString appDataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!QDir().mkpath(folder))
        qCDebug(lcLogin).noquote() << QStringLiteral("无法创建文件");
    return folder;
}

} // namespace

QString loginFilePath()
{
    // The file sits one folder below the base, which is why saveLoginFile makes its parent folder
    // itself.
    return appDataFolder() + QStringLiteral("/User Data/setting");
}

QString avatarFilePath()
{
    return appDataFolder() + QStringLiteral("/tou.png");
}

bool saveLoginFile(const QJsonObject &data)
{
    const QString path = loginFilePath();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // QSaveFile writes beside the target and commit() renames it in place, so a failed write
    // leaves the earlier file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(net::jsonBody(data));
    return file.commit();
}

QJsonObject readLoginFile()
{
    return MyDefine::jsonObjectFromText(MyDefine::readUtf8TextFile(loginFilePath()));
}

void removeLoginFile()
{
    const QString path = loginFilePath();
    if (!QFile::exists(path))
        return;
    // Write permission is added first so that a file left read-only can still be deleted on
    // platforms that refuse that.
    if (!QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner))
        qCDebug(lcLogin).noquote() << QStringLiteral("权限不足");
    QFile::remove(path);
}

// A null requests argument means the process-wide AsyncRequests; the QPointer turns null if that
// object is deleted.
ProfileLoader::ProfileLoader(net::AsyncRequests *requests, QObject *parent)
    : QObject(parent)
    , m_requests(requests ? requests : &net::AsyncRequests::instance())
{
    // Registered so that finished can carry a ProfileState across a queued connection.
    qRegisterMetaType<ProfileState>();
    connect(m_requests, &net::AsyncRequests::userInfoFinished, this, &ProfileLoader::onProfile);
    connect(m_requests, &net::AsyncRequests::imageDownloaded, this, &ProfileLoader::onAvatar);
}

void ProfileLoader::load(const ProfileState &current)
{
    // The given state is the starting point: fields this reload does not set keep their values.
    m_state = current;
    m_waitingAvatar = false;
    const QJsonObject file = readLoginFile();
    // No file, or no JSON object in it: logged out at once, with finished emitted before load
    // returns.
    if (file.isEmpty()) {
        m_waitingProfile = false;
        m_state.level = 0;
        m_state.profile = QJsonObject();
        emit finished(m_state);
        return;
    }
    // The token must be set before userInfo() is queued, so that the request carries it.
    setLoginToken(file.value(QLatin1String("token")).toString().toUtf8());
    m_waitingProfile = true;
    m_requests->userInfo();
}

void ProfileLoader::onProfile(const net::AccountReply &reply)
{
    if (!m_waitingProfile)
        return;
    m_waitingProfile = false;
    qCDebug(lcLogin).noquote() << QStringLiteral("获取数据")
                               << net::redactForLog(QJsonDocument(reply.data).toJson(QJsonDocument::Compact));
    // The server refused the token: the saved log-in and the token both go, and the state becomes
    // logged out.
    if (reply.outcome == net::ReplyOutcome::Rejected) {
        m_state.level = 0;
        m_state.profile = QJsonObject();
        removeLoginFile();
        setLoginToken({});
        emit finished(m_state);
        return;
    }
    if (reply.outcome == net::ReplyOutcome::Failed || reply.data.isEmpty()) {
        // A server in trouble or out of reach says nothing about the token: the log-in stays,
        // with the name and avatar last known.
        qCDebug(lcLogin) << "profile request failed (HTTP status" << reply.httpStatus << "); the log-in stays";
        m_state.level = 1;
        // Started without the server: the avatar of the last answer is all there is.
        if (m_state.avatarPath.isEmpty() && QFile::exists(avatarFilePath()))
            m_state.avatarPath = avatarFilePath();
        emit finished(m_state);
        return;
    }
    // Success: the profile replaces the old one and the avatar is fetched into its fixed file;
    // finished waits for that download.
    m_state.profile = reply.data;
    m_state.level = 1;
    m_state.userName = reply.data.value(QLatin1String("username")).toString();
    m_state.userId = reply.data.value(QLatin1String("id")).toInt();
    m_state.avatarPath = avatarFilePath();
    m_waitingAvatar = true;
    m_requests->downloadImage(reply.data.value(QLatin1String("headImg")).toString(), m_state.avatarPath);
}

void ProfileLoader::onAvatar(const QString &, const QString &savePath)
{
    // imageDownloaded is shared by every downloadImage caller, so only the download to this
    // reload's avatar path ends it. It carries no success flag, so finished comes even when the
    // download failed.
    if (!m_waitingAvatar || savePath != m_state.avatarPath)
        return;
    m_waitingAvatar = false;
    emit finished(m_state);
}
