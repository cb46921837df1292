#pragma once

#include <QImage>
#include <QSize>
#include <QVector>

typedef struct _XDisplay Display;
struct _XImage;

namespace platform {

// How the pixels of a connection's default visual read as 8-bit colours: exactly as the server
// gives them through XQueryColors (16 bits a channel, of which the upper 8 are kept), whatever
// the depth. True colour keeps its table for the connection's life; the colour maps of pseudo
// colour, grey scale and direct colour can change under any client, so those are read anew
// before each grab (one request of at most a few thousand entries).
class X11PixelFormat
{
public:
    explicit X11PixelFormat(Display *dpy);

    Display *display() const { return m_display; }
    // False for a visual it cannot read (logged once); grabs then find nothing.
    bool usable() const { return m_usable; }
    // Reads a colour map that may have changed since; nothing for a fixed one.
    void refresh();
    // The server's pixels as an opaque Format_ARGB32 image of the given size.
    QImage toImage(_XImage *xi, QSize size) const;
    // What a grab reads where the display shows c (see Screen::shownColour).
    QRgb shown(QRgb c) const;

private:
    struct Channel
    {
        unsigned long mask = 0;
        int shift = 0;
        int bits = 0;
        QVector<uchar> levels; // 8-bit value of each level the channel holds
    };

    void readChannels();
    void readPalette();
    bool isIdentity8888() const;
    QRgb colourOf(unsigned long pixel) const;

    Display *m_display = nullptr;
    int m_class = 0;
    bool m_usable = false;
    bool m_dynamic = false;
    bool m_indexed = false;
    bool m_identity8888 = false; // 8-8-8 bits read as they are: copied whole
    Channel m_channels[3];
    QVector<QRgb> m_palette; // indexed visuals: the colour of each entry
    QVector<QRgb> m_table16; // 16-bit pixels: the colour of every pixel value
};

} // namespace platform
