#pragma once

#include <QImage>
#include <QRect>
#include <QVector>

typedef struct _XDisplay Display;

namespace testsupport {

// A window on a connection of its own that shows the given pixel values of the screen's default
// visual (row by row, rect.width() a row), whatever the depth: the server's own pixels, so what
// it says they are (XQueryColors) is what a grab of them must read. Gone with the object.
class PixelWindow
{
public:
    PixelWindow(const QRect &rect, const QVector<unsigned long> &pixels);
    ~PixelWindow();
    PixelWindow(const PixelWindow &) = delete;
    PixelWindow &operator=(const PixelWindow &) = delete;

    // Mapped, and so painted (its background is the picture).
    bool isShown() const { return m_shown; }
    QRect rect() const { return m_rect; }
    // The server's colours of the window's pixels: the upper 8 bits of each XQueryColors channel.
    QImage serverColours() const;

private:
    Display *m_dpy = nullptr;
    unsigned long m_window = 0;
    unsigned long m_pixmap = 0;
    QRect m_rect;
    QVector<unsigned long> m_pixels;
    bool m_shown = false;
};

// The screen's default visual as pixel values are built from it.
struct PixelLayout
{
    int depth = 0;
    int visualClass = 0; // X's TrueColor, PseudoColor...
    unsigned long masks[3] = {};
    int mapEntries = 0;
    bool indexed() const { return masks[0] == 0; }
};
PixelLayout defaultPixelLayout();

// The pixel the server gives a client that allocates c in the default colour map (on true
// colour the nearest it can show), and in *shown the colour it has, 8 bits a channel.
unsigned long allocatedPixel(QRgb c, QRgb *shown = nullptr);

// The pixels the X Render extension draws for the opaque colours (as the toolkits draw them).
QVector<unsigned long> renderedPixels(const QVector<QRgb> &colours);

// The server's colours of pixel values (upper 8 bits of XQueryColors).
QVector<QRgb> serverColours(const QVector<unsigned long> &pixels);

} // namespace testsupport
