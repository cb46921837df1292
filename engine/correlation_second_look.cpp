#include "engine/correlation_second_look.h"

#include "engine/correlation_fftw.h"
#include "engine/parallel_bands.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <iterator>

namespace correlation {

namespace {

// Whether every pixel of a 4-channel picture has its blue, green and red alike.
bool greyPart(const cv::Mat &bgra)
{
    for (int y = 0; y < bgra.rows; ++y) {
        const uchar *in = bgra.ptr<uchar>(y);
        bool grey = true;
        for (int x = 0; x < bgra.cols; ++x)
            grey = grey && in[4 * x] == in[4 * x + 1] && in[4 * x] == in[4 * x + 2];
        if (!grey)
            return false;
    }
    return true;
}

// Scores places of one tile of the second look (places [origin, origin + places)) exactly: the
// listed ones (in row order) by direct integer sums where they are few (spectra null), else
// every place of the tile by one transform. Places the first look left out score below what
// decides, so scoring them as well changes nothing.
void rescoreTile(const cv::Mat &image, cv::Point origin, cv::Size places, cv::Size tile,
    const ExactTemplate &t, const ExactSpectra *spectra, long long hiddenSquares,
    const std::vector<Candidate> &listed, ExactBest &best, TileScratch &s)
{
    const int h = t.templ.rows, w = t.templ.cols, channels = t.channels;
    const long long n = static_cast<long long>(t.templ.total());
    if (!spectra) {
        for (const Candidate &c : listed)
            best.offer(
                c.exact ? c.most : exactScore(exactSums(image, c.pos, t.templ, channels), t, hiddenSquares),
                c.pos);
        return;
    }

    const cv::Mat part = image(cv::Rect(origin, cv::Size(places.width + w - 1, places.height + h - 1)));
    const std::size_t count = spectrumCount(tile);
    fftw_complex *sum = s.exactSum.get(count);
    // On a grey part (blue, green and red alike everywhere, as on most smooth screens) the colour
    // channels correlate as one: blue with the template's three summed, a third of the transforms.
    const bool grey = greyPart(part);
    for (int c = 0; c < channels; ++c) {
        if (grey && (c == 1 || c == 2))
            continue;
        fftw_complex *target = c == 0 ? sum : s.exactChannel.get(count);
        loadChannel(part, c, tile, reinterpret_cast<double *>(target));
        forwardTransform(tile, reinterpret_cast<double *>(target), part.rows);
        const fftw_complex *templ = spectra->channels[size_t(c)].data();
        if (c == 0) {
            const fftw_complex *green = spectra->channels[1].data(), *red = spectra->channels[2].data();
            forSpectrumBlocks(tile, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    double tr = templ[i][0], ti = templ[i][1];
                    if (grey) {
                        tr += green[i][0] + red[i][0];
                        ti += green[i][1] + red[i][1];
                    }
                    const double re = sum[i][0], im = sum[i][1];
                    sum[i][0] = re * tr - im * ti;
                    sum[i][1] = re * ti + im * tr;
                }
            });
        } else {
            forSpectrumBlocks(tile, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    sum[i][0] += target[i][0] * templ[i][0] - target[i][1] * templ[i][1];
                    sum[i][1] += target[i][0] * templ[i][1] + target[i][1] * templ[i][0];
                }
            });
        }
    }
    inverseTransform(tile, sum, places.height);
    const double *products = reinterpret_cast<const double *>(sum);
    const std::size_t pitch = rowPitch(tile);
    const double perTile = 1.0 / double(tile.area());

    // Each window's sums per channel and of the squares: column sums over the window's rows,
    // moved down row by row, and their running sums along each row.
    const int planes = channels + 1;
    s.columns.resize(size_t(planes));
    s.prefix.resize(size_t(planes));
    for (int p = 0; p < planes; ++p) {
        s.columns[size_t(p)].assign(size_t(part.cols), 0);
        s.prefix[size_t(p)].resize(size_t(part.cols) + 1);
    }
    auto moveRow = [&](int y, long long sign) {
        const uchar *in = part.ptr<uchar>(y);
        long long *squares = s.columns[size_t(channels)].data();
        for (int c = 0; c < channels; ++c) {
            long long *values = s.columns[size_t(c)].data();
            for (int x = 0; x < part.cols; ++x) {
                const long long v = in[4 * x + c];
                values[x] += sign * v;
                squares[x] += sign * v * v;
            }
        }
    };
    // The sum of x t over the channels is that of (x - 128)(t - 128), plus 128 times the
    // window's sums, plus this.
    long long lacking = -128LL * 128 * n * channels;
    for (int c = 0; c < channels; ++c)
        lacking += 128 * t.sums.values[c];
    for (int y = 0; y + 1 < h; ++y)
        moveRow(y, 1);
    for (int y = 0; y < places.height; ++y) {
        if (y > 0)
            moveRow(y - 1, -1);
        moveRow(y + h - 1, 1);
        for (int p = 0; p < planes; ++p) {
            const long long *column = s.columns[size_t(p)].data();
            long long *prefix = s.prefix[size_t(p)].data();
            prefix[0] = 0;
            for (int x = 0; x < part.cols; ++x)
                prefix[x + 1] = prefix[x] + column[x];
        }
        const double *row = products + std::size_t(y) * pitch;
        for (int x = 0; x < places.width; ++x) {
            const double product = row[x] * perTile;
            const double rounded = std::nearbyint(product);
            ExactSums sums;
            if (std::fabs(product - rounded) > 0.25) {
                // Never seen: the transform rounded far beyond its bound. The direct sums decide.
                sums = exactSums(image, origin + cv::Point(x, y), t.templ, channels);
            } else {
                sums.products = static_cast<long long>(rounded) + lacking;
                for (int c = 0; c < channels; ++c) {
                    sums.values[c] = s.prefix[size_t(c)][size_t(x + w)] - s.prefix[size_t(c)][size_t(x)];
                    sums.products += 128 * sums.values[c];
                }
                sums.squares
                    = s.prefix[size_t(channels)][size_t(x + w)] - s.prefix[size_t(channels)][size_t(x)];
            }
            // Places surely below the highest so far less kTie need no divisions.
            best.offer(exactScore(sums, t, hiddenSquares, best.reach() - 1e-9), origin + cv::Point(x, y));
        }
    }
}

} // namespace

