/*
 * Runs the recognition steps' screen searches. Each search grabs part of the screen, searches that
 * picture, and adds the grab's toDesktop offset to what it finds. Picture and text searches open a
 * StopWatchScope, so a stop of the calling thread ends their parallel or recognition work. Picture
 * search turns any std::exception into a failed search and releases search memory on every way
 * out. Colour search splits the picture into row bands that are searched in parallel, then merges
 * the bands' first hits.
 */
#include "engine/recognition.h"

#include "engine/correlation.h"
#include "engine/desktop_geometry.h"
#include "engine/engine_log.h"
#include "engine/ocr.h"
#include "engine/parallel_bands.h"
#include "engine/screen_capture.h"
#include "engine/template_match.h"
#include "engine/text_match.h"
#include "platform/screen.h"

#include <opencv2/imgproc.hpp>

#include <QVector>

#include <exception>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The area is in screen-picture coordinates, so the united desktop's top-left is added to reach
// desktop positions. An empty area gives a null image.
AreaGrab grabSearchArea(bool useArea, QPoint corner1, QPoint corner2)
{
    const QList<QRect> screens = platform::screen().screenGeometries();
    const QRect united = desktop::unitedRect(screens);
    const QRect area = desktop::searchArea(useArea, corner1, corner2, united.size());
    if (area.isEmpty())
        return {};
    return { grabScreenPicture(screens, area), area.topLeft() + united.topLeft() };
}

// Similarities are whole percent; a pixel-exact match may score a rounding error below 1.0.
double lowestScore(int percent)
{
    // For 95 percent the result is 0.95 - 0.0001 = 0.9499, so a score computed as 0.94999 still
    // counts.
    return percent / 100.0 - 1e-4;
}

// First pixel within tolerance in the rows [top, bottom), in column order; x = -1 when none.
QPoint firstInColumnOrder(const QImage &image, QRgb colour, int tolerance, int top, int bottom)
{
    const int cr = qRed(colour), cg = qGreen(colour), cb = qBlue(colour);
    // |v - c| < tolerance as one unsigned comparison each, so the inner loop has no branch.
    const unsigned span = unsigned(2 * tolerance - 1);
    // With tolerance 3, span is 5. A difference v - c from -2 to 2 maps to 0..4 and passes, 3 maps
    // to 5 and fails, and -3 wraps to a huge unsigned value and fails.
    auto within = [&](QRgb p) {
        return int(unsigned(qRed(p) - cr + tolerance - 1) < span)
            & int(unsigned(qGreen(p) - cg + tolerance - 1) < span)
            & int(unsigned(qBlue(p) - cb + tolerance - 1) < span);
    };
    QPoint best(-1, -1);
    int limit = image.width();
    for (int y = top; y < bottom; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // Only a pixel left of the best so far can come earlier in column order.
        int x = 0;
        // Tests 16 pixels at a time into a bit mask. On a hit, the lowest set bit is the leftmost
        // matching pixel of the block, and x stops there.
        for (; x + 16 <= limit; x += 16) {
            unsigned hits = 0;
            for (int k = 0; k < 16; ++k)
                hits |= unsigned(within(row[x + k])) << k;
            if (hits) {
                x += __builtin_ctz(hits);
                break;
            }
        }
        // Checks the pixels the blocks left over. When the block loop already stopped on a hit,
        // this loop ends at once.
        for (; x < limit && !within(row[x]); ++x) { }
        if (x < limit) {
            best = QPoint(x, y);
            // Later rows search only left of this hit, since a pixel at the same x in a lower row
            // comes later in column order.
            limit = x;
        }
    }
    return best;
}

} // namespace

SearchPreparation::SearchPreparation()
    : m_thread([] {
        // Threads inherit their maker's priority: the workers are made first.
        startParallelWorkers();
        // A little CPU while the program starts; the window comes first.
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
        const QRect desktop = desktop::unitedRect(platform::screen().screenGeometries());
        // Everything here is a warm-up, so an empty desktop just skips the preparation.
        if (!desktop.isEmpty())
            prepareCorrelation(cv::Size(desktop.width(), desktop.height()));
    })
{
}

SearchPreparation::~SearchPreparation()
{
    wait();
}

void SearchPreparation::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool findPictureOnScreen(const FindPictureData *record, QPoint *out)
{
    if (!record || record->picture.isNull())
        return false;
    // A search that cannot finish (memory runs out, in its tiles or before) fails like one that
    // finds nothing: steps and the dialog's test must go on.
    const double lowest = lowestScore(record->similarity);
    // These are declared outside the try so the result can be read after the search memory is
    // released.
    TemplateMatch match;
    QPoint toDesktop;
    const StopWatchScope stoppable;
    try {
        const AreaGrab grab = grabSearchArea(record->useArea, record->areaTopLeft, record->areaBottomRight);
        if (grab.image.isNull()) {
            qCWarning(lcEngine) << "picture search of" << record->picture.size()
                                << "has no screen picture to search: area" << record->areaTopLeft
                                << record->areaBottomRight << "in use" << bool(record->useArea);
            return false;
        }
        const cv::Mat picture = imageToMat(record->picture);
        if (picture.empty()) {
            qCWarning(lcEngine) << "picture search of" << record->picture.size()
                                << "failed: the picture could not be converted (out of memory)";
            return false;
        }
        FlatColour flat;
        flat.shown = [&screen = platform::screen()](QRgb c) { return screen.shownColour(c); };
        // Only a similarity of 100 asks for the exact shown colour of a one-colour picture.
        flat.exact = record->similarity >= 100;
        match = matchTemplateScore(viewOfImage(grab.image), picture, lowest, flat);
        toDesktop = grab.toDesktop;
    } catch (const SearchStopped &) {
        qCDebug(lcEngine) << "picture search of" << record->picture.size() << "stopped";
        releaseFreedSearchMemory();
        return false;
    } catch (const std::exception &e) {
        qCWarning(lcEngine) << "picture search of" << record->picture.size() << "failed:" << e.what();
        releaseFreedSearchMemory();
        return false;
    }
    // Search memory is released on each way out, the catches included, once the tiles are no
    // longer used.
    releaseFreedSearchMemory();
    if (!match.possible || match.score < lowest)
        return false;
    if (out)
        *out = match.pos + toDesktop;
    return true;
}

