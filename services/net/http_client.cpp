/*
 * Wraps libcurl for text requests and file downloads. request() builds one handle with headers,
 * method, a ReplySink fed by the header and write callbacks, a size bound and shared TLS and abort
 * options, then makes up to retries + 1 attempts. It stops on status 200, on abort, or on a body
 * that is over its bound or cannot be decoded. downloadToFile streams into a partial file through
 * a FileSink, checks the status, the announced length and the abort flag, then syncs the file and
 * moves it over the target only on full success. The abort flag is the client's own or, when it
 * has none, the thread-local one a worker thread installed.
 */
#include "http_client.h"

#include "net_json.h"
#include "net_log.h"
#include "redaction.h"

#include "platform/file_replace.h"

#include <QFile>
#include <QThread>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

void ensureCurlGlobal()
{
    // call_once makes the process-wide libcurl setup happen exactly once, even when several
    // threads start transfers together.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter
{
    void operator()(CURL *h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Where a download's body goes, and how much of it may come. A callback that takes less than
// it was given ends the transfer, so a body over its bound stops where it crosses it.
struct FileSink
{
    QFile *target;
    qint64 limit;
    qint64 taken = 0;
    bool over = false;

    bool fits(qint64 bytes)
    {
        // With a limit of 100, 90 bytes taken and 20 arriving, 20 > 10, so the sink is over and
        // nothing of that piece is written.
        if (bytes > limit - taken) {
            over = true;
            return false;
        }
        taken += bytes;
        return true;
    }
};

size_t writeToFile(char *data, size_t size, size_t count, void *target)
{
    auto &sink = *static_cast<FileSink *>(target);
    // libcurl passes size 1, so count equals the bytes given; returning 0 makes curl end the
    // transfer with a write error.
    const qint64 bytes = qint64(size * count);
    if (!sink.fits(bytes))
        return 0;
    // A short disk write also ends the transfer.
    return sink.target->write(data, bytes) == bytes ? count : 0;
}

// One attempt's reply, gathered within its bound; decoded as it comes when the client decodes
// and the answer names a coding.
struct ReplySink
{
    qint64 limit;
    bool decode;
    QByteArray coding; // the Content-Encoding of the answer being read
    std::unique_ptr<net::BoundedBody> body;

    // Called before every attempt, so a retry builds a new body with that attempt's coding.
    void restart()
    {
        coding.clear();
        body.reset();
    }
    bool over() const { return body && body->overflowed(); }
    bool broken() const { return body && body->broken(); }
};

size_t appendToReply(char *data, size_t size, size_t count, void *target)
{
    auto &sink = *static_cast<ReplySink *>(target);
    // The body is made at its first byte, after the headers, so the answer's Content-Encoding is
    // known by then.
    if (!sink.body)
        sink.body = std::make_unique<net::BoundedBody>(sink.limit,
            sink.decode ? net::BoundedBody::codingOf(sink.coding) : net::BoundedBody::Coding::Identity);
    return sink.body->append(data, qint64(size * count)) ? count : 0;
}

size_t noteReplyHeader(char *data, size_t size, size_t count, void *target)
{
    auto &sink = *static_cast<ReplySink *>(target);
    const QByteArray line(data, int(size * count));
    // Each answer (an interim 100 first, say) starts with its status line.
    if (line.startsWith("HTTP/"))
        sink.coding.clear();
    const int colon = line.indexOf(':');
    // Header names are compared without regard to case or spaces.
    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-encoding")
        sink.coding = line.mid(colon + 1).trimmed();
    // Returning the full size accepts every header line.
    return size * count;
}

// The trace of a verbose transfer; the secrets are looked up once per transfer.
struct Trace
{
    // Filled when the Trace is made, so once per traced transfer.
    QList<QByteArray> secrets = net::logSecrets();
};

int traceLine(CURL *, curl_infotype type, char *data, size_t size, void *context)
{
    const char *prefix = nullptr;
    switch (type) {
    case CURLINFO_TEXT: prefix = "*"; break;
    case CURLINFO_HEADER_OUT: prefix = ">"; break;
    case CURLINFO_HEADER_IN: prefix = "<"; break;
    case CURLINFO_DATA_OUT: prefix = "> data"; break;
    case CURLINFO_DATA_IN: prefix = "< data"; break;
    // Every handled case also returns 0, the value libcurl expects from a debug callback.
    default: return 0; // TLS records
    }
    // The start of each data piece is enough to see what came.
    constexpr size_t shownData = 512;
    const bool isData = type == CURLINFO_DATA_IN || type == CURLINFO_DATA_OUT;
    // Headers and text are logged whole, while data pieces are cut at 512 bytes, with "..." added
    // when cut.
    const QByteArray text(data, int(isData ? qMin(size, shownData) : size));
    const QByteArray shown = net::redactSecrets(text, static_cast<Trace *>(context)->secrets).trimmed();
    qCDebug(lcNet).noquote() << prefix << shown << (isData && size > shownData ? "..." : "");
    return 0;
}

void setTrace(CURL *h, Trace *trace)
{
    if (!trace)
        return;
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, traceLine);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, trace);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
}

void reportOverBound(const QByteArray &url, qint64 limit)
{
    qCWarning(lcNet).noquote() << "reply over its bound of" << limit << "bytes, request ended:"
                               << net::redactForLog(url);
}

int abortCheck(void *flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *abort = static_cast<const std::atomic<bool> *>(flag);
    // A nonzero return makes curl abort the transfer; a null flag never aborts.
    return abort && abort->load() ? 1 : 0;
}

Slist headerList(const HttpClient::HeaderList &lines)
{
    curl_slist *list = nullptr;
    for (const QByteArray &line : lines)
        list = curl_slist_append(list, line.constData());
    // The list must outlive curl_easy_perform, since CURLOPT_HTTPHEADER keeps only the pointer.
    return Slist(list);
}

// Options every transfer shares: verified TLS, web schemes only, abort flag.
void setCommonOptions(CURL *h, const char *caFile, const std::atomic<bool> *abort)
{
    // Keeps libcurl from using signals for timeouts, which worker threads need.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (caFile)
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile);
    // The progress callback, and with it the abort check, is only called while progress is
    // switched on.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, abortCheck);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(abort));
}

