#include "services/game_transfers.h"

#include "services/net/http_client.h"
#include "services/promoted_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

namespace promoted {

QString downloadFileName(const QString &url)
{
    QString name = QUrl(url).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.remove(QChar(0));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("download");
    return name;
}

QString chooseDownloadPath(const QString &folder, const QString &url, const QSet<QString> &reserved)
{
    const QString name = downloadFileName(url);
    const auto taken = [&reserved](const QString &path) {
        return reserved.contains(path) || QFileInfo::exists(path) || QFileInfo::exists(partialPath(path));
    };
    QString path = folder + QLatin1Char('/') + name;
    if (!taken(path))
        return path;
    // The number goes before the first dot; a name without one gets a trailing dot.
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    for (int n = 1;; ++n) {
        path = folder + QLatin1Char('/') + base + QLatin1Char('(') + QString::number(n) + QLatin1String(").")
            + suffix;
        if (!taken(path))
            return path;
    }
}

DownloadWorker::DownloadWorker(Job job)
    : m_job(std::move(job))
{
}

void DownloadWorker::run()
{
    emit transferStarted(m_job.path, m_job.row);
    const bool ok = transfer();
    qCDebug(lcPromoted) << "下载线程：" << QThread::currentThreadId();
    emit transferReturned(m_job.path, m_job.row, ok);
    // The settling wait, in short slices so that a cancel or the page's end is not held up.
    for (int waited = 0; waited < kSettleMs && !m_job.cancel->load(); waited += 20)
        QThread::msleep(20);
    emit finished(m_job.path, m_job.row, ok && !m_job.cancel->load());
    QThread::currentThread()->quit();
}

bool DownloadWorker::transfer()
{
    if (!m_job.url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        qCWarning(lcPromoted).noquote() << "refused an installer that does not come over https:" << m_job.url;
        return false;
    }
    const QByteArray ca = QFile::encodeName(m_job.caFile);
    HttpClient client;
    client.setAbortFlag(m_job.cancel.get());
    client.setFileLimit(net::downloadBound(m_job.announcedMegabytes));
    int status = 0;
    // The client fetches into the ".part" file and puts it in place only when it is whole.
    const int result = client.downloadToFile(
        m_job.url.toUtf8(), m_job.path.toUtf8(), m_job.caFile.isEmpty() ? nullptr : ca.constData(), &status);
    if (result != CURLE_OK || status != 200) {
        qCDebug(lcPromoted) << "download failed:" << result << "status" << status;
        return false;
    }
    // Cancelled as it ended: nothing stays.
    if (m_job.cancel->load()) {
        QFile::remove(m_job.path);
        return false;
    }
    return true;
}

LogoWorker::LogoWorker(QString cacheFile, QString caFile, std::shared_ptr<std::atomic<bool>> cancel)
    : m_cacheFile(std::move(cacheFile))
    , m_caFile(std::move(caFile))
    , m_cancel(std::move(cancel))
{
}

void LogoWorker::load(GameShow::InitStruct item)
{
    HttpClient client;
    client.setAbortFlag(m_cancel.get());
    client.setFileLimit(net::kMaxImageBytes);
    const QByteArray ca = QFile::encodeName(m_caFile);
    int status = 0;
    // A failed fetch leaves what was there: only this fetch's file may show as this logo.
    const int result = client.downloadToFile(
        item.logoUrl.toUtf8(), m_cacheFile.toUtf8(), m_caFile.isEmpty() ? nullptr : ca.constData(), &status);
    item.logo = result == CURLE_OK ? QImage(m_cacheFile) : QImage();
    QFile::remove(m_cacheFile);
    if (!m_cancel->load())
        emit loaded(item);
}

} // namespace promoted
