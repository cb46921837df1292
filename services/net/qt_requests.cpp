#include "qt_requests.h"

#include "bounded_body.h"
#include "http_client.h"
#include "net_log.h"

#include "platform/save_file.h"

#include <QLocale>
#include <QUrl>

#include <curl/curl.h>

namespace MyDefine {

namespace {

// The language line Qt's network module sends, from the system's locale.
QByteArray acceptLanguage()
{
    const QString locale = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (locale == QLatin1String("C"))
        return "en,*";
    if (locale.startsWith(QLatin1String("en-")))
        return locale.toLatin1() + ",*";
    return locale.toLatin1() + ",en,*";
}

// The header lines of a request, in the order Qt's network module sent them; libcurl adds only
// the host line in front. The empty "Accept:" and "Expect:" keep out libcurl's own.
HttpClient::HeaderList headerLines(const QByteArray *postBody)
{
    HttpClient::HeaderList lines { "Accept-Encoding: gzip, deflate" };
    if (postBody) {
        lines.push_back("Content-Type: application/json");
        lines.push_back("Content-Length: " + QByteArray::number(postBody->size()));
    }
    lines.push_back("Connection: Keep-Alive");
    lines.push_back("Accept-Language: " + acceptLanguage());
    lines.push_back("User-Agent: Mozilla/5.0");
    lines.push_back("Accept:");
    lines.push_back("Expect:");
    return lines;
}

// One request of at most kPlainRequestTimeoutSeconds; the decoded reply, or why there is none.
struct Answer
{
    QByteArray body;
    QString failure; // empty when the whole reply came
};

Answer send(const QString &url, const QByteArray *postBody, qint64 limit)
{
    HttpClient client;
    client.setReplyLimit(limit);
    client.setDecodeReplies(true);
    client.setHttp11Only(true);
    Answer answer;
    // libcurl would guess a scheme for an address without one; only web addresses are fetched.
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        answer.failure = QStringLiteral("not a web address");
        return answer;
    }
    const QByteArray address = parsed.toEncoded(QUrl::RemoveFragment);
    const HttpClient::HeaderList headers = headerLines(postBody);
    int status = 0;
    const int result = postBody
        ? client.postWithCaFile(
            address, *postBody, status, answer.body, headers, nullptr, kPlainRequestTimeoutSeconds, 0)
        : client.get(address, status, answer.body, headers, nullptr, kPlainRequestTimeoutSeconds, 0);
    // Only a transfer that ended whole counts; an error status carries no usable reply.
    if (result != CURLE_OK)
        answer.failure = QString::fromUtf8(curl_easy_strerror(CURLcode(result)));
    else if (status >= 400)
        answer.failure = QStringLiteral("HTTP status %1").arg(status);
    if (!answer.failure.isEmpty())
        answer.body.clear();
    return answer;
}

} // namespace

QByteArray postJson(const QString &url, const QByteArray &body)
{
    const Answer answer = send(url, &body, net::kMaxTextReplyBytes);
    if (!answer.failure.isEmpty())
        qCDebug(lcNet).noquote() << answer.failure;
    return answer.body;
}

void downloadImage(const QString &imageUrl, const QString &savePath)
{
    const Answer answer = send(imageUrl, nullptr, net::kMaxImageBytes);
    if (!answer.failure.isEmpty()) {
        qCDebug(lcNet).noquote()
            << "void MyDefine::downloadImage(const QString& imageUrl, const QString& savePath):Error "
               "downloading image:"
                + answer.failure;
        return;
    }
    QString why;
    if (!platform::saveFileWhole(savePath, answer.body, &why))
        qCDebug(lcNet).noquote() << "void MyDefine::downloadImage(const QString& imageUrl, const QString& "
                                    "savePath):Failed to open file for writing"
                                 << why;
}

} // namespace MyDefine
