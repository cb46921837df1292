#include "engine/template_match.h"

#include "engine/parallel_bands.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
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

// Channel differences below this count as the same colour: a display of 16-bit depth rounds
// each channel by up to 7.
constexpr int kSameColour = 8;

// Rows of work per parallel band when a pass goes over a whole picture.
constexpr int kBandRows = 64;

int bandCount(int rows)
{
    return (rows + kBandRows - 1) / kBandRows;
}

// Our own bands already keep every core busy; OpenCV threads inside each band would only fight
// them. OpenCV offers this switch for the whole process only.
void switchOffOpenCvThreads()
{
    static std::once_flag once;
    std::call_once(once, [] { cv::setNumThreads(0); });
}

// Blue, green, red of a 4-channel matrix, and whether its alpha is the same everywhere.
cv::Mat colourChannels(const cv::Mat &bgra, bool *alphaConstant)
{
    cv::Mat bgr(bgra.rows, bgra.cols, CV_8UC3);
    const uchar firstAlpha = bgra.ptr<uchar>(0)[3];
    std::vector<char> bandConstant(size_t(bandCount(bgra.rows)), 1);
    runInParallel(int(bandConstant.size()), [&](int band) {
        const int end = qMin(bgra.rows, (band + 1) * kBandRows);
        bool constant = true;
        for (int y = band * kBandRows; y < end; ++y) {
            const uchar *in = bgra.ptr<uchar>(y);
            uchar *out = bgr.ptr<uchar>(y);
            uchar differs = 0;
            for (int x = 0; x < bgra.cols; ++x) {
                out[3 * x] = in[4 * x];
                out[3 * x + 1] = in[4 * x + 1];
                out[3 * x + 2] = in[4 * x + 2];
                differs |= uchar(in[4 * x + 3] ^ firstAlpha);
            }
            constant = constant && differs == 0;
        }
        bandConstant[size_t(band)] = constant;
    });
    *alphaConstant = std::all_of(bandConstant.begin(), bandConstant.end(), [](char c) { return c != 0; });
    return bgr;
}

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

// Sum of squared deviations from the mean, per channel.
cv::Scalar deviationSums(const cv::Mat &m)
{
    cv::Scalar mean, stddev;
    cv::meanStdDev(m, mean, stddev);
    const double n = double(m.total());
    return cv::Scalar(stddev[0] * stddev[0] * n, stddev[1] * stddev[1] * n, stddev[2] * stddev[2] * n,
                      stddev[3] * stddev[3] * n);
}

// One side of a tile of the correlation map: image tiles of a fast DFT length that are clearly
// larger than the template, so little of each transform goes to the overlap.
int tileSide(int templSide)
{
    return cv::getOptimalDFTSize(std::max(384, 3 * templSide)) - templSide + 1;
}

// TM_CCOEFF_NORMED over the whole image, computed tile by tile on every core.
cv::Mat correlationMap(const cv::Mat &image, const cv::Mat &templ)
{
    switchOffOpenCvThreads();
    const int rows = image.rows - templ.rows + 1;
    const int cols = image.cols - templ.cols + 1;
    cv::Mat result(rows, cols, CV_32F);
    const int tileRows = tileSide(templ.rows);
    const int tileCols = tileSide(templ.cols);
    const int across = (cols + tileCols - 1) / tileCols;
    const int down = (rows + tileRows - 1) / tileRows;
    runInParallel(across * down, [&](int tile) {
        const cv::Range resultRows((tile / across) * tileRows, qMin(rows, (tile / across + 1) * tileRows));
        const cv::Range resultCols((tile % across) * tileCols, qMin(cols, (tile % across + 1) * tileCols));
        const cv::Mat part = image(cv::Range(resultRows.start, resultRows.end + templ.rows - 1),
                                   cv::Range(resultCols.start, resultCols.end + templ.cols - 1));
        cv::Mat out = result(resultRows, resultCols); // matchTemplate writes into this view
        cv::matchTemplate(part, templ, out, cv::TM_CCOEFF_NORMED);
    });
    return result;
}

