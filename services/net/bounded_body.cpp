/*
 * Gathers a reply body while keeping its decoded size under a limit, and turns an announced
 * installer size into such a limit. BoundedBody chooses its decoding from the Content-Encoding:
 * identity bytes go straight to appendDecoded, while gzip or deflate bytes go through
 * inflatePiece. That runs zlib into 64 KiB output slices and passes each slice to appendDecoded,
 * so the limit always applies to decoded bytes. Once a body has overflowed or is broken, append
 * refuses all further input.
 */
#include "bounded_body.h"

#include <zlib.h>

#include <cmath>

namespace net {

qint64 downloadBound(double announcedMegabytes)
{
    // NaN, infinity, zero or a negative size all give the overall cap.
    if (!std::isfinite(announcedMegabytes) || announcedMegabytes <= 0)
        return kMaxDownloadBytes;
    // 100 announced megabytes give 100 * 1.1 * 1048576 + 1048576 = 116391936 bytes.
    const double bytes = announcedMegabytes * 1.1 * 1024 * 1024 + 1024 * 1024;
    // The comparison happens in double before the cast, so a huge announced size clamps to 2 GiB
    // instead of overflowing qint64.
    return bytes >= double(kMaxDownloadBytes) ? kMaxDownloadBytes : qint64(bytes);
}

BoundedBody::Coding BoundedBody::codingOf(const QByteArray &contentEncoding)
{
    // Matching ignores case and surrounding spaces; any other name is Unknown, which the
    // constructor marks as broken.
    const QByteArray name = contentEncoding.trimmed().toLower();
    if (name.isEmpty() || name == "identity")
        return Coding::Identity;
    if (name == "gzip" || name == "x-gzip")
        return Coding::Gzip;
    if (name == "deflate")
        return Coding::Deflate;
    return Coding::Unknown;
}

struct BoundedBody::Inflater
{
    z_stream stream {};
    bool started = false;
    bool ended = false; // a deflate stream is over; gzip may carry another member
    // The raw-deflate fallback is tried at most once per body.
    bool triedRaw = false;
    int windowBits = 0;

    // A running stream is ended before the struct is cleared, so zlib's state from the previous
    // stream is released.
    bool init(int bits)
    {
        if (started)
            inflateEnd(&stream);
        stream = z_stream {};
        windowBits = bits;
        started = inflateInit2(&stream, bits) == Z_OK;
        return started;
    }
    ~Inflater()
    {
        if (started)
            inflateEnd(&stream);
    }
};

BoundedBody::BoundedBody(qint64 limit, Coding coding)
    : m_limit(limit)
    , m_coding(coding)
{
    if (coding == Coding::Unknown) {
        m_broken = true;
        return;
    }
    if (coding != Coding::Identity) {
        m_inflater = std::make_unique<Inflater>();
        // 32 + 15: a gzip or zlib header, whichever comes.
        if (!m_inflater->init(32 + 15))
            m_broken = true;
    }
}

BoundedBody::~BoundedBody() = default;

bool BoundedBody::append(const char *data, qint64 size)
{
    if (!ok())
        return false;
    // An empty piece is accepted and changes nothing.
    if (size <= 0)
        return true;
    return m_inflater ? inflatePiece(data, size) : appendDecoded(data, size);
}

bool BoundedBody::appendDecoded(const char *data, qint64 size)
{
    // Subtracting from the limit avoids an overflow. With a limit of 100, 90 bytes held and a
    // 20-byte piece, 20 > 10, so the whole piece is dropped and the body is over.
    if (size > m_limit - m_data.size()) {
        m_overflowed = true;
        return false;
    }
    m_data.append(data, int(size));
    return true;
}

bool BoundedBody::inflatePiece(const char *data, qint64 size)
{
    Inflater &z = *m_inflater;
    char out[64 * 1024];
    while (size > 0) {
        if (z.ended) {
            // Another gzip member may follow; anything after a deflate stream is ignored.
            if (m_coding != Coding::Gzip || !z.init(32 + 15)) {
                // The rest of the piece after a finished deflate stream is dropped, yet the piece
                // still counts as taken.
                return true;
            }
            z.ended = false;
        }
        // avail_in is a uInt, so a piece is fed in slices of at most 1 GiB.
        const uInt chunk = uInt(qMin<qint64>(size, 1 << 30));
        z.stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        z.stream.avail_in = chunk;
        int result = Z_OK;
        do {
            z.stream.next_out = reinterpret_cast<Bytef *>(out);
            z.stream.avail_out = sizeof out;
            result = inflate(&z.stream, Z_NO_FLUSH);
            // Retrying as raw deflate is only tried while nothing has been decoded yet.
            if (result == Z_DATA_ERROR && m_coding == Coding::Deflate && !z.triedRaw && z.stream.total_out == 0
                && m_data.isEmpty()) {
                // "deflate" sent without its zlib wrapper, as some servers do.
                z.triedRaw = true;
                if (!z.init(-15)) {
                    m_broken = true;
                    return false;
                }
                z.stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
                z.stream.avail_in = chunk;
                result = Z_OK;
                // continue jumps to the loop condition; the fresh stream's avail_out is zero, so
                // the loop goes round again with the same input.
                continue;
            }
            // Z_BUF_ERROR only means no progress was possible with this input, which is not fatal.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                m_broken = true;
                return false;
            }
            if (!appendDecoded(out, qint64(sizeof out - z.stream.avail_out)))
                return false;
            if (result == Z_STREAM_END) {
                z.ended = true;
                break;
            }
        } while (z.stream.avail_out == 0 || (z.stream.avail_in > 0 && result == Z_OK));
        // Input bytes taken in this pass; after a stream end, what is left may start another gzip
        // member.
        const qint64 used = qint64(chunk - z.stream.avail_in);
        data += used;
        size -= used;
        if (used == 0 && !z.ended)
            break; // nothing taken: wait for more input
    }
    return true;
}

} // namespace net
