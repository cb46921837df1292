#include "engine/template_match.h"

#include "engine/correlation.h"
#include "engine/parallel_bands.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace MyDefine {

cv::Mat pixmapToMat(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return cv::Mat();
    return imageToMat(pixmap.toImage());
}

} // namespace MyDefine

cv::Mat imageToMat(const QImage &image)
{
    if (image.isNull())
        return cv::Mat();
    return viewOfImage(image.convertToFormat(QImage::Format_ARGB32)).clone();
}

namespace {

// Channel differences below this count as the same colour, unless the exact colour is asked: a
// display of 16 or 15 bits a pixel cuts each channel by up to 7, so a picture saved on one depth
// differs that much from what a display of another depth shows.
constexpr int kSameColour = 8;
// A pixel's distance (sum of channel differences) from the colour looked for, capped: two
// colours within kSameColour of the template's differ by less, and a window's sum fits in 32
// bits for any template up to 100 megapixels.
constexpr int kFarthest = 42;

// Rows of work per parallel band when a pass goes over a whole picture.
constexpr int kBandRows = 64;

int bandCount(int rows)
{
    return (rows + kBandRows - 1) / kBandRows;
}

// Our own tiles already keep every core busy; OpenCV threads inside each tile would only fight
// them. OpenCV offers this switch for the whole process only.
void switchOffOpenCvThreads()
{
    static std::once_flag once;
    std::call_once(once, [] { cv::setNumThreads(0); });
}

// Whether the alpha of a 4-channel matrix is the same everywhere.
bool alphaConstant(const cv::Mat &bgra)
{
    const uchar first = bgra.ptr<uchar>(0)[3];
    std::vector<char> bandConstant(size_t(bandCount(bgra.rows)), 1);
    runInParallel(int(bandConstant.size()), [&](int band) {
        const int end = qMin(bgra.rows, (band + 1) * kBandRows);
        uchar differs = 0;
        for (int y = band * kBandRows; y < end; ++y) {
            const uchar *in = bgra.ptr<uchar>(y);
            for (int x = 0; x < bgra.cols; ++x)
                differs |= uchar(in[4 * x + 3] ^ first);
        }
        bandConstant[size_t(band)] = differs == 0;
    });
    return std::all_of(bandConstant.begin(), bandConstant.end(), [](char c) { return c != 0; });
}

// One colour in blue, green and red: nothing for a correlation to work with.
bool isFlat(const cv::Mat &templ)
{
    const cv::Vec4b first = templ.at<cv::Vec4b>(0, 0);
    for (int y = 0; y < templ.rows; ++y) {
        const cv::Vec4b *row = templ.ptr<cv::Vec4b>(y);
        for (int x = 0; x < templ.cols; ++x)
            if (row[x][0] != first[0] || row[x][1] != first[1] || row[x][2] != first[2])
                return false;
    }
    return true;
}

// Sum of squared deviations of the alpha channel from its mean.
double alphaDeviation(const cv::Mat &bgra)
{
    cv::Scalar mean, stddev;
    cv::meanStdDev(bgra, mean, stddev);
    return stddev[3] * stddev[3] * double(bgra.total());
}

// Flat template: at each place, the share of its pixels that show its colour; of equal shares,
// the least sum of their distances from that colour as the display shows it.
TemplateMatch matchFlat(const cv::Mat &image, const cv::Mat &templ, const FlatColour &flat)
{
    const cv::Vec4b bgra = templ.at<cv::Vec4b>(0, 0);
    const QRgb own = qRgb(bgra[2], bgra[1], bgra[0]);
    const QRgb shown = (flat.shown ? flat.shown(own) : own) & RGB_MASK;
    const int shownBlue = qBlue(shown), shownGreen = qGreen(shown), shownRed = qRed(shown);
    // Per pixel: whether it counts, and unless only the exact colour does, its distance.
    const int channels = flat.exact ? 1 : 2;
    cv::Mat marks(image.rows, image.cols, CV_8UC(channels));
    runInParallel(bandCount(image.rows), [&](int band) {
        const int end = qMin(image.rows, (band + 1) * kBandRows);
        for (int y = band * kBandRows; y < end; ++y) {
            const uchar *in = image.ptr<uchar>(y);
            uchar *out = marks.ptr<uchar>(y);
            for (int x = 0; x < image.cols; ++x) {
                QRgb pixel; // the memory order of a 32-bit QImage: a QRgb as it is
                std::memcpy(&pixel, in + 4 * x, sizeof pixel);
                const bool same = (pixel & RGB_MASK) == shown;
                if (flat.exact) {
                    out[x] = same;
                    continue;
                }
                const int blue = qBlue(pixel), green = qGreen(pixel), red = qRed(pixel);
                const bool counts = same
                    || (std::abs(blue - bgra[0]) < kSameColour && std::abs(green - bgra[1]) < kSameColour
                        && std::abs(red - bgra[2]) < kSameColour);
                const int distance
                    = std::abs(blue - shownBlue) + std::abs(green - shownGreen) + std::abs(red - shownRed);
                out[2 * x] = counts;
                out[2 * x + 1] = counts ? uchar(std::min(distance, kFarthest)) : 0;
            }
        }
    });
    cv::Mat sums;
    cv::integral(marks, sums, CV_32S);

    // The sums of a large screen may wrap around; a window's, taken modulo 2^32, stay right.
    struct Place
    {
        qint64 count = -1;
        quint32 distance = 0;
        QPoint pos;
        bool betterThan(const Place &other) const
        {
            return count > other.count || (count == other.count && distance < other.distance);
        }
    };
    const int rows = image.rows - templ.rows + 1;
    const int cols = image.cols - templ.cols + 1;
    const int width = templ.cols * channels;
    std::vector<Place> bandBest(size_t(bandCount(rows)));
    runInParallel(int(bandBest.size()), [&](int band) {
        Place best;
        const int end = qMin(rows, (band + 1) * kBandRows);
        for (int y = band * kBandRows; y < end; ++y) {
            const auto *top = reinterpret_cast<const quint32 *>(sums.ptr<int>(y));
            const auto *bottom = reinterpret_cast<const quint32 *>(sums.ptr<int>(y + templ.rows));
            for (int i = 0; i < cols * channels; i += channels) {
                const qint64 count = bottom[i + width] - bottom[i] - top[i + width] + top[i];
                if (count < best.count)
                    continue;
                const quint32 distance = channels == 1
                    ? 0
                    : bottom[i + width + 1] - bottom[i + 1] - top[i + width + 1] + top[i + 1];
                const Place here { count, distance, QPoint(i / channels, y) };
                if (here.betterThan(best))
                    best = here;
            }
        }
        bandBest[size_t(band)] = best;
    });
    Place best;
    for (const Place &b : bandBest) // in row order: of equal places the upper band's stays
        if (b.betterThan(best))
            best = b;
    return { true, double(best.count) / double(templ.total()), best.pos };
}

cv::Mat toFourChannels(const cv::Mat &m)
{
    if (m.empty() || m.type() == CV_8UC4)
        return m;
    cv::Mat out;
    if (m.type() == CV_8UC3)
        cv::cvtColor(m, out, cv::COLOR_BGR2BGRA);
    else if (m.type() == CV_8UC1)
        cv::cvtColor(m, out, cv::COLOR_GRAY2BGRA);
    return out;
}

} // namespace

