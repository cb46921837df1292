#include "engine/correlation.h"

#include "engine/parallel_bands.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Image tiles of a fast DFT length, clearly larger than the template so that little of each
// transform goes to the overlap between tiles.
int dftSide(int templSide)
{
    return cv::getOptimalDFTSize(std::max(384, 3 * templSide));
}

struct TemplateSpectra
{
    cv::Size dftSize;
    std::vector<cv::Mat> spectra; // per channel, of the template minus its mean
    double norm = 0; // square root of the sum of squared deviations, every channel
};

TemplateSpectra prepareTemplate(const cv::Mat &templ, int used, cv::Size dftSize, double hiddenVariance)
{
    TemplateSpectra out;
    out.dftSize = dftSize;
    std::vector<cv::Mat> channels;
    cv::split(templ, channels);
    channels.resize(size_t(used));
    double variance = hiddenVariance;
    for (const cv::Mat &channel : channels) {
        cv::Mat padded = cv::Mat::zeros(dftSize, CV_32F);
        cv::Mat deviation = padded(cv::Rect(0, 0, templ.cols, templ.rows));
        channel.convertTo(deviation, CV_32F);
        deviation -= cv::mean(deviation)[0];
        variance += deviation.dot(deviation);
        cv::Mat spectrum;
        cv::dft(padded, spectrum, 0, templ.rows);
        out.spectra.push_back(spectrum);
    }
    out.norm = std::sqrt(variance);
    return out;
}

// Scratch memory of one tile job. Fresh buffers for every search cost more in page faults than
// the transforms themselves, so they are kept for the next search (a few megabytes a core).
struct TileScratch
{
    std::vector<cv::Mat> channels;
    cv::Mat padded, spectrum, product, sum;
    // Per channel, per column of the tile: sums of values and of squares over the window's rows.
    std::vector<std::vector<std::int64_t>> columnSums, columnSquares;
    std::vector<double> meanSquares, windowSquares; // of one row of windows
};

// Sums of each column over the first `height` rows of one channel ...
void startColumnSums(const cv::Mat &channel, int height, std::vector<std::int64_t> &sums, std::vector<std::int64_t> &squares)
{
    sums.assign(size_t(channel.cols), 0);
    squares.assign(size_t(channel.cols), 0);
    for (int y = 0; y < height; ++y) {
        const uchar *row = channel.ptr<uchar>(y);
        for (int x = 0; x < channel.cols; ++x) {
            sums[size_t(x)] += row[x];
            squares[size_t(x)] += int(row[x]) * int(row[x]);
        }
    }
}

// ... and moved down by one row, to the rows [top, top + height).
void moveColumnSumsDown(const cv::Mat &channel, int top, int height, std::vector<std::int64_t> &sums,
                        std::vector<std::int64_t> &squares)
{
    const uchar *leaving = channel.ptr<uchar>(top - 1);
    const uchar *entering = channel.ptr<uchar>(top + height - 1);
    for (int x = 0; x < channel.cols; ++x) {
        sums[size_t(x)] += int(entering[x]) - int(leaving[x]);
        squares[size_t(x)] += int(entering[x]) * int(entering[x]) - int(leaving[x]) * int(leaving[x]);
    }
}

