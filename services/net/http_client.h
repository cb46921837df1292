#pragma once

#include "bounded_body.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <vector>

// Blocking HTTP client over libcurl. Carries nothing from one request to the next. TLS peers
// and host names are always verified: against caFile when one is given, else against the
// system's CA store. Only http and https URLs are fetched; redirects are not followed.
//
// Results are libcurl codes: 0 when the last attempt got an HTTP answer (whatever its status),
// the transfer's error when it got none (refused, time-out, TLS refused, aborted).
//
// Every reply is bounded (net/bounded_body.h): a body that grows past its bound ends the
// request with CURLE_FILESIZE_EXCEEDED, an empty reply (or no file) and a diagnostic line, and
// is not tried again.
class HttpClient
{
public:
    using HeaderList = std::vector<QByteArray>;

    // POST, GET and DELETE try until the server answers 200 or retries + 1 attempts are made,
    // 50 ms apart. reply is appended to; after the last failed attempt it holds that attempt's
    // body. status is the last HTTP status, 0 when no answer came.
    int postWithCaFile(const QByteArray &url, const QByteArray &body, int &status, QByteArray &reply,
        const HeaderList &headers, const char *caFile, int timeoutSeconds, int retries);
    int get(const QByteArray &url, int &status, QByteArray &reply, const HeaderList &headers,
        const char *caFile, int timeoutSeconds, int retries);
    int deleteResource(const QByteArray &url, int &status, QByteArray &reply, const HeaderList &headers,
        const char *caFile, int timeoutSeconds, int retries);

    // One GET into the file at targetPath (UTF-8), written whole or not at all: the body goes
    // into partialDownloadPath(target), is synced and checked against its announced length,
    // then replaces the target. An HTTP error status fails the download like a transfer error;
    // a failed download leaves the target as it was and no partial file behind.
    int downloadToFile(const QByteArray &url, const QByteArray &targetPath);
    // The same, trusting caFile (null: the system's store) and giving the HTTP status (0 when
    // no answer came). Only a status of 200 with the whole body counts as a finished file; any
    // other answer fails with CURLE_HTTP_RETURNED_ERROR, a body shorter than announced with
    // CURLE_PARTIAL_FILE.
    int downloadToFile(const QByteArray &url, const QByteArray &targetPath, const char *caFile, int *status);

    // Where downloadToFile writes a body in transfer: beside the target.
    static QString partialDownloadPath(const QString &target) { return target + QStringLiteral(".part"); }

    // While *flag is true every transfer of this client ends at once with CURLE_ABORTED_BY_CALLBACK
    // and no further attempt is made. The flag must outlive the client's requests.
    void setAbortFlag(const std::atomic<bool> *flag) { m_abort = flag; }
    // The same for every client without a flag of its own, for transfers made on the calling
    // thread (a worker sets it once; null clears it).
    static void setThreadAbortFlag(const std::atomic<bool> *flag);

    // The bound of the replies of postWithCaFile, get and deleteResource (decoded bytes);
    // net::kMaxTextReplyBytes unless set.
    void setReplyLimit(qint64 bytes) { m_replyLimit = bytes; }
    qint64 replyLimit() const { return m_replyLimit; }
    // The bound of what downloadToFile writes; net::kMaxDownloadBytes unless set.
    void setFileLimit(qint64 bytes) { m_fileLimit = bytes; }
    qint64 fileLimit() const { return m_fileLimit; }

    // While set, a reply of postWithCaFile, get or deleteResource that names a content coding
    // (gzip, deflate) is decoded as it comes and bounded by its decoded size; one that cannot
    // be decoded fails with CURLE_BAD_CONTENT_ENCODING. The request asks for a coding itself,
    // in its header lines. Off after construction: replies are kept as they came.
    void setDecodeReplies(bool on) { m_decode = on; }
    // While set, requests speak HTTP/1.1 even where TLS could agree on HTTP/2.
    void setHttp11Only(bool on) { m_http11 = on; }

    // While set, every transfer writes its trace (connection notes, request and reply headers
    // and the start of each data piece) as diagnostic lines, through the log redaction. False
    // after construction.
    void setVerbose(bool on) { m_verbose = on; }
    bool verbose() const { return m_verbose; }

private:
    enum class Method { Post, Get, Delete };
    int request(Method method, const QByteArray &url, const QByteArray *body, int &status, QByteArray &reply,
        const HeaderList &headers, const char *caFile, int timeoutSeconds, int retries);
    const std::atomic<bool> *abortFlag() const;
    bool aborted() const { return abortFlag() && abortFlag()->load(); }

    const std::atomic<bool> *m_abort = nullptr;
    qint64 m_replyLimit = net::kMaxTextReplyBytes;
    qint64 m_fileLimit = net::kMaxDownloadBytes;
    bool m_verbose = false;
    bool m_decode = false;
    bool m_http11 = false;
};
