#include "platform/x11_pixel_format.h"

#include "platform/channel_bits.h"

#include <QLoggingCategory>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcScreen)

namespace platform {

namespace {

// The colours of the given pixel values in the screen's default colour map.
std::vector<XColor> queryColours(Display *dpy, std::vector<XColor> colours)
{
    if (!colours.empty())
        XQueryColors(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), colours.data(), int(colours.size()));
    return colours;
}

bool nativeOrder(const XImage *xi)
{
    return xi->byte_order == (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? LSBFirst : MSBFirst);
}

} // namespace

X11PixelFormat::X11PixelFormat(Display *dpy)
    : m_display(dpy)
{
    const int screen = DefaultScreen(dpy);
    const Visual *visual = DefaultVisual(dpy, screen);
    m_class = visual->c_class;
    switch (m_class) {
    case TrueColor:
    case DirectColor: {
        const unsigned long masks[3] = { visual->red_mask, visual->green_mask, visual->blue_mask };
        for (int i = 0; i < 3; ++i) {
            Channel &c = m_channels[i];
            c.mask = masks[i];
            if (!c.mask)
                break;
            c.shift = __builtin_ctzl(c.mask);
            c.bits = __builtin_popcountl(c.mask);
            // Channels of contiguous bits, at most 16 of them: every real visual.
            if (c.bits > 16 || (c.mask >> c.shift) != (1ul << c.bits) - 1)
                c.mask = 0;
        }
        m_usable = m_channels[0].mask && m_channels[1].mask && m_channels[2].mask;
        m_dynamic = m_class == DirectColor;
        if (m_usable)
            readChannels();
        break;
    }
    case PseudoColor:
    case GrayScale:
    case StaticColor:
    case StaticGray:
        m_indexed = true;
        m_dynamic = m_class == PseudoColor || m_class == GrayScale;
        m_usable = visual->map_entries > 0 && visual->map_entries <= 4096;
        if (m_usable)
            readPalette();
        break;
    default:
        break;
    }
    if (!m_usable)
        qCWarning(lcScreen) << "cannot read the pixels of this screen's visual (class" << m_class << "depth"
                            << DefaultDepth(dpy, screen) << ") - searches of the screen find nothing";
}

void X11PixelFormat::refresh()
{
    if (!m_usable || !m_dynamic)
        return;
    if (m_indexed)
        readPalette();
    else
        readChannels();
}

void X11PixelFormat::readChannels()
{
    std::vector<XColor> asked;
    for (const Channel &c : m_channels)
        for (unsigned long level = 0; level < (1ul << c.bits); ++level) {
            XColor colour {};
            colour.pixel = level << c.shift;
            asked.push_back(colour);
        }
    const std::vector<XColor> got = queryColours(m_display, std::move(asked));
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        Channel &c = m_channels[i];
        c.levels.resize(1 << c.bits);
        for (int level = 0; level < c.levels.size(); ++level, ++at) {
            const unsigned short value = i == 0 ? got[at].red : i == 1 ? got[at].green : got[at].blue;
            c.levels[level] = uchar(value >> 8);
        }
    }
    m_identity8888 = isIdentity8888();
    if (m_channels[0].bits + m_channels[1].bits + m_channels[2].bits <= 16) {
        m_table16.resize(1 << 16);
        for (int p = 0; p < m_table16.size(); ++p)
            m_table16[p] = colourOf(unsigned(p));
    }
}

void X11PixelFormat::readPalette()
{
    const int entries = DefaultVisual(m_display, DefaultScreen(m_display))->map_entries;
    std::vector<XColor> asked(size_t(entries), XColor {});
    for (int i = 0; i < entries; ++i)
        asked[size_t(i)].pixel = static_cast<unsigned long>(i);
    const std::vector<XColor> got = queryColours(m_display, std::move(asked));
    m_palette.resize(entries);
    for (int i = 0; i < entries; ++i)
        m_palette[i] = qRgb(got[size_t(i)].red >> 8, got[size_t(i)].green >> 8, got[size_t(i)].blue >> 8);
}