// The tile's image part (at most the DFT size) gives the map's part `out` (its size is the
// image part's size less the template's, plus one).
void correlateTile(const cv::Mat &image, const cv::Mat &templ, const TemplateSpectra &t, cv::Mat &out,
                   TileScratch &s)
{
    const int cn = int(t.spectra.size());
    cv::split(image, s.channels);
    s.padded.create(t.dftSize, CV_32F);
    s.padded.setTo(0);
    for (int c = 0; c < cn; ++c) {
        s.channels[size_t(c)].convertTo(s.padded(cv::Rect(0, 0, image.cols, image.rows)), CV_32F);
        cv::dft(s.padded, s.spectrum, 0, image.rows);
        cv::mulSpectrums(s.spectrum, t.spectra[size_t(c)], c == 0 ? s.sum : s.product, 0, true);
        if (c > 0)
            s.sum += s.product;
    }
    cv::Mat &products = s.padded; // no longer needed as input
    cv::dft(s.sum, products, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, out.rows);

    // Each window's variance from running sums, exact in integers, as cv::matchTemplate
    // normalises.
    const int h = templ.rows;
    const int w = templ.cols;
    const double area = double(h) * w;
    s.columnSums.resize(size_t(cn));
    s.columnSquares.resize(size_t(cn));
    s.meanSquares.resize(size_t(out.cols));
    s.windowSquares.resize(size_t(out.cols));
    for (int y = 0; y < out.rows; ++y) {
        std::fill(s.meanSquares.begin(), s.meanSquares.end(), 0.0);
        std::fill(s.windowSquares.begin(), s.windowSquares.end(), 0.0);
        for (int c = 0; c < cn; ++c) {
            std::vector<std::int64_t> &sums = s.columnSums[size_t(c)];
            std::vector<std::int64_t> &squares = s.columnSquares[size_t(c)];
            if (y == 0)
                startColumnSums(s.channels[size_t(c)], h, sums, squares);
            else
                moveColumnSumsDown(s.channels[size_t(c)], y, h, sums, squares);
            std::int64_t sum = 0, square = 0;
            for (int x = 0; x < w; ++x) {
                sum += sums[size_t(x)];
                square += squares[size_t(x)];
            }
            for (int x = 0;; ++x) {
                s.meanSquares[size_t(x)] += double(sum) * double(sum);
                s.windowSquares[size_t(x)] += double(square);
                if (x + 1 == out.cols)
                    break;
                sum += sums[size_t(x + w)] - sums[size_t(x)];
                square += squares[size_t(x + w)] - squares[size_t(x)];
            }
        }
        const float *num = products.ptr<float>(y);
        float *dst = out.ptr<float>(y);
        for (int x = 0; x < out.cols; ++x) {
            const double windowSquares = s.windowSquares[size_t(x)];
            const double variance = std::max(windowSquares - s.meanSquares[size_t(x)] / area, 0.0);
            // Flat windows have no correlation (OpenCV's rule against rounding errors).
            const double norm = variance <= std::min(0.5, 10 * FLT_EPSILON * windowSquares)
                ? 0
                : std::sqrt(variance) * t.norm;
            const double n = num[x];
            double r;
            if (std::fabs(n) < norm)
                r = n / norm;
            else if (std::fabs(n) < norm * 1.125)
                r = n > 0 ? 1 : -1;
            else
                r = 0;
            dst[x] = float(r);
        }
    }
}

// Scratch kept between searches; two searches at once (a macro and a dialog's test) each take
// their own.
class ScratchPool
{
public:
    std::vector<std::unique_ptr<TileScratch>> take(int count)
    {
        std::vector<std::unique_ptr<TileScratch>> out;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = 0; i < count; ++i) {
            if (m_free.empty()) {
                out.push_back(std::make_unique<TileScratch>());
            } else {
                out.push_back(std::move(m_free.back()));
                m_free.pop_back();
            }
        }
        return out;
    }

    void giveBack(std::vector<std::unique_ptr<TileScratch>> scratch)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::unique_ptr<TileScratch> &s : scratch)
            m_free.push_back(std::move(s));
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<TileScratch>> m_free;
};

ScratchPool &scratchPool()
{
    static ScratchPool pool;
    return pool;
}

} // namespace

cv::Mat normalisedCorrelation(const cv::Mat &image, const cv::Mat &templ, int channels, double hiddenTemplateVariance)
{
    CV_Assert(image.depth() == CV_8U && image.type() == templ.type() && templ.rows <= image.rows
              && templ.cols <= image.cols && !templ.empty() && channels >= 1 && channels <= image.channels());
    const int rows = image.rows - templ.rows + 1;
    const int cols = image.cols - templ.cols + 1;
    // No tile larger than the image needs.
    const cv::Size dftSize(std::min(dftSide(templ.cols), cv::getOptimalDFTSize(image.cols)),
                           std::min(dftSide(templ.rows), cv::getOptimalDFTSize(image.rows)));
    const TemplateSpectra spectra = prepareTemplate(templ, channels, dftSize, hiddenTemplateVariance);
    const int tileRows = dftSize.height - templ.rows + 1;
    const int tileCols = dftSize.width - templ.cols + 1;
    const int across = (cols + tileCols - 1) / tileCols;
    const int down = (rows + tileRows - 1) / tileRows;

    cv::Mat map(rows, cols, CV_32F);
    std::vector<std::unique_ptr<TileScratch>> scratch = scratchPool().take(parallelSlots(across * down));
    runInParallelSlots(across * down, [&](int tile, int slot) {
        const cv::Range mapRows((tile / across) * tileRows, std::min(rows, (tile / across + 1) * tileRows));
        const cv::Range mapCols((tile % across) * tileCols, std::min(cols, (tile % across + 1) * tileCols));
        cv::Mat out = map(mapRows, mapCols);
        correlateTile(image(cv::Range(mapRows.start, mapRows.end + templ.rows - 1),
                            cv::Range(mapCols.start, mapCols.end + templ.cols - 1)),
                      templ, spectra, out, *scratch[size_t(slot)]);
    });
    scratchPool().giveBack(std::move(scratch));
    return map;
}
