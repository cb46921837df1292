#include "engine/correlation_first_look.h"

#include "engine/correlation_components.h"
#include "engine/correlation_exact.h"
#include "engine/correlation_fftw.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace correlation {

namespace {

// Correlation of the tile's image part with the given components of the template, summed, into
// `into` (place (x, y) at y * rowPitch + x), through its spectrum; s.work holds the further
// components' spectra.
float *correlateComponents(const cv::Mat &part, const TemplateSpectra &t, cv::Size tile,
    const std::vector<int> &components, TileScratch &s, FftwBuffer<fftwf_complex> &into)
{
    const std::size_t n = spectrumCount(tile);
    fftwf_complex *sum = into.get(n);
    float *result = reinterpret_cast<float *>(sum);
    for (std::size_t i = 0; i < components.size(); ++i) {
        const int k = components[i];
        const fftwf_complex *templ = t.spectrum(k);
        if (i == 0) {
            transformComponent(part, k, kComponents[k].offset, tile, result);
            forSpectrumBlocks(tile, [&](std::size_t begin, std::size_t end) {
                for (std::size_t j = begin; j < end; ++j) {
                    const float re = sum[j][0], im = sum[j][1];
                    sum[j][0] = re * templ[j][0] - im * templ[j][1];
                    sum[j][1] = re * templ[j][1] + im * templ[j][0];
                }
            });
        } else {
            fftwf_complex *spectrum = s.work.get(n);
            transformComponent(part, k, kComponents[k].offset, tile, reinterpret_cast<float *>(spectrum));
            forSpectrumBlocks(tile, [&](std::size_t begin, std::size_t end) {
                for (std::size_t j = begin; j < end; ++j) {
                    sum[j][0] += spectrum[j][0] * templ[j][0] - spectrum[j][1] * templ[j][1];
                    sum[j][1] += spectrum[j][0] * templ[j][1] + spectrum[j][1] * templ[j][0];
                }
            });
        }
    }
    // Only the rows of places are wanted.
    inverseTransform(tile, sum, part.rows - t.size().height + 1);
    return result;
}

// The given components' correlation with the template at one place of the image, summed
// directly over the window: integer sums, exact, less the template's means times the window's.
double directCorrelation(const cv::Mat &image, cv::Point at, const TemplateSpectra &t,
    const std::vector<int> &components, std::vector<int> &row)
{
    const int w = t.size().width;
    // Products of two component values stay below 2^31 over this many columns.
    constexpr int kColumnsPerSum = 2048;
    row.resize(size_t(w));
    double total = 0;
    for (int k : components) {
        const int *values = t.values[size_t(k)].data();
        long long products = 0, sum = 0;
        for (int i = 0; i < t.size().height; ++i, values += w) {
            componentRow(image.ptr<uchar>(at.y + i) + 4 * at.x, k, w, row.data());
            for (int begin = 0; begin < w; begin += kColumnsPerSum) {
                const int end = std::min(w, begin + kColumnsPerSum);
                int rowProducts = 0, rowSum = 0;
                for (int x = begin; x < end; ++x) {
                    rowProducts += row[size_t(x)] * values[x];
                    rowSum += row[size_t(x)];
                }
                products += rowProducts;
                sum += rowSum;
            }
        }
        total += kComponents[k].weight * (double(products) - t.mean(k) * double(sum));
    }
    return total;
}

// Whether summing the given components directly at `places` places costs less than their
// transforms over the tile.
bool directIsCheaper(std::size_t places, cv::Size templ, std::size_t components, cv::Size tile)
{
    const double direct = double(places) * double(templ.area()) * double(components);
    const double area = double(tile.area());
    return direct < kDirectPerTransform * area * std::log2(area) * double(components + 1);
}

// Adds a row to column sums (sign 1) or takes it out (sign -1), or its squares.
void addRow(const int *row, int sign, std::vector<double> &sums)
{
    for (std::size_t x = 0; x < sums.size(); ++x)
        sums[x] += double(sign * row[x]);
}

void addSquaresOfRow(const int *row, int sign, std::vector<double> &sums)
{
    for (std::size_t x = 0; x < sums.size(); ++x)
        sums[x] += double(sign * row[x]) * double(row[x]);
}

// Sums of windows of width w along a row of column sums: out[x] = sums[x] + .. + sums[x + w - 1].
void windowSums(const std::vector<double> &sums, int w, std::vector<double> &out)
{
    double sum = 0;
    for (int x = 0; x < w; ++x)
        sum += sums[size_t(x)];
    for (std::size_t x = 0;; ++x) {
        out[x] = sum;
        if (x + 1 == out.size())
            break;
        sum += sums[x + size_t(w)] - sums[x];
    }
}

} // namespace

