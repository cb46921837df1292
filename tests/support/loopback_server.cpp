/*
 * Runs a scripted HTTP or HTTPS server on a thread of its own for tests. The constructor starts a
 * ServerThread whose Listener lives on that thread and hands each accepted socket to a Connection.
 * Each Connection parses one request, logs it into the Shared block and answers with the reply
 * Shared hands out for its path. The test thread scripts replies and reads the log through that
 * same block under its mutex, and waitForRequests sleeps on its condition. The openssl tool makes
 * certificates once per process, and the gzip helpers build compressed bodies.
 */
#include "loopback_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <zlib.h>

#include <cctype>
#include <future>

namespace testsupport {

// Names are compared lower-cased, so "content-length" matches "Content-Length". A line without a
// colon, or starting with one, never matches, and no match gives an empty value.
QByteArray LoggedRequest::header(const QByteArray &name) const
{
    for (const QByteArray &line : headerLines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

namespace {

struct TestCertificates
{
    QTemporaryDir dir;
    QString caPem, serverPem, serverKey;
    bool ok = false;
};

// Waits up to 20 s. Output is merged, so the warning shows openssl's own complaint.
bool runOpenssl(const QString &folder, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("openssl %s failed: %s", qPrintable(args.join(' ')), p.readAll().constData());
        return false;
    }
    return true;
}

// A CA and a server certificate for 127.0.0.1 / localhost, made once per process with the
// openssl tool; the folder goes when the process ends.
bool makeCertificates(TestCertificates &c)
{
    {
        if (!c.dir.isValid())
            return false;
        const QString d = c.dir.path();
        const QStringList ec = { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };
        QFile ext(d + "/server.ext");
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("basicConstraints=critical,CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        ext.close();
        // The steps run in order: a self-signed CA, then the server key and request, then the CA
        // signing that request. && stops at the first failure.
        c.ok = runOpenssl(d,
                   QStringList { "req", "-x509" } + ec
                       + QStringList { "-keyout", "ca.key", "-out", "ca.pem", "-days", "3", "-subj",
                           "/CN=Plenvo Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                           "keyUsage=critical,keyCertSign,cRLSign" })
            && runOpenssl(d,
                QStringList { "req" } + ec
                    + QStringList { "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1" })
            && runOpenssl(d,
                { "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                    "-out", "server.pem", "-days", "3", "-extfile", "server.ext" });
        c.caPem = d + "/ca.pem";
        c.serverPem = d + "/server.pem";
        c.serverKey = d + "/server.key";
        return c.ok;
    }
}

const TestCertificates &testCertificates()
{
    // The certificates are made on the first call only, under thread-safe static initialization.
    // The temporary folder goes when the statics are destroyed at exit.
    static TestCertificates certs;
    static const bool made = makeCertificates(certs);
    Q_UNUSED(made);
    return certs;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 401: return "Unauthorized";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

// mutex guards scripts and log, logged is signalled on each new log entry, and clock times
// receivedMs from construction.
struct LoopbackServer::Shared
{
    mutable QMutex mutex;
    mutable QWaitCondition logged;
    QHash<QByteArray, QList<ScriptedReply>> scripts;
    QList<LoggedRequest> log;
    QElapsedTimer clock;

    // An unscripted or emptied path gets a JSON 404. Replies are taken off the front while more
    // than one remains, so with [A, B] the first request gets A and every later one B.
    ScriptedReply takeReply(const QByteArray &path)
    {
        QMutexLocker lock(&mutex);
        auto it = scripts.find(path);
        if (it == scripts.end() || it->isEmpty())
            return ScriptedReply::json(R"({"code":404})", 404);
        return it->size() > 1 ? it->takeFirst() : it->first();
    }
};

namespace {

// One connection: reads one request, logs it, answers as scripted.
class Connection : public QObject
{
public:
    // The socket becomes this object's child. A hanging connection survives disconnect and goes
    // with its parent Listener when the thread ends.
    Connection(QTcpSocket *socket, std::shared_ptr<LoopbackServer::Shared> shared)
        : m_socket(socket)
        , m_shared(std::move(shared))
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { onData(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            if (!m_hanging)
                deleteLater();
        });
    }

private:
    // Runs on each readyRead. The buffer grows and the headers are parsed anew until the whole
    // body is there. After that, m_done makes further data ignored.
    void onData()
    {
        if (m_done)
            return;
        m_buffer += m_socket->readAll();
        // Not HTTP (a TLS hello to the plain server, say): hang up as a real server would.
        if (!m_buffer.isEmpty() && !std::isupper(static_cast<unsigned char>(m_buffer.at(0)))) {
            m_socket->abort();
            deleteLater();
            return;
        }
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // CRs are dropped per line, but finding the header end still needs CRLF CRLF.
        QList<QByteArray> lines = m_buffer.left(end).split('\n');
        for (QByteArray &l : lines)
            if (l.endsWith('\r'))
                l.chop(1);
        const QList<QByteArray> requestLine = lines.value(0).split(' ');
        LoggedRequest req;
        req.method = requestLine.value(0);
        req.path = requestLine.value(1);
        req.headerLines = lines.mid(1);
        const int length = req.header("Content-Length").toInt();
        // 100 Continue is sent at most once, although the headers may be parsed on several calls.
        if (!m_continued && req.header("Expect").toLower() == "100-continue") {
            m_continued = true;
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        // end + 4 skips the blank line. Headers ending at 100 with Content-Length 20 need 124
        // buffered bytes.
        if (m_buffer.size() < end + 4 + length)
            return;
        req.body = m_buffer.mid(end + 4, length);
        m_done = true;
        {
            // The request is logged before any reply, so waiters see it even for Close or Hang.
            QMutexLocker lock(&m_shared->mutex);
            req.receivedMs = m_shared->clock.elapsed();
            m_shared->log.append(req);
            m_shared->logged.wakeAll();
        }
        // Scripts are keyed on the path without its query, so "/a?x=1" looks up "/a".
        const QByteArray route
            = req.path.left(req.path.indexOf('?') < 0 ? req.path.size() : req.path.indexOf('?'));
        const ScriptedReply reply = m_shared->takeReply(route);
        switch (reply.mode) {
        case ScriptedReply::Mode::Close:
            m_socket->abort();
            deleteLater();
            return;
        case ScriptedReply::Mode::Hang:
            m_hanging = true; // kept until the server ends
            return;
        case ScriptedReply::Mode::Answer:
        case ScriptedReply::Mode::Truncate:
        case ScriptedReply::Mode::Endless: break;
        }
        QPointer<Connection> self(this);
        QTimer::singleShot(reply.delayMs, this, [self, reply] {
            if (self)
                self->answer(reply);
        });
    }

    // Body strategies in order of precedence: generated, stalled, truncated, paced, then all at
    // once.
    void answer(const ScriptedReply &reply)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status)
            + "\r\nContent-Type: " + reply.contentType;
        if (!reply.contentEncoding.isEmpty())
            head += "\r\nContent-Encoding: " + reply.contentEncoding;
        if (reply.mode != ScriptedReply::Mode::Endless)
            head += "\r\nContent-Length: "
                + QByteArray::number(reply.generatedBytes > 0 ? reply.generatedBytes : qint64(reply.body.size()));
        head += "\r\nConnection: close\r\n\r\n";
        m_socket->write(head);
        if (reply.mode == ScriptedReply::Mode::Endless || reply.generatedBytes > 0) {
            m_generateLeft = reply.mode == ScriptedReply::Mode::Endless ? -1 : reply.generatedBytes;
            connect(m_socket, &QIODevice::bytesWritten, this, [this] { generate(); });
            generate();
            return;
        }
        if (reply.stallMs > 0) {
            // With a 10-byte body, 3 bytes go now. After stallMs come the other 7, or a reset for
            // Truncate. If the peer has gone by then, nothing more is sent.
            const int third = reply.body.size() / 3;
            m_socket->write(reply.body.left(third));
            m_socket->flush();
            QPointer<Connection> self(this);
            QTimer::singleShot(reply.stallMs, this, [self, reply, third] {
                if (!self || self->m_socket->state() != QAbstractSocket::ConnectedState)
                    return;
                if (reply.mode == ScriptedReply::Mode::Truncate) {
                    self->m_socket->abort();
                    return;
                }
                self->m_socket->write(reply.body.mid(third));
                self->m_socket->disconnectFromHost();
            });
            return;
        }
        if (reply.mode == ScriptedReply::Mode::Truncate) {
            m_socket->write(reply.body.left(reply.body.size() / 2));
            // Flushing pushes the half out before the abort 50 ms later discards anything still
            // unsent.
            m_socket->flush();
            QPointer<Connection> self(this);
            QTimer::singleShot(50, this, [self] {
                if (self)
                    self->m_socket->abort();
            });
            return;
        }
        if (reply.paceMs > 0) {
            sendPiece(reply, 0);
            return;
        }
        m_socket->write(reply.body);
        m_socket->disconnectFromHost();
    }

    // Pieces are ceil(size/10) bytes. A 25-byte body gives 3-byte pieces and ends after piece 8,
    // which holds the last byte. Each next piece waits paceMs and is skipped once the socket has
    // left the connected state.
    void sendPiece(const ScriptedReply &reply, int piece)
    {
        const int size = (reply.body.size() + 9) / 10;
        m_socket->write(reply.body.mid(piece * size, size));
        if (piece == 9 || (piece + 1) * size >= reply.body.size()) {
            m_socket->disconnectFromHost();
            return;
        }
        QPointer<Connection> self(this);
        QTimer::singleShot(reply.paceMs, this, [self, reply, piece] {
            if (self && self->m_socket->state() == QAbstractSocket::ConnectedState)
                self->sendPiece(reply, piece + 1);
        });
    }

    // Keeps a little made-up body queued while the client reads (m_generateLeft < 0: for ever).
    void generate()
    {
        // At most two 64 KiB pieces stay queued, and bytesWritten tops them up. With 100000 bytes,
        // the loop writes 65536 and then 34464, reaches 0, stops listening and closes.
        static const QByteArray piece(64 * 1024, 'x');
        while (m_generateLeft != 0 && m_socket->state() == QAbstractSocket::ConnectedState
            && m_socket->bytesToWrite() < 2 * piece.size()) {
            const qint64 n = m_generateLeft < 0 ? piece.size() : qMin<qint64>(piece.size(), m_generateLeft);
            m_socket->write(piece.constData(), n);
            if (m_generateLeft > 0)
                m_generateLeft -= n;
        }
        if (m_generateLeft == 0) {
            disconnect(m_socket, &QIODevice::bytesWritten, this, nullptr);
            m_socket->disconnectFromHost();
        }
    }

    // -1: no end; 0: nothing left.
    qint64 m_generateLeft = 0;
    QTcpSocket *m_socket;
    std::shared_ptr<LoopbackServer::Shared> m_shared;
    QByteArray m_buffer;
    bool m_done = false;
    bool m_continued = false;
    bool m_hanging = false;
};

// Every Connection becomes its child, so all of them go when run() destroys the Listener.
class Listener : public QTcpServer
{
public:
    Listener(std::shared_ptr<LoopbackServer::Shared> shared, bool tls)
        : m_shared(std::move(shared))
        , m_tls(tls)
    {
        // The key is loaded as EC to match the openssl keys, and clients are not asked for a
        // certificate.
        if (tls) {
            const TestCertificates &c = testCertificates();
            m_ssl = QSslConfiguration::defaultConfiguration();
            m_ssl.setLocalCertificate(QSslCertificate(readAll(c.serverPem)));
            m_ssl.setPrivateKey(QSslKey(readAll(c.serverKey), QSsl::Ec));
            m_ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        }
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket *socket = nullptr;
        if (m_tls) {
            auto *ssl = new QSslSocket;
            ssl->setSslConfiguration(m_ssl);
            ssl->setSocketDescriptor(descriptor);
            // A client that refuses our certificate ends the handshake; that is its right.
            QObject::connect(ssl, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), ssl,
                [ssl](const QList<QSslError> &) { ssl->ignoreSslErrors(); });
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket;
            socket->setSocketDescriptor(descriptor);
        }
        auto *connection = new Connection(socket, m_shared);
        connection->setParent(this);
    }

private:
    std::shared_ptr<LoopbackServer::Shared> m_shared;
    bool m_tls;
    QSslConfiguration m_ssl;
};

class ServerThread : public QThread
{
public:
    ServerThread(std::shared_ptr<LoopbackServer::Shared> shared, bool tls, int lifetimeMs)
        : m_shared(std::move(shared))
        , m_tls(tls)
        , m_lifetimeMs(lifetimeMs)
    {
    }

    std::promise<quint16> port;

protected:
    void run() override
    {
        // Created inside run(), so the Listener and its sockets live on this thread.
        Listener listener(m_shared, m_tls);
        if (!listener.listen(QHostAddress::LocalHost, 0)) {
            // Setting 0 still fulfils the promise, so the constructor's get() returns and
            // isListening() is false.
            port.set_value(0);
            return;
        }
        // Ends exec() after lifetimeMs even if the destructor is never reached.
        QTimer::singleShot(m_lifetimeMs, [this] { quit(); });
        port.set_value(listener.serverPort());
        exec();
        listener.close();
    }

private:
    std::shared_ptr<LoopbackServer::Shared> m_shared;
    bool m_tls;
    int m_lifetimeMs;
};

} // namespace

// Blocks until the thread reports its port. With Tls::On and no certificates, no thread starts and
// the port stays 0.
LoopbackServer::LoopbackServer(Tls tls, int lifetimeMs)
    : m_shared(std::make_shared<Shared>())
    , m_tls(tls)
{
    m_shared->clock.start();
    if (tls == Tls::On && !testCertificates().ok)
        return;
    auto *thread = new ServerThread(m_shared, tls == Tls::On, lifetimeMs);
    m_thread.reset(thread);
    std::future<quint16> port = thread->port.get_future();
    thread->start();
    m_port = port.get();
}

LoopbackServer::~LoopbackServer()
{
    // wait() lets run() destroy the Listener and its connections before the thread object is
    // deleted.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

QByteArray LoopbackServer::baseUrl() const
{
    return (m_tls == Tls::On ? "https://127.0.0.1:" : "http://127.0.0.1:") + QByteArray::number(m_port);
}

void LoopbackServer::script(const QByteArray &path, const ScriptedReply &reply)
{
    scriptSequence(path, { reply });
}

void LoopbackServer::scriptSequence(const QByteArray &path, const QList<ScriptedReply> &replies)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->scripts.insert(path, replies);
}

QList<LoggedRequest> LoopbackServer::requests() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->log;
}

QList<LoggedRequest> LoopbackServer::requestsTo(const QByteArray &path) const
{
    QList<LoggedRequest> matching;
    for (const LoggedRequest &r : requests())
        if (r.path == path || r.path.startsWith(path + '?'))
            matching.append(r);
    return matching;
}

void LoopbackServer::clearLog()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->log.clear();
}

bool LoopbackServer::waitForRequests(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_shared->mutex);
    while (m_shared->log.size() < count)
        if (!m_shared->logged.wait(&m_shared->mutex, deadline))
            return m_shared->log.size() >= count;
    return true;
}

namespace {

// Feeds pieces from next() through a gzip deflater; next() returns an empty piece at the end.
template<typename Next> QByteArray gzipStream(Next next)
{
    z_stream z {};
    // Window bits 15 + 16 select a gzip header and trailer in place of a zlib one.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    char buffer[64 * 1024];
    for (;;) {
        const QByteArray in = next();
        const int flush = in.isEmpty() ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        z.avail_in = uInt(in.size());
        int result = Z_OK;
        // deflate is called again while it fills the whole buffer. A call that leaves room has
        // taken all input, so the next piece may be fetched.
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            result = deflate(&z, flush);
            out.append(buffer, int(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
        if (flush == Z_FINISH && result == Z_STREAM_END)
            break;
    }
    deflateEnd(&z);
    return out;
}

} // namespace

QByteArray gzip(const QByteArray &data)
{
    // Hands data over once and then the empty piece that finishes the stream.
    bool given = false;
    return gzipStream([&] {
        if (given)
            return QByteArray();
        given = true;
        return data;
    });
}

QByteArray gzipOfZeros(qint64 bytes)
{
    // Members of up to 64 MiB each: one gzip stream may hold several, and identical members
    // are compressed once.
    constexpr qint64 member = 64 * 1024 * 1024;
    static const QByteArray zeros(1024 * 1024, '\0');
    const auto zerosOf = [](qint64 size) {
        qint64 left = size;
        return gzipStream([&left] {
            const qint64 n = qMin<qint64>(left, zeros.size());
            left -= n;
            // fromRawData reuses the shared megabyte of zeros without copying.
            return n > 0 ? QByteArray::fromRawData(zeros.constData(), int(n)) : QByteArray();
        });
    };
    // For 150 MiB, whole covers 64 MiB and is appended twice (left 150, then 86), followed by a
    // separate 22 MiB member. Up to 64 MiB, whole alone is returned.
    const QByteArray whole = zerosOf(qMin(bytes, member));
    QByteArray out;
    for (qint64 left = bytes; left >= member; left -= member)
        out += whole;
    if (bytes % member != 0 && bytes > member)
        out += zerosOf(bytes % member);
    return bytes <= member ? whole : out;
}

QString LoopbackServer::caFile()
{
    const TestCertificates &c = testCertificates();
    return c.ok ? c.caPem : QString();
}

} // namespace testsupport
