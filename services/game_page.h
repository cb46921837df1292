#pragma once

#include "services/game_show.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>

class MyPrompt;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QThread;
class QVBoxLayout;

namespace net {
class AsyncRequests;
}
namespace promoted {
class LogoWorker;
}

// The promoted-software page: tiles of the programs the account server promotes, four to a
// row, and a download manager that fetches their installers into the download folder (at
// most three at a time, each on a thread of its own), asks before it runs a downloaded
// installer, and opens installed programs. It asks for the list once, when it is built, and
// loads the logos on at most three loader threads.
class MyGame : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString caFile; // trusted CA for the transfers; empty: the system's store
    };

    static constexpr int kMaxDownloads = 3;
    static constexpr int kMaxLogoLoaders = 3;
    static constexpr int kColumns = 4;

    // parent only owns the page; it stays a window of its own.
    explicit MyGame(QWidget *parent = nullptr, const Options &options = Options());
    // Saves the download folder, ends every transfer (their files go) and waits a bounded
    // time for the threads; a thread that does not end in time is left to end alone.
    ~MyGame() override;

    // Writes the download folder into "/Event4.data"; false (logged) when it could not.
    static bool saveDownloadFolder(const QString &folder);

    // One row of the download list.
    struct DownloadRow
    {
        quint64 id = 0;
        QWidget *widget = nullptr;
        QLabel *nameLabel = nullptr;
        QLabel *pathLabel = nullptr;
        QSlider *slider = nullptr;
        QLabel *statusLabel = nullptr;
        QPushButton *folderButton = nullptr;
        QPushButton *closeButton = nullptr;
        QPointer<GameShow> tile;
        QString filePath; // chosen when its transfer starts
        QPointer<QThread> thread;
        QPointer<QTimer> progressTimer;
        std::shared_ptr<std::atomic<bool>> cancel;
    };

    QList<GameShow *> tiles;
    QWidget *section = nullptr;
    QWidget *panel = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *contentWidget = nullptr;
    QPushButton *downloadListButton = nullptr;
    QPushButton *folderButton = nullptr;
    QPushButton *clearButton = nullptr;
    QString downloadFolder;
    QWidget *downloadPanel = nullptr;
    QScrollArea *downloadScroll = nullptr;
    QWidget *downloadContent = nullptr;
    QList<quint64> waitingRows; // oldest first
    QList<quint64> downloadRows; // every row, oldest first
    QTimer queueTimer;
    int runningDownloads = 0;

    DownloadRow *row(quint64 id);

    // A tile's request: 0 download, 2 run its installer, 3 open its program.
    void onTileAction(GameShow *tile, int ST);
    void loadDownloadFolder();
    void showDownloadList();
    void changeDownloadFolder();
    void clearDownloads();
    void cancelDownload(quint64 id);
    // "/Event4.data" in the application data folder.
    static QString downloadFolderFile();
    // The logo cache file of loader position n.
    static QString logoCacheFile(int n);

signals:
    void threadFile(const QString &filePath, quint64 row);
    void endThreadFile(const QString &filePath, quint64 row, bool ok);
    void endThread(const QString &filePath, quint64 row, bool ok);
    void photodownloadOK(const GameShow::InitStruct &item);

private:
    struct LogoLoader
    {
        QThread *thread = nullptr;
        promoted::LogoWorker *worker = nullptr;
        bool busy = false;
    };

    void buildForm();
    void buildDownloadPanel();
    QWidget *buildSection(const QString &title);
    void placeTile(GameShow *tile);
    void onPromoteList(const QJsonObject &reply);
    void queueLogoDownload(const GameShow::InitStruct &item);
    void giveLogo(int loader, const GameShow::InitStruct &item);
    void onLogoLoaded(int loader, const GameShow::InitStruct &item);
    void addTile(const GameShow::InitStruct &item);
    void addDownloadRow(GameShow *tile);
    void startNextDownload();
    void startDownload(quint64 id);
    void onDownloadStarted(const QString &path, quint64 id);
    void updateProgress(quint64 id);
    void onDownloadFinished(const QString &path, quint64 id, bool ok);
    void runDownloadedInstaller(const QString &path, quint64 id, bool ok);
    void onDownloadThreadFinished(QThread *thread);
    QString programFile(GameShow *tile);
    void installApp(GameShow *tile);
    void openApp(GameShow *tile);
    // Names the installer and runs it only on "确定".
    void confirmInstaller(GameShow *tile, const QString &path);
    void runInstaller(GameShow *tile, const QString &path);
    // A file this page fetched, or one inside the download folder.
    bool isOwnDownload(const QString &path) const;
    void endThreads();

    Options m_options;
    std::unique_ptr<net::AsyncRequests> m_requests;
    QList<LogoLoader> m_loaders;
    QList<GameShow::InitStruct> m_logoQueue;
    std::shared_ptr<std::atomic<bool>> m_logoCancel;
    QHash<quint64, DownloadRow> m_rows;
    QSet<QThread *> m_downloadThreads;
    QSet<QString> m_reservedPaths; // files of transfers in progress
    QSet<QString> m_fetched; // files this page fetched whole
    quint64 m_nextRow = 1;
    QHBoxLayout *m_openRow = nullptr;
    int m_openIndex = -1;
    QList<QWidget *> m_placeholders;
};
