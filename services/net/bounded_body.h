#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

namespace net {

// How much a reply may hold, counted after decoding. Far above any real answer, far below
// what would strain the program's memory.
constexpr qint64 kMaxTextReplyBytes = 4 * 1024 * 1024; // JSON and text replies
constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024; // avatars and logos
// An installer whose size the list does not announce.
constexpr qint64 kMaxDownloadBytes = qint64(2) * 1024 * 1024 * 1024;

// The bound of a download whose list entry announced announcedMegabytes: that size plus a
// tenth and 1 MiB (the list rounds), never above kMaxDownloadBytes; kMaxDownloadBytes when
// nothing (or nothing sensible) was announced.
qint64 downloadBound(double announcedMegabytes);

// A reply body gathered piece by piece within a bound on its decoded size. A body sent with a
// content coding (gzip, deflate) is decoded as it comes, so a small compressed reply that
// would unpack to gigabytes stops at the bound after using at most the bound in memory.
class BoundedBody
{
public:
    enum class Coding { Identity, Gzip, Deflate, Unknown };
    // The coding a Content-Encoding header names.
    static Coding codingOf(const QByteArray &contentEncoding);

    explicit BoundedBody(qint64 limit, Coding coding = Coding::Identity);
    ~BoundedBody();
    BoundedBody(const BoundedBody &) = delete;
    BoundedBody &operator=(const BoundedBody &) = delete;

    // Takes the next piece as it came over the wire. False once the body is over its bound or
    // cannot be decoded; from then on nothing more is taken.
    bool append(const char *data, qint64 size);
    bool append(const QByteArray &piece) { return append(piece.constData(), piece.size()); }

    bool overflowed() const { return m_overflowed; }
    bool broken() const { return m_broken; }
    bool ok() const { return !m_overflowed && !m_broken; }
    qint64 limit() const { return m_limit; }
    // What was decoded so far (never more than the bound).
    const QByteArray &data() const { return m_data; }
    QByteArray take() { return std::move(m_data); }

private:
    bool appendDecoded(const char *data, qint64 size);
    bool inflatePiece(const char *data, qint64 size);

    struct Inflater;
    qint64 m_limit;
    Coding m_coding;
    std::unique_ptr<Inflater> m_inflater;
    QByteArray m_data;
    bool m_overflowed = false;
    bool m_broken = false;
};

} // namespace net