// Each window's variance comes from running sums, exact integers in doubles, as
// cv::matchTemplate normalises.
TileBest correlateTile(const Job &job, cv::Point origin, cv::Size places, TileScratch &s)
{
    const TemplateSpectra &t = job.t;
    const int h = job.templ.height, w = job.templ.width;
    const cv::Mat part = job.image(cv::Rect(origin, cv::Size(places.width + w - 1, places.height + h - 1)));
    const int cn = t.components;
    const bool pruning = job.prune > 0;
    const double area = double(h) * w;
    const double perArea = 1 / area;
    const double allowance = t.roundingAllowance * std::sqrt(area);
    const double exactWeight = kComponents[t.exact].weight;
    double rounding = 0; // of a place's whole correlation
    for (int k = 0; k < cn; ++k)
        rounding += roundingOf(k, t.norms[size_t(k)]) * std::sqrt(area);
    const std::size_t pitch = rowPitch(job.tile);
    const std::size_t cols = std::size_t(part.cols);
    const std::size_t placesAcross = std::size_t(places.width);

    std::vector<int> first, rest;
    for (int k = 0; k < cn; ++k)
        (pruning && k != t.exact ? rest : first).push_back(k);
    const float *firstPart = correlateComponents(part, t, job.tile, first, s, s.first);

    s.rows.resize(size_t(cn) + 1);
    for (std::vector<int> &r : s.rows)
        r.resize(cols);
    std::vector<int> &exactRow = s.rows[size_t(t.exact)];
    s.rowHasCandidates.assign(size_t(places.height), 1);
    s.windowSums.resize(placesAcross);
    s.windowExactSquares.resize(placesAcross);
    s.columnExactSquares.assign(cols, 0.0);
    s.columnSums.resize(size_t(cn));
    s.columnSums[size_t(t.exact)].assign(cols, 0.0);
    std::vector<double> &exactSums = s.columnSums[size_t(t.exact)];

    // Whatever the other components' variance b, a place keeps at most
    // exact + restNorm * sqrt(b) - prune * norm * sqrt(a + b), a = the exact component's weighted
    // variance; that is largest at exact - sqrt(a * (prune^2 norm^2 - restNorm^2)). So a place
    // whose exact part stays below sqrt(a) * reach cannot reach prune, whatever its colours: the
    // exact component's own sums rule out most places.
    const double reach2 = pruning ? job.prune * job.prune * t.norm * t.norm - t.restNorm * t.restNorm : 0;
    const bool quickCheck = reach2 > 0;
    if (quickCheck) {
        auto addExact = [&](int y, int sign) {
            componentRow(part.ptr<uchar>(y), t.exact, part.cols, exactRow.data());
            addRow(exactRow.data(), sign, exactSums);
            addSquaresOfRow(exactRow.data(), sign, s.columnExactSquares);
        };
        std::size_t candidates = 0;
        for (int r = 0; r + 1 < h; ++r)
            addExact(r, 1);
        for (int y = 0; y < places.height; ++y) {
            if (y > 0)
                addExact(y - 1, -1);
            addExact(y + h - 1, 1);
            windowSums(exactSums, w, s.windowSums);
            windowSums(s.columnExactSquares, w, s.windowExactSquares);
            const float *num = firstPart + std::size_t(y) * pitch;
            std::size_t inRow = 0;
            for (std::size_t x = 0; x < placesAcross; ++x) {
                const double sum = s.windowSums[x];
                const double a = exactWeight * std::max(s.windowExactSquares[x] - sum * sum * perArea, 0.0);
                const double n = double(num[x]) + allowance;
                inRow += std::size_t(n >= 0 && n * n >= a * reach2);
            }
            s.rowHasCandidates[size_t(y)] = inRow > 0;
            candidates += inRow;
        }
        if (candidates == 0)
            return TileBest(job.least);
        exactSums.assign(cols, 0.0);
        s.columnExactSquares.assign(cols, 0.0);
    }

    // The full norm and bound of the places left, which leaves out at least what the check
    // above did (its bound is this one's lowest over the other components' variance).
    for (int k = 0; k < cn; ++k)
        s.columnSums[size_t(k)].assign(cols, 0.0);
    s.columnSquares.assign(cols, 0.0);
    s.meanSquares.resize(placesAcross);
    s.windowSquares.resize(placesAcross);
    auto addAll = [&](int y, int sign) {
        const uchar *in = part.ptr<uchar>(y);
        for (int k = 0; k < cn; ++k) {
            componentRow(in, k, part.cols, s.rows[size_t(k)].data());
            addRow(s.rows[size_t(k)].data(), sign, s.columnSums[size_t(k)]);
        }
        squaresRow(in, cn, part.cols, s.rows[size_t(cn)].data());
        addRow(s.rows[size_t(cn)].data(), sign, s.columnSquares);
        addSquaresOfRow(exactRow.data(), sign, s.columnExactSquares);
    };
    // Only the rows of places from the first to the last with candidates need their sums.
    const auto hasCandidates = [](char c) { return c != 0; };
    const int top = int(std::find_if(s.rowHasCandidates.begin(), s.rowHasCandidates.end(), hasCandidates)
        - s.rowHasCandidates.begin());
    const int bottom = int(s.rowHasCandidates.rend()
        - std::find_if(s.rowHasCandidates.rbegin(), s.rowHasCandidates.rend(), hasCandidates));
    s.norms.resize(std::size_t(std::max(bottom - top, 0)) * placesAcross);
    for (int r = top; r + 1 < top + h; ++r)
        addAll(r, 1);
    std::size_t left = 0;
    for (int y = top; y < bottom; ++y) {
        if (y > top)
            addAll(y - 1, -1);
        addAll(y + h - 1, 1);
        float *norms = s.norms.data() + std::size_t(y - top) * placesAcross;
        if (!s.rowHasCandidates[size_t(y)]) {
            std::fill(norms, norms + placesAcross, -1.f);
            continue;
        }

        // Along the row: squares over the channels, the sum over the components of
        // weight * (window sum)^2, and the exact component's own sums.
        std::fill(s.meanSquares.begin(), s.meanSquares.end(), 0.0);
        s.componentWindowSums.resize(size_t(cn));
        for (int k = 0; k < cn; ++k) {
            std::vector<double> &sums = s.componentWindowSums[size_t(k)];
            sums.resize(placesAcross);
            windowSums(s.columnSums[size_t(k)], w, sums);
            const double weight = kComponents[k].weight;
            for (std::size_t x = 0; x < placesAcross; ++x)
                s.meanSquares[x] += weight * sums[x] * sums[x];
        }
        windowSums(s.columnSquares, w, s.windowSquares);
        windowSums(exactSums, w, s.windowSums);
        windowSums(s.columnExactSquares, w, s.windowExactSquares);

        const float *num = firstPart + std::size_t(y) * pitch;
        for (std::size_t x = 0; x < placesAcross; ++x) {
            const double windowSquares = s.windowSquares[x];
            double variance = std::max(windowSquares - s.meanSquares[x] / area, 0.0);
            // Flat windows have no correlation (OpenCV's rule against rounding errors). The
            // sums above lose up to about 1e-15 of the squares, so windows near the rule's
            // bound, or so near flat that the loss exceeds 1e-5 of their variance, take the
            // exact integer sums.
            const double allSquares = windowSquares + area * double(job.hiddenSquares);
            const double bound = std::min(0.5, 10 * FLT_EPSILON * allSquares);
            const double lost = 1e-14 * windowSquares;
            bool flat = variance <= bound;
            if (std::fabs(variance - bound) <= lost || (!flat && variance < 1e5 * lost)) {
                const Int128 scale = 6 * Int128(h) * w;
                Int128 deviation = scale * Int128(windowSquares);
                for (int k = 0; k < cn; ++k) {
                    const Int128 sum = Int128(s.componentWindowSums[size_t(k)][x]);
                    deviation -= kComponents[k].sixths * sum * sum;
                }
                variance = double(deviation) / double(scale);
                flat = flatWindow(deviation, scale, Int128(allSquares));
            }
            const double norm = flat ? 0 : std::sqrt(variance) * t.norm;
            if (pruning) {
                // The exact component's part, and at most the other components' norms times
                // the window's (Cauchy-Schwarz), allowing for the transform's rounding.
                const double exactSum = s.windowSums[x];
                const double exactVariance = s.windowExactSquares[x] - exactSum * exactSum / area;
                const double others = std::max(variance - exactWeight * exactVariance, 0.0);
                const double bound = num[x] + allowance + t.restNorm * std::sqrt(others);
                if (norm == 0 || bound < job.prune * norm) {
                    norms[x] = -1;
                    continue;
                }
                ++left;
            }
            norms[x] = float(norm);
        }
    }

    TileBest best(job.least);
    if (pruning && left == 0)
        return best;
    // The rounding of a place's norm, relative: its variance's (1e-5, halved) and single
    // precision's.
    constexpr double kNormRounding = 1e-5;
    // The other components, summed directly at the few places left, else by transforms.
    const bool direct = pruning && !rest.empty() && directIsCheaper(left, job.templ, rest.size(), job.tile);
    const float *restPart = pruning && !rest.empty() && !direct
        ? correlateComponents(part, t, job.tile, rest, s, s.rest)
        : nullptr;
    for (int y = top; y < bottom; ++y) {
        const float *norms = s.norms.data() + std::size_t(y - top) * placesAcross;
        const float *a = firstPart + std::size_t(y) * pitch;
        const float *b = restPart ? restPart + std::size_t(y) * pitch : nullptr;
        for (int x = 0; x < places.width; ++x) {
            const double norm = norms[x];
            if (norm < 0)
                continue;
            if (norm == 0) {
                best.offerFlat(origin + cv::Point(x, y));
                continue;
            }
            double n = a[x];
            if (b)
                n += double(b[x]);
            else if (direct)
                n += directCorrelation(part, cv::Point(x, y), t, rest, s.row);
            // Scores lie in [-1, 1] (what OpenCV's clipping keeps them in).
            const double r = n / norm;
            const double margin = rounding / norm + kNormRounding * std::max(1.0, std::fabs(r));
            best.offer(std::max(r - margin, -1.0), std::min(r + margin, 1.0), origin + cv::Point(x, y));
        }
    }
    return best;
}

} // namespace correlation