double exactTransformCost(cv::Size tile, int channels)
{
    const double area = double(tile.area());
    return 2 * kDirectPerTransform * area * std::log2(area) * double(channels + 1);
}

double exactDirectCost(cv::Size templ, int channels)
{
    return 3 * double(templ.area()) * double(channels);
}

std::pair<double, cv::Point> rescoreAll(const cv::Mat &image, cv::Size places, const Tiling &tiling,
    std::vector<TileBest> &bests, double surely, const ExactTemplate &t, const TemplateSpectra &spectra,
    long long hiddenSquares, std::vector<std::unique_ptr<TileScratch>> &scratch)
{
    const double direct = exactDirectCost(t.templ.size(), t.channels);
    const double transform = exactTransformCost(tiling.tile, t.channels);
    std::vector<int> open;
    std::vector<char> everyPlace(bests.size(), 0);
    bool anyTransform = false;
    for (std::size_t i = 0; i < bests.size(); ++i) {
        const TileBest &b = bests[i];
        everyPlace[i]
            = (b.overflowed && b.most >= surely - kTie) || double(b.candidates.size()) * direct >= transform;
        if (everyPlace[i] || !b.candidates.empty())
            open.push_back(int(i));
        anyTransform = anyTransform || everyPlace[i];
    }
    const ExactSpectra *exactSpectra = anyTransform ? &spectra.exactSpectra() : nullptr;
    const int slots = parallelSlots(int(open.size()));
    if (int(scratch.size()) < slots) {
        std::vector<std::unique_ptr<TileScratch>> more = scratchPool().take(slots - int(scratch.size()));
        std::move(more.begin(), more.end(), std::back_inserter(scratch));
    }
    std::atomic<double> highest { -DBL_MAX };
    std::vector<ExactBest> bestOf(open.size());
    for (ExactBest &b : bestOf)
        b.shared = &highest;
    runInParallelSlots(int(open.size()), [&](int i, int slot) {
        const int tile = open[size_t(i)];
        const cv::Rect at = tilePlaces(tiling, places, tile);
        rescoreTile(image, at.tl(), at.size(), tiling.tile, t, everyPlace[size_t(tile)] ? exactSpectra : nullptr,
            hiddenSquares,
            bests[size_t(tile)].candidates, bestOf[size_t(i)], *scratch[size_t(slot)]);
    });

    double high = -DBL_MAX;
    for (const ExactBest &b : bestOf)
        high = std::max(high, b.high);
    Candidate firstOne { high, cv::Point(INT_MAX, INT_MAX), true };
    for (const ExactBest &b : bestOf)
        for (const Candidate &c : b.rising)
            if (c.most >= high - kTie) {
                if (inRowOrder(c, firstOne))
                    firstOne = c;
                break;
            }
    return { high, firstOne.pos };
}

} // namespace correlation