bool X11PixelFormat::isIdentity8888() const
{
    if (m_channels[0].mask != 0xff0000 || m_channels[1].mask != 0xff00 || m_channels[2].mask != 0xff)
        return false;
    for (const Channel &c : m_channels)
        for (int level = 0; level < 256; ++level)
            if (c.levels[level] != level)
                return false;
    return true;
}

QRgb X11PixelFormat::colourOf(unsigned long pixel) const
{
    if (m_indexed)
        return pixel < static_cast<unsigned long>(m_palette.size()) ? m_palette[int(pixel)] : qRgb(0, 0, 0);
    const Channel &r = m_channels[0], &g = m_channels[1], &b = m_channels[2];
    return qRgb(r.levels[int((pixel & r.mask) >> r.shift)], g.levels[int((pixel & g.mask) >> g.shift)],
        b.levels[int((pixel & b.mask) >> b.shift)]);
}

QImage X11PixelFormat::toImage(XImage *xi, QSize size) const
{
    if (!m_usable)
        return QImage();
    QImage out(size, QImage::Format_ARGB32);
    const int w = size.width();
    auto rows = [&](auto convertRow) {
        for (int y = 0; y < size.height(); ++y)
            convertRow(xi->data + qsizetype(y) * xi->bytes_per_line, reinterpret_cast<QRgb *>(out.scanLine(y)));
    };
    const bool native = nativeOrder(xi);
    if (native && xi->bits_per_pixel == 32 && !m_indexed && m_identity8888) {
        // Same memory order as ARGB32 on little endian; only the unused byte needs the alpha.
        rows([w](const char *src, QRgb *dst) {
            const auto *in = reinterpret_cast<const quint32 *>(src);
            for (int x = 0; x < w; ++x)
                dst[x] = in[x] | 0xff000000u;
        });
    } else if (native && xi->bits_per_pixel == 32 && !m_indexed) {
        const Channel &r = m_channels[0], &g = m_channels[1], &b = m_channels[2];
        rows([&](const char *src, QRgb *dst) {
            const auto *in = reinterpret_cast<const quint32 *>(src);
            for (int x = 0; x < w; ++x) {
                const quint32 p = in[x];
                dst[x] = 0xff000000u | uint(r.levels[int((p & r.mask) >> r.shift)]) << 16
                    | uint(g.levels[int((p & g.mask) >> g.shift)]) << 8 | b.levels[int((p & b.mask) >> b.shift)];
            }
        });
    } else if (native && xi->bits_per_pixel == 16 && !m_table16.isEmpty()) {
        const QRgb *table = m_table16.constData();
        rows([w, table](const char *src, QRgb *dst) {
            const auto *in = reinterpret_cast<const quint16 *>(src);
            for (int x = 0; x < w; ++x)
                dst[x] = table[in[x]];
        });
    } else if (xi->bits_per_pixel == 8 && m_indexed && m_palette.size() == 256) {
        const QRgb *palette = m_palette.constData();
        rows([w, palette](const char *src, QRgb *dst) {
            const auto *in = reinterpret_cast<const uchar *>(src);
            for (int x = 0; x < w; ++x)
                dst[x] = palette[in[x]];
        });
    } else {
        for (int y = 0; y < size.height(); ++y) {
            auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < w; ++x)
                dst[x] = colourOf(XGetPixel(xi, x, y));
        }
    }
    return out;
}

QRgb X11PixelFormat::shown(QRgb c) const
{
    if (!m_usable)
        return c;
    // A colour map entry holds the colour a client allocated (8 bits a channel and more on
    // every current server).
    if (m_indexed)
        return c;
    const int values[3] = { qRed(c), qGreen(c), qBlue(c) };
    int out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = m_channels[i].levels[int(channelLevel(unsigned(values[i]), m_channels[i].bits))];
    return qRgb(out[0], out[1], out[2]);
}

} // namespace platform
