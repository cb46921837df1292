#pragma once

#include "services/game_show.h"
#include "services/net/http_client.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>

// The transfers of the promoted-software page. Each runs on a thread of its own and reports
// through queued signals; nothing here touches a widget.
namespace promoted {

// The file name an installer address gives: the last part of its path. Empty, "." and ".."
// become "download", and no separator survives, so the file always lands in the folder.
QString downloadFileName(const QString &url);

// Where a download of url into folder goes: folder/name, or with (1), (2), ... before the
// name's first dot when that name is taken on disk, by a transfer in progress (its ".part"
// file) or by a path in reserved.
QString chooseDownloadPath(const QString &folder, const QString &url, const QSet<QString> &reserved);

// A transfer writes here and is renamed to its path only when it is whole.
inline QString partialPath(const QString &path)
{
    return HttpClient::partialDownloadPath(path);
}

// One installer download. Runs on its download thread: fetches url into the ".part" file of
// path over verified TLS, and renames it to path only after a complete answer with status 200.
// Anything else (refused, reset, cut short, an error status, a plain http address, cancel)
// leaves neither file behind.
class DownloadWorker : public QObject
{
    Q_OBJECT
public:
    struct Job
    {
        QString url;
        QString path;
        QString caFile; // empty: the system's store
        quint64 row = 0;
        std::shared_ptr<std::atomic<bool>> cancel;
        double announcedMegabytes = 0; // the list's "file_size"; bounds the download
    };

    explicit DownloadWorker(Job job);

    // Does the whole job on the calling thread, then asks that thread to quit.
    void run();

    // Waits between the transfer's return and the end of the thread.
    static constexpr int kSettleMs = 1000;

signals:
    void transferStarted(const QString &path, quint64 row);
    void transferReturned(const QString &path, quint64 row, bool ok);
    void finished(const QString &path, quint64 row, bool ok);

private:
    bool transfer();

    Job m_job;
};

// Loads logos on one loader thread, into the cache file of its position.
class LogoWorker : public QObject
{
    Q_OBJECT
public:
    LogoWorker(QString cacheFile, QString caFile, std::shared_ptr<std::atomic<bool>> cancel);

    // Fetches item's logo into the cache file, decodes it (a missing or broken file gives an
    // empty picture), removes the file and reports the item with its logo.
    void load(GameShow::InitStruct item);

signals:
    void loaded(const GameShow::InitStruct &item);

private:
    QString m_cacheFile;
    QString m_caFile;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};

} // namespace promoted
