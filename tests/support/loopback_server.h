#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <memory>

class QThread;

namespace testsupport {

// One scripted answer of the loopback server.
struct ScriptedReply
{
    enum class Mode {
        Answer, // send status and body (after delayMs)
        Close, // read the request, then close the connection without a word
        Hang, // read the request and never answer (until the server ends)
        Truncate, // announce the whole body, send its first half, then reset the connection
        Endless, // send the status line and headers, then body bytes for as long as the client reads
    };
    int status = 200;
    QByteArray body;
    int delayMs = 0;
    Mode mode = Mode::Answer;
    QByteArray contentType = "application/json";
    // When above 0 the body goes out in ten pieces this many ms apart (a slow transfer).
    int paceMs = 0;
    // Sent as the Content-Encoding header when not empty (the body is sent as it is).
    QByteArray contentEncoding {};
    // When above 0 (Mode::Answer) the body is this many bytes made up as the client reads them,
    // announced with its length; body is ignored.
    qint64 generatedBytes = 0;
    // When above 0 the body stops after its first third for this many ms (a stalled transfer);
    // then the rest follows (Mode::Answer) or the connection is reset (Mode::Truncate).
    int stallMs = 0;

    static ScriptedReply json(const QByteArray &body, int status = 200) { return { status, body }; }
    static ScriptedReply closing() { return { 0, {}, 0, Mode::Close }; }
    static ScriptedReply hanging() { return { 0, {}, 0, Mode::Hang }; }
    static ScriptedReply delayed(int ms, const QByteArray &body, int status = 200)
    {
        return { status, body, ms };
    }
    static ScriptedReply file(const QByteArray &body, int paceMs = 0)
    {
        return { 200, body, 0, Mode::Answer, "application/octet-stream", paceMs };
    }
    // A third of body, a pause of ms, then the rest (whole) or a reset (cut).
    static ScriptedReply stalled(const QByteArray &body, int ms, Mode mode = Mode::Answer)
    {
        ScriptedReply r { 200, body, 0, mode, "application/octet-stream" };
        r.stallMs = ms;
        return r;
    }
    static ScriptedReply truncated(const QByteArray &body)
    {
        return { 200, body, 0, Mode::Truncate, "application/octet-stream" };
    }
    // A 200 whose body never ends (no length announced).
    static ScriptedReply endless(const QByteArray &contentType = "application/json")
    {
        return { 200, {}, 0, Mode::Endless, contentType };
    }
    // A 200 announcing and sending bytes bytes, made up as they go.
    static ScriptedReply large(qint64 bytes, const QByteArray &contentType = "application/json")
    {
        ScriptedReply r { 200, {}, 0, Mode::Answer, contentType };
        r.generatedBytes = bytes;
        return r;
    }
    // The body sent gzip-coded, with "Content-Encoding: gzip".
    static ScriptedReply gzipped(const QByteArray &gzipBody, int status = 200,
        const QByteArray &contentType = "application/json")
    {
        ScriptedReply r { status, gzipBody, 0, Mode::Answer, contentType };
        r.contentEncoding = "gzip";
        return r;
    }
};

// data in gzip form.
QByteArray gzip(const QByteArray &data);
// A gzip stream of bytes zero bytes, made without holding them: a small body that unpacks to
// a huge one.
QByteArray gzipOfZeros(qint64 bytes);

// One request as it reached the server.
struct LoggedRequest
{
    QByteArray method;
    QByteArray path; // with the query, as sent
    QList<QByteArray> headerLines; // raw "Name: value" lines in the order sent
    QByteArray body; // raw bytes
    qint64 receivedMs = 0; // since the server started (monotonic)

    // Value of the first header with that name (case-insensitive), without leading blanks.
    QByteArray header(const QByteArray &name) const;
};

// HTTP/1.1 server on 127.0.0.1 that runs on its own thread, so a test may block in a request
// on its own thread. Each connection carries one request and is closed after the answer.
// Unscripted paths answer 404. With Tls::On it speaks HTTPS with a certificate for 127.0.0.1
// and localhost signed by a test CA that is made once per process (caFile()).
class LoopbackServer
{
public:
    enum class Tls { Off, On };

    // The server stops by itself after lifetimeMs, so a test that forgets it cannot hang.
    explicit LoopbackServer(Tls tls = Tls::Off, int lifetimeMs = 120000);
    ~LoopbackServer();

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:port" or "https://127.0.0.1:port", no trailing slash.
    QByteArray baseUrl() const;
    QByteArray url(const QByteArray &path) const { return baseUrl() + path; }

    // Every request to path (without the query) gets the reply; replaces earlier scripts.
    void script(const QByteArray &path, const ScriptedReply &reply);
    // Replies in turn; the last one stays for every later request.
    void scriptSequence(const QByteArray &path, const QList<ScriptedReply> &replies);

    QList<LoggedRequest> requests() const;
    QList<LoggedRequest> requestsTo(const QByteArray &path) const;
    void clearLog();
    // True once at least count requests have been logged, false after timeoutMs.
    bool waitForRequests(int count, int timeoutMs) const;

    // PEM file of the test CA; empty when openssl could not make it.
    static QString caFile();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QThread> m_thread;
    quint16 m_port = 0;
    Tls m_tls;
};

} // namespace testsupport
