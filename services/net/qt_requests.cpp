#include "qt_requests.h"

#include "net_log.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace MyDefine {

namespace {

constexpr int waitMs = 1000;

// Waits for the reply's end or the time limit, whichever comes first.
void waitForReply(QNetworkReply *reply)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(waitMs);
    if (!reply->isFinished())
        loop.exec();
}

} // namespace

QByteArray postJson(const QString &url, const QByteArray &body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = manager.post(request, body);
    waitForReply(reply);
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcNet).noquote() << reply->errorString();
        reply->deleteLater();
        return {};
    }
    const QByteArray answer = reply->readAll();
    // The manager drops an unfinished request when it goes at the end of the call.
    delete reply;
    return answer;
}

void downloadImage(const QString &imageUrl, const QString &savePath)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(imageUrl, QUrl::TolerantMode)));
    waitForReply(reply);
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcNet).noquote()
            << "void MyDefine::downloadImage(const QString& imageUrl, const QString& savePath):Error "
               "downloading image:"
                + reply->errorString();
    } else {
        QFile file(savePath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(reply->readAll());
        else
            qCDebug(lcNet) << "void MyDefine::downloadImage(const QString& imageUrl, const QString& "
                              "savePath):Failed to open file for writing";
    }
    delete reply;
}

} // namespace MyDefine
