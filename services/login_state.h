#pragma once

#include "services/net/net_json.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

namespace net {
class AsyncRequests;
}

// The log-in file "User Data/setting" in the application data folder: the "data" object of a
// successful log-in check. Written atomically with mode 0600 (it holds the token).
QString loginFilePath();
QString avatarFilePath();
bool saveLoginFile(const QJsonObject &data);
// Empty when there is no file, or it holds no JSON object.
QJsonObject readLoginFile();
void removeLoginFile();

// What a profile load found.
struct ProfileState
{
    int level = 0; // 0 logged out, 1 logged in
    int userId = 0;
    QString userName;
    QJsonObject profile;
    QString avatarPath;
};

// Reloads the log-in from the log-in file and the account server, off the GUI thread: the
// profile request and the avatar download run on the request workers and the result comes back
// through finished(). A reply that refuses the token logs out (the file goes); a server that
// cannot be reached leaves the user logged in with what was known before.
class ProfileLoader : public QObject
{
    Q_OBJECT

public:
    explicit ProfileLoader(net::AsyncRequests *requests = nullptr, QObject *parent = nullptr);

    // Starts a reload from the given state; a reload already running is superseded.
    void load(const ProfileState &current);

signals:
    void finished(const ProfileState &state);

private:
    void onProfile(const net::AccountReply &reply);
    void onAvatar(const QString &imageUrl, const QString &savePath);

    QPointer<net::AsyncRequests> m_requests;
    ProfileState m_state;
    bool m_waitingProfile = false;
    bool m_waitingAvatar = false;
};

Q_DECLARE_METATYPE(ProfileState)