TemplateMatch matchTemplateScore(
    const cv::Mat &imageIn, const cv::Mat &templIn, double minScore, const FlatColour &flat)
{
    const cv::Mat image = toFourChannels(imageIn);
    const cv::Mat templ = toFourChannels(templIn);
    if (image.empty() || templ.empty() || templ.rows > image.rows || templ.cols > image.cols)
        return {};
    if (isFlat(templ))
        return matchFlat(image, templ, flat);

    switchOffOpenCvThreads();
    BestCorrelation best;
    if (alphaConstant(image)) {
        // A channel in which the image is constant adds nothing to the correlation and
        // nothing to the image's norm; only its share of the template's norm remains.
        best = bestCorrelation(image, templ, 3, alphaConstant(templ) ? 0.0 : alphaDeviation(templ), minScore);
    } else {
        best = bestCorrelation(image, templ, 4, 0.0, minScore);
    }
    return { true, best.score, QPoint(best.pos.x, best.pos.y) };
}

cv::Mat viewOfImage(const QImage &argb32)
{
    Q_ASSERT(argb32.format() == QImage::Format_ARGB32 || argb32.isNull());
    if (argb32.isNull())
        return cv::Mat();
    return cv::Mat(argb32.height(), argb32.width(), CV_8UC4, const_cast<uchar *>(argb32.constBits()),
        size_t(argb32.bytesPerLine()));
}