// Each thread has its own flag; a RequestQueue thread sets it once when it starts.
thread_local const std::atomic<bool> *threadAbortFlag = nullptr;

} // namespace

void HttpClient::setThreadAbortFlag(const std::atomic<bool> *flag)
{
    threadAbortFlag = flag;
}

const std::atomic<bool> *HttpClient::abortFlag() const
{
    // The client's own flag wins; otherwise the thread's, which may be null.
    return m_abort ? m_abort : threadAbortFlag;
}

int HttpClient::postWithCaFile(const QByteArray &url, const QByteArray &body, int &status, QByteArray &reply,
    const HeaderList &headers, const char *caFile, int timeoutSeconds, int retries)
{
    return request(Method::Post, url, &body, status, reply, headers, caFile, timeoutSeconds, retries);
}

int HttpClient::get(const QByteArray &url, int &status, QByteArray &reply, const HeaderList &headers,
    const char *caFile, int timeoutSeconds, int retries)
{
    return request(Method::Get, url, nullptr, status, reply, headers, caFile, timeoutSeconds, retries);
}

int HttpClient::deleteResource(const QByteArray &url, int &status, QByteArray &reply,
    const HeaderList &headers, const char *caFile, int timeoutSeconds, int retries)
{
    return request(Method::Delete, url, nullptr, status, reply, headers, caFile, timeoutSeconds, retries);
}

int HttpClient::request(Method method, const QByteArray &url, const QByteArray *body, int &status,
    QByteArray &reply, const HeaderList &headers, const char *caFile, int timeoutSeconds, int retries)
{
    ensureCurlGlobal();
    Easy h(curl_easy_init());
    if (!h)
        return CURLE_FAILED_INIT;
    curl_easy_setopt(h.get(), CURLOPT_URL, url.constData());
    const Slist list = headerList(headers);
    curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, list.get());
    switch (method) {
    case Method::Post:
        curl_easy_setopt(h.get(), CURLOPT_POST, 1L);
        // The size is given, so a body with a zero byte goes out whole.
        curl_easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE, long(body->size()));
        curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, body->constData());
        break;
    case Method::Get: break;
    case Method::Delete: curl_easy_setopt(h.get(), CURLOPT_CUSTOMREQUEST, "DELETE"); break;
    }
    ReplySink sink { m_replyLimit, m_decode, {}, {} };
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, appendToReply);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, noteReplyHeader);
    curl_easy_setopt(h.get(), CURLOPT_HEADERDATA, &sink);
    if (m_http11)
        curl_easy_setopt(h.get(), CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // An announced length over the bound is refused before the body comes.
    curl_easy_setopt(h.get(), CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_replyLimit));
    setCommonOptions(h.get(), caFile, abortFlag());
    // The same number of seconds bounds both the connect and the whole attempt.
    curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT, long(timeoutSeconds));
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, long(timeoutSeconds));
    // The trace lives to the end of the call, beyond every attempt that uses it.
    std::unique_ptr<Trace> trace(m_verbose ? new Trace : nullptr);
    setTrace(h.get(), trace.get());

    int result = CURLE_OK;
    // With retries = 2, left goes 1, 0, -1 across three attempts; the loop ends after the attempt
    // that leaves it at -1.
    for (int left = retries; left >= 0;) {
        --left;
        sink.restart();
        const CURLcode performed = curl_easy_perform(h.get());
        // An over-bound or undecodable body ends the loop at once, without retries.
        if (sink.over() || sink.broken() || performed == CURLE_FILESIZE_EXCEEDED) {
            // Another attempt would only bring the same flood, or the same garbage.
            long code = 0;
            curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &code);
            status = int(code);
            if (sink.broken()) {
                qCWarning(lcNet).noquote()
                    << "reply could not be decoded, request ended:" << net::redactForLog(url);
                result = CURLE_BAD_CONTENT_ENCODING;
            } else {
                reportOverBound(url, m_replyLimit);
                result = CURLE_FILESIZE_EXCEEDED;
            }
            break;
        }
        // The body is appended to whatever reply already held.
        if (sink.body)
            reply.append(sink.body->take());
        long code = 0;
        const CURLcode queried = curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &code);
        status = int(code);
        // A transfer error takes precedence; otherwise the result is that of the status query.
        result = performed != CURLE_OK ? int(performed) : int(queried);
        // Only 200 counts as success; any other status is retried.
        if (queried == CURLE_OK && code == 200)
            break;
        if (performed != CURLE_OK)
            qCDebug(lcNet) << "request failed:" << curl_easy_strerror(performed);
        // An abort stops the retries and keeps this attempt's body.
        if (aborted())
            break;
        // The last failed attempt's body stays for the caller to judge.
        if (left >= 0)
            reply.clear();
        // A short pause before the next attempt.
        QThread::msleep(50);
    }
    return result;
}

