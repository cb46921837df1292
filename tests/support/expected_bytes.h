#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace testsupport {

// Expected bytes of a stored record, written from the file format's offsets (never from the
// structs under test), little-endian.
class Bytes
{
public:
    explicit Bytes(int size)
        : m_data(size, '\0')
    {
    }
    Bytes &u8(int offset, int v)
    {
        m_data[offset] = char(v);
        return *this;
    }
    Bytes &u16(int offset, int v) { return u8(offset, v & 0xFF).u8(offset + 1, (v >> 8) & 0xFF); }
    Bytes &i32(int offset, qint32 v)
    {
        for (int i = 0; i < 4; ++i)
            m_data[offset + i] = char((quint32(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes &i64(int offset, qint64 v)
    {
        for (int i = 0; i < 8; ++i)
            m_data[offset + i] = char((quint64(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes &point(int offset, int x, int y) { return i32(offset, x).i32(offset + 4, y); }
    // An 8-bit RGB colour as the colour type stores it.
    Bytes &rgb(int offset, int r, int g, int b)
    {
        return i32(offset, 1)
            .u16(offset + 4, 0xFFFF)
            .u16(offset + 6, r * 257)
            .u16(offset + 8, g * 257)
            .u16(offset + 10, b * 257);
    }
    // Text bytes at offset; the rest of the field stays zero.
    Bytes &text(int offset, const QByteArray &t)
    {
        m_data.replace(offset, t.size(), t);
        return *this;
    }
    QByteArray data() const { return m_data; }

private:
    QByteArray m_data;
};

} // namespace testsupport
