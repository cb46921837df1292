#pragma once

#include "engine/action_records.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>

#include <thread>

// The searches of the recognition steps and of the recognition dialogs' tests. Each call grabs
// the screen anew and runs on the caller's thread; any thread may call them, several at once.
//
// Places found are desktop (screen) positions: the offset of the record's area and the
// desktop's origin are already added, so callers add nothing. Areas are given by their two
// corners in the screen picture's coordinates, in either order (desktop::searchArea).

// The top-left corner of the best match of the record's picture, when its similarity reaches the
// record's `similarity` (percent). An empty picture, or one larger than the area, is never found.
// A one-colour picture at 100 is found only where the screen shows its very colour (as the
// display's depth can show it).
// A search that cannot finish (memory runs out) logs why and finds nothing.
bool findPictureOnScreen(const FindPictureData *record, QPoint *out);

// The first pixel, in column order (x outside, y inside), whose colour is within the record's
// tolerance (MyDefine::colorsWithin) of its colour.
bool findColorOnScreen(const FindColorData *record, QPoint *out);
// The same scan over an image; out = the pixel's position in the image + offset.
bool findColorInImage(const QImage &image, const QColor &colour, int tolerance, QPoint *out,
                      QPoint offset = QPoint());

// The box of the record's text as text recognition reads it, when the share of matching
// characters reaches `similarity` (percent).
bool findTextOnScreen(const LanguageData *record, QRect *out);

// Makes, on a thread of its own at low priority, what the first screen search would otherwise
// make itself: the searches' worker threads, and their transforms' plans and tile memory for the
// screen as it is.
// Waits for that thread when destroyed.
class SearchPreparation
{
public:
    SearchPreparation();
    ~SearchPreparation();
    SearchPreparation(const SearchPreparation &) = delete;
    SearchPreparation &operator=(const SearchPreparation &) = delete;

    // Waits until everything is made.
    void wait();

private:
    std::thread m_thread;
};

// The searched part of the screen picture, and what turns a place in it into a desktop place.
struct AreaGrab
{
    QImage image; // Format_ARGB32; null when nothing could be grabbed
    QPoint toDesktop;
};
// findTextOnScreen in two halves, so that only the grab needs the screen as it is (a window
// stepped aside may come back while the text is read): the record's area as the screen shows
// it now, and the search of the text in that picture.
AreaGrab grabTextArea(const LanguageData *record);
bool findTextInGrab(const LanguageData *record, const AreaGrab &grab, QRect *out);

// Whether the colour at the record's point is within its tolerance of its colour; out receives
// the colour read (opaque black for a point outside every screen).
bool matchColorAtPoint(const MatchColorData *record, QColor *out);

// 8-bit grey version of a picture (OpenCV's weights of red, green and blue).
QImage grayImage(const QImage &image);
QPixmap grayPixmap(const QPixmap &pixmap);
