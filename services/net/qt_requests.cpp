#include "qt_requests.h"

#include "bounded_body.h"
#include "net_log.h"
#include "redaction.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace MyDefine {

namespace {

constexpr int waitMs = 1000;
// What Qt may hold for us between two reads.
constexpr qint64 readBufferBytes = 256 * 1024;

// Asks for the usual codings itself, so that Qt leaves the body coded and the reading below
// decodes it within the bound (Qt would unpack a whole reply of any size first).
QNetworkRequest boundedRequest(const QString &url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    return request;
}

// Reads the reply as it comes, within limit, until it ends, goes over its bound or the time
// limit passes. After a time-out body holds whatever had come.
struct BoundedReading
{
    std::unique_ptr<net::BoundedBody> body;
    bool over = false;

    void take(QNetworkReply *reply, qint64 limit)
    {
        if (!body)
            body = std::make_unique<net::BoundedBody>(
                limit, net::BoundedBody::codingOf(reply->rawHeader("Content-Encoding")));
        if (over)
            return;
        if (!body->append(reply->readAll())) {
            over = true;
            reply->abort();
        }
    }

    void run(QNetworkReply *reply, qint64 limit)
    {
        reply->setReadBufferSize(readBufferBytes);
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        // A reply that announces more than its bound ends before its body is read, so that Qt's
        // network thread does not fill memory with it while this thread waits for its turn.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [this, reply, limit] {
            bool known = false;
            const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && announced > limit && !over) {
                over = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [this, reply, limit] { take(reply, limit); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(waitMs);
        if (!reply->isFinished())
            loop.exec();
        take(reply, limit);
        if (over)
            qCWarning(lcNet).noquote() << "reply over its bound of" << limit << "bytes, request ended:"
                                       << net::redactForLog(reply->url().toString(QUrl::RemoveQuery));
    }

    // Why the reading gave nothing: empty when it went well.
    QString failure(QNetworkReply *reply) const
    {
        if (over)
            return QStringLiteral("reply too large");
        if (body && body->broken())
            return QStringLiteral("reply could not be decoded");
        return reply->error() != QNetworkReply::NoError ? reply->errorString() : QString();
    }
};

} // namespace

QByteArray postJson(const QString &url, const QByteArray &body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request = boundedRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = manager.post(request, body);
    BoundedReading reading;
    reading.run(reply, net::kMaxTextReplyBytes);
    const QString failure = reading.failure(reply);
    if (!failure.isEmpty()) {
        qCDebug(lcNet).noquote() << failure;
        reply->deleteLater();
        return {};
    }
    const QByteArray answer = reading.body->take();
    // The manager drops an unfinished request when it goes at the end of the call.
    delete reply;
    return answer;
}

void downloadImage(const QString &imageUrl, const QString &savePath)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(boundedRequest(imageUrl));
    BoundedReading reading;
    reading.run(reply, net::kMaxImageBytes);
    const QString failure = reading.failure(reply);
    if (!failure.isEmpty()) {
        qCDebug(lcNet).noquote()
            << "void MyDefine::downloadImage(const QString& imageUrl, const QString& savePath):Error "
               "downloading image:"
                + failure;
    } else {
        QFile file(savePath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(reading.body->data());
        else
            qCDebug(lcNet) << "void MyDefine::downloadImage(const QString& imageUrl, const QString& "
                              "savePath):Failed to open file for writing";
    }
    delete reply;
}

} // namespace MyDefine