bool findColorInImage(const QImage &imageIn, const QColor &colour, int tolerance, QPoint *out, QPoint offset)
{
    // A tolerance of 0 or less matches nothing, since |v - c| < tolerance then never holds.
    if (imageIn.isNull() || tolerance <= 0)
        return false;
    const QImage image = imageIn.format() == QImage::Format_ARGB32 || imageIn.format() == QImage::Format_RGB32
        ? imageIn
        : imageIn.convertToFormat(QImage::Format_ARGB32);
    const QRgb wanted = colour.rgb();
    // For a height of 300 there are 3 bands: rows 0-127, 128-255 and 256-299. Each band writes
    // only its own entry of firsts.
    constexpr int bandRows = 128;
    const int bands = (image.height() + bandRows - 1) / bandRows;
    QVector<QPoint> firsts(bands);
    runInParallel(bands, [&](int band) {
        firsts[band] = firstInColumnOrder(
            image, wanted, tolerance, band * bandRows, qMin(image.height(), (band + 1) * bandRows));
    });
    QPoint best(-1, -1);
    for (const QPoint &p : firsts) // bands in row order: on equal x the upper one stays
        if (p.x() >= 0 && (best.x() < 0 || p.x() < best.x()))
            best = p;
    if (best.x() < 0)
        return false;
    if (out)
        *out = best + offset;
    return true;
}

bool findColorOnScreen(const FindColorData *record, QPoint *out)
{
    if (!record || record->tolerance == 0)
        return false;
    const AreaGrab grab = grabSearchArea(record->useArea, record->areaTopLeft, record->areaBottomRight);
    // The scope starts after the grab, so only the scan can be stopped, and only SearchStopped is
    // caught here.
    const StopWatchScope stoppable;
    try {
        return findColorInImage(grab.image, record->colour.toQColor(), record->tolerance, out, grab.toDesktop);
    } catch (const SearchStopped &) {
        qCDebug(lcEngine) << "colour search stopped";
        return false;
    }
}

QImage grayImage(const QImage &image)
{
    if (image.isNull())
        return QImage();
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QImage grey(argb.size(), QImage::Format_Grayscale8);
    // A header over grey's own pixels with its row stride, so cvtColor writes straight into the
    // returned image.
    cv::Mat greyView(grey.height(), grey.width(), CV_8UC1, grey.bits(), size_t(grey.bytesPerLine()));
    cv::cvtColor(viewOfImage(argb), greyView, cv::COLOR_BGRA2GRAY);
    return grey;
}

QPixmap grayPixmap(const QPixmap &pixmap)
{
    return QPixmap::fromImage(grayImage(pixmap.toImage()));
}

bool findTextOnScreen(const LanguageData *record, QRect *out)
{
    if (!record || record->text.isEmpty())
        return false;
    return findTextInGrab(record, grabTextArea(record), out);
}

AreaGrab grabTextArea(const LanguageData *record)
{
    if (!record)
        return {};
    return grabSearchArea(record->useArea, record->areaTopLeft, record->areaBottomRight);
}

bool findTextInGrab(const LanguageData *record, const AreaGrab &grab, QRect *out)
{
    if (!record || record->text.isEmpty() || grab.image.isNull())
        return false;
    QList<QRect> boxes;
    const StopWatchScope stoppable;
    // OCR runs inside the scope, so a stop makes ocrWords return no words and the search finds
    // nothing.
    const QStringList words = ocrWords(grayImage(grab.image), &boxes);
    // Similarity goes to findTextBox as a fraction: 80 becomes 0.8.
    const QRect box = findTextBox(record->text, words, boxes, record->similarity / 100.0);
    qCDebug(lcEngine) << "text search" << record->text << "read" << words << "found" << box;
    if (box.isEmpty())
        return false;
    if (out)
        *out = box.translated(grab.toDesktop);
    return true;
}

bool matchColorAtPoint(const MatchColorData *record, QColor *out)
{
    if (!record)
        return false;
    const QList<QRect> screens = platform::screen().screenGeometries();
    const QRect united = desktop::unitedRect(screens);
    // 64-bit: the point comes from a file and may hold any value.
    const qint64 x = qint64(record->point.x()) - united.left();
    const qint64 y = qint64(record->point.y()) - united.top();
    QColor seen(0, 0, 0, 255);
    // Outside the united desktop, the colour read stays opaque black and is still compared below.
    if (x < 0 || y < 0 || x >= united.width() || y >= united.height()) {
        qCWarning(lcEngine, "The specified coordinates are out of the image bounds.");
    } else {
        // x and y are relative to the united desktop, the same coordinates grabSearchArea passes
        // to grabScreenPicture.
        const QImage one = grabScreenPicture(screens, QRect(int(x), int(y), 1, 1));
        if (!one.isNull())
            seen = one.pixelColor(0, 0);
    }
    if (out)
        *out = seen;
    return MyDefine::colorsWithin(record->colour.toQColor(), seen, record->tolerance);
}