int HttpClient::downloadToFile(const QByteArray &url, const QByteArray &targetPath)
{
    // No CA file of its own, and no status reported.
    return downloadToFile(url, targetPath, nullptr, nullptr);
}

int HttpClient::downloadToFile(
    const QByteArray &url, const QByteArray &targetPath, const char *caFile, int *status)
{
    // Status stays 0 until an answer gives one.
    if (status)
        *status = 0;
    const QString target = QString::fromUtf8(targetPath);
    // The body goes beside the target and replaces it only once it is whole and on the disk, so
    // a cut or failed transfer leaves the earlier file as it was.
    const QString partial = partialDownloadPath(target);
    QFile file(partial);
    // If the partial file cannot be opened, the target is never touched.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return CURLE_WRITE_ERROR;
    ensureCurlGlobal();
    int result = CURLE_FAILED_INIT;
    // If no handle can be made, the result stays CURLE_FAILED_INIT and the partial file is removed
    // below.
    if (Easy h { curl_easy_init() }) {
        const Slist list = headerList(
            { "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko" });
        curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, list.get());
        curl_easy_setopt(h.get(), CURLOPT_HEADER, 0L);
        curl_easy_setopt(h.get(), CURLOPT_URL, url.constData());
        curl_easy_setopt(h.get(), CURLOPT_VERBOSE, 0L);
        // A status of 400 or above ends the transfer as an error before a body is written.
        curl_easy_setopt(h.get(), CURLOPT_FAILONERROR, 1L);
        FileSink sink { &file, m_fileLimit };
        curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &sink);
        // An announced length above the limit is refused before any body comes.
        curl_easy_setopt(h.get(), CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_fileLimit));
        setCommonOptions(h.get(), caFile, abortFlag());
        // A fixed 300 s bounds both the connect and the whole download.
        curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT, 300L);
        curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, 300L);
        std::unique_ptr<Trace> trace(m_verbose ? new Trace : nullptr);
        setTrace(h.get(), trace.get());
        result = curl_easy_perform(h.get());
        // Both a sink over its bound and curl's own size check count as over the bound.
        if (sink.over || result == CURLE_FILESIZE_EXCEEDED) {
            reportOverBound(url, m_fileLimit);
            result = CURLE_FILESIZE_EXCEEDED;
        }
        long code = 0;
        curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &code);
        if (status)
            *status = int(code);
        // A redirect or another success code carries no file either.
        if (result == CURLE_OK && code != 200)
            result = CURLE_HTTP_RETURNED_ERROR;
        curl_off_t announced = -1;
        // A body shorter or longer than announced fails: 1000 bytes announced with 900 taken gives
        // CURLE_PARTIAL_FILE.
        if (result == CURLE_OK
            && curl_easy_getinfo(h.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK
            && announced >= 0 && announced != sink.taken)
            result = CURLE_PARTIAL_FILE;
        // An abort that comes after a complete body still discards it.
        if (result == CURLE_OK && aborted())
            result = CURLE_ABORTED_BY_CALLBACK;
    }
    QString why;
    // The bytes are flushed to disk before the rename, so the renamed file is never left half
    // written.
    if (result == CURLE_OK && !platform::syncToDisk(file, &why))
        result = CURLE_WRITE_ERROR;
    file.close();
    if (result == CURLE_OK && !platform::replaceFile(partial, target, &why))
        result = CURLE_WRITE_ERROR;
    // Every failure removes the partial file; the target stays as it was.
    if (result != CURLE_OK) {
        qCDebug(lcNet).noquote() << "download failed:" << curl_easy_strerror(CURLcode(result)) << why;
        QFile::remove(partial);
    }
    return result;
}