// Flat template: at each place, the share of its pixels whose colour the image shows there.
TemplateMatch matchFlat(const cv::Mat &image, const cv::Mat &templ)
{
    const cv::Vec4b colour = templ.at<cv::Vec4b>(0, 0);
    cv::Mat same(image.rows, image.cols, CV_8U);
    runInParallel(bandCount(image.rows), [&](int band) {
        const int end = qMin(image.rows, (band + 1) * kBandRows);
        for (int y = band * kBandRows; y < end; ++y) {
            const uchar *in = image.ptr<uchar>(y);
            uchar *out = same.ptr<uchar>(y);
            for (int x = 0; x < image.cols; ++x)
                out[x] = std::abs(in[4 * x] - colour[0]) < kSameColour
                    && std::abs(in[4 * x + 1] - colour[1]) < kSameColour
                    && std::abs(in[4 * x + 2] - colour[2]) < kSameColour;
        }
    });
    cv::Mat sums;
    cv::integral(same, sums, CV_32S);

    const int rows = image.rows - templ.rows + 1;
    const int cols = image.cols - templ.cols + 1;
    int bestCount = -1;
    QPoint best;
    for (int y = 0; y < rows; ++y) {
        const int *top = sums.ptr<int>(y);
        const int *bottom = sums.ptr<int>(y + templ.rows);
        for (int x = 0; x < cols; ++x) {
            const int count = bottom[x + templ.cols] - bottom[x] - top[x + templ.cols] + top[x];
            if (count > bestCount) {
                bestCount = count;
                best = QPoint(x, y);
            }
        }
    }
    return {true, double(bestCount) / double(templ.total()), best};
}

// The highest score and the first place, in row order, that reaches it. Places whose scores
// differ only by rounding count as equal, so of two identical pictures the upper one is found.
TemplateMatch bestOf(const cv::Mat &map)
{
    double best = 0;
    cv::minMaxLoc(map, nullptr, &best);
    const float reach = float(best - 1e-5);
    for (int y = 0; y < map.rows; ++y) {
        const float *row = map.ptr<float>(y);
        for (int x = 0; x < map.cols; ++x)
            if (row[x] >= reach)
                return {true, best, QPoint(x, y)};
    }
    return {true, best, QPoint()};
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

TemplateMatch matchTemplateScore(const cv::Mat &imageIn, const cv::Mat &templIn)
{
    const cv::Mat image = toFourChannels(imageIn);
    const cv::Mat templ = toFourChannels(templIn);
    if (image.empty() || templ.empty() || templ.rows > image.rows || templ.cols > image.cols)
        return {};
    if (isFlat(templ))
        return matchFlat(image, templ);

    bool imageAlphaConstant = false;
    const cv::Mat imageColours = colourChannels(image, &imageAlphaConstant);
    cv::Mat map;
    if (imageAlphaConstant) {
        // A constant channel of the image adds nothing to the correlation and nothing to the
        // image's norm; only its template norm remains, a constant factor for every place.
        bool templAlphaConstant = false;
        const cv::Mat templColours = colourChannels(templ, &templAlphaConstant);
        map = correlationMap(imageColours, templColours);
        if (!templAlphaConstant) {
            const cv::Scalar dev = deviationSums(templ);
            const double colourNorm = dev[0] + dev[1] + dev[2];
            map *= std::sqrt(colourNorm / (colourNorm + dev[3]));
        }
    } else {
        map = correlationMap(image, templ);
    }
    return bestOf(map);
}

cv::Mat viewOfImage(const QImage &argb32)
{
    Q_ASSERT(argb32.format() == QImage::Format_ARGB32 || argb32.isNull());
    if (argb32.isNull())
        return cv::Mat();
    return cv::Mat(argb32.height(), argb32.width(), CV_8UC4, const_cast<uchar *>(argb32.constBits()),
                   size_t(argb32.bytesPerLine()));
}
