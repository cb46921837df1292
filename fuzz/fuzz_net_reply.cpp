// Arbitrary bytes as a server reply: the account replies' reading, the JSON helpers, the
// bounded gathering of bodies (plain, oversized, compressed or a broken compressed stream) and
// the diagnostic redaction must neither crash nor read past the data; an accepted reply is a
// JSON object with "code" 200 in a 2xx answer, a body never holds more than its bound, and no
// secret survives the redaction.
#include "services/net/bounded_body.h"
#include "services/net/net_json.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

// Qt 5.15's JSON parser leaks the earlier value of a key that an object repeats, when that
// value is an array or object; only its module can be named.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    return 0;
}

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

QByteArray gzipOf(const QByteArray &data)
{
    z_stream z {};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return result == Z_STREAM_END ? out : QByteArray();
}

// Feeds wire to a bounded body in pieces whose sizes the input chooses.
void feed(net::BoundedBody &body, const QByteArray &wire, unsigned pieceSeed)
{
    const int piece = int(pieceSeed % 4096) + 1;
    for (int at = 0; at < wire.size(); at += piece)
        if (!body.append(wire.mid(at, piece)))
            break;
    check(body.data().size() <= body.limit());
}

void checkOutcome(const QByteArray &text, int status)
{
    const net::AccountReply reply = net::interpretAccountReply(text, status);
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    const int code = doc.object().value(QLatin1String("code")).toInt(-1);
    switch (reply.outcome) {
    case net::ReplyOutcome::Accepted:
        check(doc.isObject() && code == 200 && status >= 200 && status <= 299);
        break;
    case net::ReplyOutcome::Rejected:
        check(doc.isObject() && reply.data.isEmpty() && code != 200 && !net::isServerTrouble(code)
            && status != 0 && !net::isServerTrouble(status));
        break;
    case net::ReplyOutcome::Failed: check(reply.data.isEmpty()); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    // The first bytes choose how the rest arrives: the mode, a bound and the piece size.
    const unsigned mode = data[0] % 4;
    const qint64 limit = qint64(data[1]) * 97 + 1;
    const unsigned pieces = data[2];
    const QByteArray text(reinterpret_cast<const char *>(data + 3), int(size - 3));
    static const int statuses[] = { 200, 0, 401, 404, 500, 502, 503, 429, 204 };
    const int status = statuses[pieces % (sizeof statuses / sizeof *statuses)];

    switch (mode) {
    case 0: { // as it came
        net::BoundedBody body(net::kMaxTextReplyBytes);
        feed(body, text, pieces);
        check(body.ok() && body.data() == text);
        checkOutcome(text, 200);
        checkOutcome(text, status);
        break;
    }
    case 1: { // oversized: the text over and over, past a small bound
        net::BoundedBody body(limit);
        QByteArray wire;
        while (wire.size() <= limit && !text.isEmpty())
            wire += text;
        feed(body, wire, pieces);
        check(body.overflowed() == (wire.size() > limit));
        if (!body.overflowed())
            check(body.data() == wire);
        checkOutcome(body.data(), status);
        break;
    }
    case 2: { // compressed: whole when it fits, stopped at the bound when not
        net::BoundedBody body(limit, net::BoundedBody::Coding::Gzip);
        feed(body, gzipOf(text), pieces);
        check(!body.broken());
        check(body.overflowed() == (text.size() > limit));
        if (!body.overflowed())
            check(body.data() == text);
        checkOutcome(body.data(), status);
        break;
    }
    case 3: { // the bytes as a compressed body: mostly broken, never past the bound
        for (const char *coding : { "gzip", "deflate" }) {
            net::BoundedBody body(limit, net::BoundedBody::codingOf(coding));
            feed(body, text, pieces);
            checkOutcome(body.data(), status);
        }
        break;
    }
    }

    const QString asText = QString::fromUtf8(text);
    if (MyDefine::parseJsonObject(asText) != MyDefine::jsonObjectFromText(asText))
        std::abort();

    static const QByteArray secret = "s3cr3t-T0KEN";
    const QByteArray redacted = net::redactSecrets(text, { secret });
    if (redacted.contains(secret))
        std::abort();
    const QJsonDocument original = QJsonDocument::fromJson(text);
    if (original.isObject() || original.isArray()) {
        // A redacted document stays one, and redacting it again changes nothing. Compared as
        // documents, not bytes: Qt orders keys holding raw NUL characters otherwise than the
        // same keys written escaped, and a secret masked in two keys leaves one key twice.
        // (Loose text that became a document by losing a broken value is masked by the
        // document rules the second time, which may mask more: that is not a fault.)
        const QJsonDocument once = QJsonDocument::fromJson(redacted);
        check(once.isObject() || once.isArray());
        check(QJsonDocument::fromJson(net::redactSecrets(redacted, { secret })) == once);
    }
    return 0;
}
