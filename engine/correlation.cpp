#include "engine/correlation.h"

#include "engine/parallel_bands.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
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

// Scratch memory of one thread, kept from tile to tile: fresh buffers for every tile cost more
// in page faults than the transforms themselves.
struct TileScratch
{
    std::vector<cv::Mat> channels, sums, squares;
    cv::Mat padded, spectrum, product, sum, products;
    std::vector<double> meanSquares, windowSquares; // of one row of windows
};

// The tile's image part (at most the DFT size) gives the map's part `out` (its size is the
// image part's size less the template's, plus one).
void correlateTile(const cv::Mat &image, const cv::Mat &templ, const TemplateSpectra &t, cv::Mat &out,
                   TileScratch &s)
{
    const int cn = int(t.spectra.size());
    cv::split(image, s.channels);
    s.sums.resize(size_t(cn));
    s.squares.resize(size_t(cn));
    s.padded.create(t.dftSize, CV_32F);
    s.padded.setTo(0);
    for (int c = 0; c < cn; ++c) {
        const cv::Mat &channel = s.channels[size_t(c)];
        channel.convertTo(s.padded(cv::Rect(0, 0, image.cols, image.rows)), CV_32F);
        cv::dft(s.padded, s.spectrum, 0, image.rows);
        cv::mulSpectrums(s.spectrum, t.spectra[size_t(c)], c == 0 ? s.sum : s.product, 0, true);
        if (c > 0)
            s.sum += s.product;
        // Sums fit 32 bits (255 times a tile's area); squares do not.
        cv::integral(channel, s.sums[size_t(c)], s.squares[size_t(c)], CV_32S, CV_64F);
    }
    cv::dft(s.sum, s.products, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, out.rows);

    // Each window's variance from the integral sums, as cv::matchTemplate normalises.
    const double area = double(templ.rows) * templ.cols;
    const int w = templ.cols;
    s.meanSquares.resize(size_t(out.cols));
    s.windowSquares.resize(size_t(out.cols));
    for (int y = 0; y < out.rows; ++y) {
        std::fill(s.meanSquares.begin(), s.meanSquares.end(), 0.0);
        std::fill(s.windowSquares.begin(), s.windowSquares.end(), 0.0);
        for (int c = 0; c < cn; ++c) {
            const int *s0 = s.sums[size_t(c)].ptr<int>(y);
            const int *s1 = s.sums[size_t(c)].ptr<int>(y + templ.rows);
            const double *q0 = s.squares[size_t(c)].ptr<double>(y);
            const double *q1 = s.squares[size_t(c)].ptr<double>(y + templ.rows);
            for (int x = 0; x < out.cols; ++x) {
                const double sum = double(s1[x + w] - s1[x] - s0[x + w] + s0[x]);
                s.meanSquares[size_t(x)] += sum * sum;
                s.windowSquares[size_t(x)] += q1[x + w] - q1[x] - q0[x + w] + q0[x];
            }
        }
        const float *num = s.products.ptr<float>(y);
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
    std::vector<TileScratch> scratch(size_t(parallelSlots(across * down)));
    runInParallelSlots(across * down, [&](int tile, int slot) {
        const cv::Range mapRows((tile / across) * tileRows, std::min(rows, (tile / across + 1) * tileRows));
        const cv::Range mapCols((tile % across) * tileCols, std::min(cols, (tile % across + 1) * tileCols));
        cv::Mat out = map(mapRows, mapCols);
        correlateTile(image(cv::Range(mapRows.start, mapRows.end + templ.rows - 1),
                            cv::Range(mapCols.start, mapCols.end + templ.cols - 1)),
                      templ, spectra, out, scratch[size_t(slot)]);
    });
    return map;
}
