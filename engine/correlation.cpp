#include "engine/correlation.h"

#include "engine/parallel_bands.h"

#include <fftw3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

// The colour channels are correlated in an orthogonal basis: brightness Y = B + G + R and the
// colour differences U = B - G and V = B + G - 2R, alpha A as it is. For any two pixels
// bb' + gg' + rr' = YY'/3 + UU'/2 + VV'/6, so the correlation is the weighted sum of the
// components' correlations. A screen keeps most of its texture in one component (brightness,
// on grey interfaces), whose correlation alone is an exact part of every score and, with a
// Cauchy-Schwarz bound for the others, rules out most places without transforming them.
struct Component
{
    double weight;
    float offset; // subtracted before the transform, which keeps its rounding small
    float largestDeviation; // of a value from the offset
};
constexpr int kY = 0, kU = 1, kV = 2, kA = 3;
constexpr Component kComponents[4] = {
    { 1.0 / 3, 384.f, 384.f },
    { 1.0 / 2, 0.f, 255.f },
    { 1.0 / 6, 0.f, 510.f },
    { 1.0, 128.f, 128.f },
};

// Allowed rounding of a single-precision transform, relative to the norms of its two inputs:
// well above what FFTW's transforms of these sizes make (about 1e-6).
constexpr double kTransformRounding = 1e-5;

// Places within this of a minScore are never left out: the tie rule (1e-5) and rounding.
constexpr double kPruneMargin = 1e-4;

struct FftwFree
{
    void operator()(void *p) const { fftwf_free(p); }
};

// Memory aligned as FFTW's plans expect, kept and grown as needed.
template <typename T> class FftwBuffer
{
public:
    T *get(std::size_t count)
    {
        if (count > m_count) {
            m_data.reset();
            void *p = fftwf_malloc(count * sizeof(T));
            if (!p)
                throw std::bad_alloc();
            m_data.reset(p);
            m_count = count;
        }
        return static_cast<T *>(m_data.get());
    }
    const T *data() const { return static_cast<const T *>(m_data.get()); }

private:
    std::unique_ptr<void, FftwFree> m_data;
    std::size_t m_count = 0;
};

std::size_t spectrumCount(cv::Size tile)
{
    return std::size_t(tile.height) * std::size_t(tile.width / 2 + 1);
}

struct Plans
{
    fftwf_plan forward = nullptr; // real tile -> spectrum
    fftwf_plan inverse = nullptr; // spectrum -> real tile (destroys the spectrum)
};

// One pair per tile size for the program's life. FFTW_ESTIMATE plans in about a millisecond,
// where measuring would take the first search seconds, and runs as fast on the tile sizes used
// (powers of two and three times them).
const Plans &plansFor(cv::Size tile)
{
    static std::mutex mutex; // FFTW's planner is not thread-safe; its plans' execution is
    static std::map<std::pair<int, int>, Plans> plans;
    std::lock_guard<std::mutex> lock(mutex);
    const std::pair<int, int> key(tile.width, tile.height);
    auto it = plans.find(key);
    if (it != plans.end())
        return it->second;
    FftwBuffer<float> real;
    FftwBuffer<fftwf_complex> spectrum;
    float *r = real.get(std::size_t(tile.area()));
    fftwf_complex *c = spectrum.get(spectrumCount(tile));
    Plans p;
    p.forward = fftwf_plan_dft_r2c_2d(tile.height, tile.width, r, c, FFTW_ESTIMATE);
    p.inverse = fftwf_plan_dft_c2r_2d(tile.height, tile.width, c, r, FFTW_ESTIMATE);
    return plans.emplace(key, p).first->second;
}

// Planes of one 4-channel picture in the components' basis, and of each pixel's sum of squares
// over the channels that take part.
struct Planes
{
    std::vector<cv::Mat> components; // CV_32S, kY, kU, kV and (with four channels) kA
    cv::Mat squares; // CV_32S
};

void makeComponentPlane(const cv::Mat &bgra, int k, cv::Mat &out)
{
    out.create(bgra.size(), CV_32S);
    for (int y = 0; y < bgra.rows; ++y) {
        const uchar *in = bgra.ptr<uchar>(y);
        int *o = out.ptr<int>(y);
        switch (k) {
        case kY:
            for (int x = 0; x < bgra.cols; ++x)
                o[x] = in[4 * x] + in[4 * x + 1] + in[4 * x + 2];
            break;
        case kU:
            for (int x = 0; x < bgra.cols; ++x)
                o[x] = in[4 * x] - in[4 * x + 1];
            break;
        case kV:
            for (int x = 0; x < bgra.cols; ++x)
                o[x] = in[4 * x] + in[4 * x + 1] - 2 * in[4 * x + 2];
            break;
        default:
            for (int x = 0; x < bgra.cols; ++x)
                o[x] = in[4 * x + 3];
        }
    }
}

void makeSquaresPlane(const cv::Mat &bgra, int channels, cv::Mat &out)
{
    out.create(bgra.size(), CV_32S);
    for (int y = 0; y < bgra.rows; ++y) {
        const uchar *in = bgra.ptr<uchar>(y);
        int *o = out.ptr<int>(y);
        for (int x = 0; x < bgra.cols; ++x) {
            int sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += int(in[4 * x + c]) * int(in[4 * x + c]);
            o[x] = sum;
        }
    }
}

void makePlanes(const cv::Mat &bgra, int channels, Planes &out)
{
    out.components.resize(size_t(channels));
    for (int k = 0; k < channels; ++k)
        makeComponentPlane(bgra, k, out.components[size_t(k)]);
    makeSquaresPlane(bgra, channels, out.squares);
}

// The template in the components' basis, transformed for one tile size.
struct TemplateSpectra
{
    cv::Size tile;
    int components = 0;
    // Per component: conj(spectrum of the template minus its mean) * weight / tile area, so
    // that summed products and one inverse transform give the correlation itself.
    std::vector<FftwBuffer<fftwf_complex>> spectra;
    std::vector<double> norms; // per component: square root of its sum of squared deviations
    double norm = 0; // of the whole template, hidden channels included
    int exact = kY; // the component that carries most of the template's texture
    double restNorm = 0; // square root of the other components' weighted squared norms
    double roundingAllowance = 0; // of the exact component's correlation, relative to sqrt(area)
};

std::shared_ptr<TemplateSpectra> transformTemplate(
    const cv::Mat &templ, int channels, double hidden, cv::Size tile)
{
    auto out = std::make_shared<TemplateSpectra>();
    out->tile = tile;
    out->components = channels;
    out->spectra.resize(size_t(channels));
    Planes planes;
    makePlanes(templ, channels, planes);
    const Plans &plans = plansFor(tile);
    FftwBuffer<float> real;
    float *r = real.get(std::size_t(tile.area()));
    const double scale = 1.0 / double(tile.area());
    double variance = hidden;
    double largest = -1;
    for (int k = 0; k < channels; ++k) {
        const cv::Mat &plane = planes.components[size_t(k)];
        const double mean = cv::mean(plane)[0];
        double deviations = 0;
        std::fill(r, r + tile.area(), 0.f);
        for (int y = 0; y < plane.rows; ++y) {
            const int *in = plane.ptr<int>(y);
            for (int x = 0; x < plane.cols; ++x) {
                const double d = in[x] - mean;
                deviations += d * d;
                r[std::size_t(y) * std::size_t(tile.width) + std::size_t(x)] = float(d);
            }
        }
        const double weight = kComponents[k].weight;
        out->norms.push_back(std::sqrt(deviations));
        variance += weight * deviations;
        if (weight * deviations > largest) {
            largest = weight * deviations;
            out->exact = k;
        }
        fftwf_complex *spectrum = out->spectra[size_t(k)].get(spectrumCount(tile));
        fftwf_execute_dft_r2c(plans.forward, r, spectrum);
        const float f = float(weight * scale);
        for (std::size_t i = 0; i < spectrumCount(tile); ++i) {
            spectrum[i][0] *= f;
            spectrum[i][1] *= -f;
        }
    }
    out->norm = std::sqrt(variance);
    double rest = 0;
    for (int k = 0; k < channels; ++k)
        if (k != out->exact)
            rest += kComponents[k].weight * out->norms[size_t(k)] * out->norms[size_t(k)];
    out->restNorm = std::sqrt(rest);
    const Component &e = kComponents[out->exact];
    out->roundingAllowance
        = kTransformRounding * e.weight * out->norms[size_t(out->exact)] * e.largestDeviation;
    return out;
}

bool samePixels(const cv::Mat &a, const cv::Mat &b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    const std::size_t rowBytes = std::size_t(a.cols) * a.elemSize();
    for (int y = 0; y < a.rows; ++y)
        if (std::memcmp(a.ptr(y), b.ptr(y), rowBytes) != 0)
            return false;
    return true;
}

// A macro that waits for a picture searches for it again and again: its spectra are kept for
// the last few pictures.
class SpectraCache
{
public:
    std::shared_ptr<const TemplateSpectra> get(
        const cv::Mat &templ, int channels, double hidden, cv::Size tile)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (it->channels == channels && it->hidden == hidden && it->spectra->tile == tile
                    && samePixels(it->templ, templ)) {
                    Entry hit = *it;
                    m_entries.erase(it);
                    m_entries.push_front(hit);
                    return hit.spectra;
                }
            }
        }
        Entry made { templ.clone(), channels, hidden, transformTemplate(templ, channels, hidden, tile) };
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_front(made);
        if (m_entries.size() > kKept)
            m_entries.pop_back();
        return made.spectra;
    }

private:
    static constexpr std::size_t kKept = 4;
    struct Entry
    {
        cv::Mat templ;
        int channels;
        double hidden;
        std::shared_ptr<const TemplateSpectra> spectra;
    };
    std::mutex m_mutex;
    std::deque<Entry> m_entries;
};

SpectraCache &spectraCache()
{
    static SpectraCache cache;
    return cache;
}

// Scratch memory of one tile job. Fresh buffers for every search cost more in page faults than
// the transforms themselves, so they are kept for the next search.
struct TileScratch
{
    Planes planes;
    FftwBuffer<float> real, firstPart;
    FftwBuffer<fftwf_complex> spectrum, sum;
    // Per column of the tile: sums over the window's rows of each component, of the squares
    // over the channels and of the exact component's squares.
    std::vector<std::vector<double>> columnSums;
    std::vector<double> columnSquares, columnExactSquares;
    std::vector<double> meanSquares, windowSquares, windowExactSums,
        windowExactSquares; // of one row of places
    std::vector<char> rowHasCandidates;
    std::vector<float> norms; // per place: its norm, or -1 when left out
};

// Correlation of the tile's image part with the given components of the template, summed, into
// out (tile-sized; place (x, y) at y * tile width + x).
void correlateComponents(
    const TemplateSpectra &t, const std::vector<int> &components, TileScratch &s, float *out)
{
    const Plans &plans = plansFor(t.tile);
    const std::size_t width = std::size_t(t.tile.width);
    const std::size_t n = spectrumCount(t.tile);
    float *real = s.real.get(std::size_t(t.tile.area()));
    fftwf_complex *spectrum = s.spectrum.get(n);
    fftwf_complex *sum = s.sum.get(n);
    for (std::size_t i = 0; i < components.size(); ++i) {
        const int k = components[i];
        const cv::Mat &plane = s.planes.components[size_t(k)];
        const float offset = kComponents[k].offset;
        for (int y = 0; y < plane.rows; ++y) {
            const int *in = plane.ptr<int>(y);
            float *row = real + std::size_t(y) * width;
            for (int x = 0; x < plane.cols; ++x)
                row[x] = float(in[x]) - offset;
            std::fill(row + plane.cols, row + width, 0.f);
        }
        std::fill(real + std::size_t(plane.rows) * width, real + std::size_t(t.tile.area()), 0.f);
        fftwf_execute_dft_r2c(plans.forward, real, spectrum);
        const fftwf_complex *templ = t.spectra[size_t(k)].data();
        if (i == 0) {
            for (std::size_t j = 0; j < n; ++j) {
                sum[j][0] = spectrum[j][0] * templ[j][0] - spectrum[j][1] * templ[j][1];
                sum[j][1] = spectrum[j][0] * templ[j][1] + spectrum[j][1] * templ[j][0];
            }
        } else {
            for (std::size_t j = 0; j < n; ++j) {
                sum[j][0] += spectrum[j][0] * templ[j][0] - spectrum[j][1] * templ[j][1];
                sum[j][1] += spectrum[j][0] * templ[j][1] + spectrum[j][1] * templ[j][0];
            }
        }
    }
    fftwf_execute_dft_c2r(plans.inverse, sum, out);
}

// The highest score of a tile and the places, in row order, where the running maximum rose
// within 1e-5 of it: the first place reaching any bound at most 1e-5 below the highest is one
// of them.
struct TileBest
{
    float best = -FLT_MAX;
    std::vector<std::pair<float, cv::Point>> rises;

    void offer(float score, cv::Point pos)
    {
        if (score <= best)
            return;
        best = score;
        const float low = float(double(score) - 1e-5);
        auto kept = std::find_if(rises.begin(), rises.end(), [low](const auto &r) { return r.first >= low; });
        rises.erase(rises.begin(), kept);
        rises.emplace_back(score, pos);
    }
};

struct Job
{
    const cv::Mat &image;
    cv::Size templ;
    const TemplateSpectra &t;
    double prune; // places whose bound stays below prune * norm are left out; none when <= 0
};

// Adds an image row to column sums (sign 1) or takes it out (sign -1), or its squares.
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

// One tile: places [origin, origin + places) of the map. Each window's variance comes from
// running sums, exact integers in doubles, as cv::matchTemplate normalises.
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
    const std::size_t width = std::size_t(t.tile.width);
    const std::size_t cols = std::size_t(part.cols);
    const std::size_t placesAcross = std::size_t(places.width);

    s.planes.components.resize(size_t(cn));
    const cv::Mat &exactPlane = s.planes.components[size_t(t.exact)];
    makeComponentPlane(part, t.exact, s.planes.components[size_t(t.exact)]);
    std::vector<int> first, rest;
    auto makeOtherPlanes = [&] {
        for (int k = 0; k < cn; ++k)
            if (k != t.exact)
                makeComponentPlane(part, k, s.planes.components[size_t(k)]);
    };
    for (int k = 0; k < cn; ++k)
        (pruning && k != t.exact ? rest : first).push_back(k);
    if (!pruning)
        makeOtherPlanes();
    float *firstPart = s.firstPart.get(std::size_t(t.tile.area()));
    correlateComponents(t, first, s, firstPart);

    s.norms.resize(std::size_t(places.area()));
    s.rowHasCandidates.assign(size_t(places.height), 1);
    s.windowExactSums.resize(placesAcross);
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
    if (reach2 > 0) {
        std::size_t candidates = 0;
        for (int r = 0; r + 1 < h; ++r) {
            addRow(exactPlane.ptr<int>(r), 1, exactSums);
            addSquaresOfRow(exactPlane.ptr<int>(r), 1, s.columnExactSquares);
        }
        for (int y = 0; y < places.height; ++y) {
            if (y > 0) {
                addRow(exactPlane.ptr<int>(y - 1), -1, exactSums);
                addSquaresOfRow(exactPlane.ptr<int>(y - 1), -1, s.columnExactSquares);
            }
            addRow(exactPlane.ptr<int>(y + h - 1), 1, exactSums);
            addSquaresOfRow(exactPlane.ptr<int>(y + h - 1), 1, s.columnExactSquares);
            windowSums(exactSums, w, s.windowExactSums);
            windowSums(s.columnExactSquares, w, s.windowExactSquares);
            const float *num = firstPart + std::size_t(y) * width;
            float *norms = s.norms.data() + std::size_t(y) * placesAcross;
            std::size_t inRow = 0;
            for (std::size_t x = 0; x < placesAcross; ++x) {
                const double sum = s.windowExactSums[x];
                const double a = exactWeight * std::max(s.windowExactSquares[x] - sum * sum * perArea, 0.0);
                const double n = double(num[x]) + allowance;
                const bool keep = n >= 0 && n * n >= a * reach2;
                norms[x] = keep ? 0.f : -1.f;
                inRow += keep;
            }
            s.rowHasCandidates[size_t(y)] = inRow > 0;
            candidates += inRow;
        }
        if (candidates == 0)
            return {};
        exactSums.assign(cols, 0.0);
        s.columnExactSquares.assign(cols, 0.0);
    } else {
        std::fill(s.norms.begin(), s.norms.end(), 0.f);
    }

    // The full norm (and bound) of the places left.
    if (pruning)
        makeOtherPlanes();
    makeSquaresPlane(part, cn, s.planes.squares);
    for (int k = 0; k < cn; ++k)
        s.columnSums[size_t(k)].assign(cols, 0.0);
    s.columnSquares.assign(cols, 0.0);
    s.meanSquares.resize(placesAcross);
    s.windowSquares.resize(placesAcross);
    auto addAll = [&](int row, int sign) {
        for (int k = 0; k < cn; ++k)
            addRow(s.planes.components[size_t(k)].ptr<int>(row), sign, s.columnSums[size_t(k)]);
        addRow(s.planes.squares.ptr<int>(row), sign, s.columnSquares);
        addSquaresOfRow(exactPlane.ptr<int>(row), sign, s.columnExactSquares);
    };
    for (int r = 0; r + 1 < h; ++r)
        addAll(r, 1);
    std::size_t left = 0;
    for (int y = 0; y < places.height; ++y) {
        if (y > 0)
            addAll(y - 1, -1);
        addAll(y + h - 1, 1);
        if (!s.rowHasCandidates[size_t(y)])
            continue;

        // Along the row: squares over the channels, the sum over the components of
        // weight * (window sum)^2, and the exact component's own sums.
        std::fill(s.meanSquares.begin(), s.meanSquares.end(), 0.0);
        for (int k = 0; k < cn; ++k) {
            windowSums(s.columnSums[size_t(k)], w, s.windowExactSums);
            const double weight = kComponents[k].weight;
            for (std::size_t x = 0; x < placesAcross; ++x)
                s.meanSquares[x] += weight * s.windowExactSums[x] * s.windowExactSums[x];
        }
        windowSums(s.columnSquares, w, s.windowSquares);
        windowSums(exactSums, w, s.windowExactSums);
        windowSums(s.columnExactSquares, w, s.windowExactSquares);

        const float *num = firstPart + std::size_t(y) * width;
        float *norms = s.norms.data() + std::size_t(y) * placesAcross;
        for (std::size_t x = 0; x < placesAcross; ++x) {
            if (norms[x] < 0)
                continue;
            const double windowSquares = s.windowSquares[x];
            const double variance = std::max(windowSquares - s.meanSquares[x] / area, 0.0);
            // Flat windows have no correlation (OpenCV's rule against rounding errors).
            const double norm = variance <= std::min(0.5, 10 * FLT_EPSILON * windowSquares)
                ? 0
                : std::sqrt(variance) * t.norm;
            if (pruning) {
                // The exact component's part, and at most the other components' norms times
                // the window's (Cauchy-Schwarz), allowing for the transform's rounding.
                const double exactSum = s.windowExactSums[x];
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

    TileBest best;
    if (pruning && left == 0)
        return best;
    float *restPart = nullptr;
    if (pruning && !rest.empty()) {
        restPart = s.real.get(std::size_t(t.tile.area())); // its input is no longer needed
        correlateComponents(t, rest, s, restPart);
    }
    for (int y = 0; y < places.height; ++y) {
        const float *norms = s.norms.data() + std::size_t(y) * placesAcross;
        const float *a = firstPart + std::size_t(y) * width;
        const float *b = restPart ? restPart + std::size_t(y) * width : nullptr;
        for (int x = 0; x < places.width; ++x) {
            const double norm = norms[x];
            if (norm < 0)
                continue;
            const double n = b ? double(a[x]) + double(b[x]) : double(a[x]);
            double r;
            if (std::fabs(n) < norm)
                r = n / norm;
            else if (std::fabs(n) < norm * 1.125)
                r = n > 0 ? 1 : -1;
            else
                r = 0;
            best.offer(float(r), origin + cv::Point(x, y));
        }
    }
    return best;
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

// Tile lengths FFTW transforms fastest without measuring: powers of two and three times them.
// Tiles beyond 512 (or twice the template) gain little overlap and lose the processor's caches.
std::vector<int> tileLengths(int templ, int image)
{
    std::vector<int> out;
    for (int base : { 1, 3 })
        for (int n = base * 16;; n *= 2) {
            const bool fits = n >= templ;
            if (fits)
                out.push_back(n);
            if (n >= image || (fits && n >= 512 && n >= 2 * templ))
                break;
        }
    return out;
}

struct Tiling
{
    cv::Size tile;
    cv::Size step; // places per tile
    int across = 0, down = 0;
};

// The tile size that finishes soonest on the given threads: each tile costs about its area
// times its transforms' depth, and a round of tiles ends with its slowest.
Tiling chooseTiling(cv::Size places, cv::Size templ, cv::Size image, int threads)
{
    Tiling best;
    double bestCost = 0;
    for (int width : tileLengths(templ.width, image.width))
        for (int height : tileLengths(templ.height, image.height)) {
            Tiling t;
            t.tile = cv::Size(width, height);
            t.step = cv::Size(std::min(width - templ.width + 1, places.width),
                std::min(height - templ.height + 1, places.height));
            t.across = (places.width + t.step.width - 1) / t.step.width;
            t.down = (places.height + t.step.height - 1) / t.step.height;
            const int tiles = t.across * t.down;
            const int rounds = (tiles + threads - 1) / threads;
            const double area = double(width) * height;
            const double cost = rounds * area * (std::log2(area) + 6);
            if (best.across == 0 || cost < bestCost) {
                best = t;
                bestCost = cost;
            }
        }
    return best;
}

} // namespace

BestCorrelation bestCorrelation(
    const cv::Mat &image, const cv::Mat &templ, int channels, double hiddenTemplateVariance, double minScore)
{
    CV_Assert(image.type() == CV_8UC4 && templ.type() == CV_8UC4 && templ.rows <= image.rows
        && templ.cols <= image.cols && !templ.empty() && (channels == 3 || channels == 4));
    const cv::Size places(image.cols - templ.cols + 1, image.rows - templ.rows + 1);
    const int threads = parallelSlots(places.area());
    const Tiling tiling = chooseTiling(places, templ.size(), image.size(), threads);
    const std::shared_ptr<const TemplateSpectra> spectra
        = spectraCache().get(templ, channels, hiddenTemplateVariance, tiling.tile);
    const Job job { image, templ.size(), *spectra, minScore - kPruneMargin };

    const int tiles = tiling.across * tiling.down;
    std::vector<TileBest> bests(static_cast<std::size_t>(tiles));
    std::vector<std::unique_ptr<TileScratch>> scratch = scratchPool().take(parallelSlots(tiles));
    runInParallelSlots(tiles, [&](int tile, int slot) {
        const cv::Point origin(
            (tile % tiling.across) * tiling.step.width, (tile / tiling.across) * tiling.step.height);
        const cv::Size size(std::min(tiling.step.width, places.width - origin.x),
            std::min(tiling.step.height, places.height - origin.y));
        bests[size_t(tile)] = correlateTile(job, origin, size, *scratch[size_t(slot)]);
    });
    scratchPool().giveBack(std::move(scratch));

    // The highest score, then the first place in row order within 1e-5 of it.
    BestCorrelation out;
    float best = -FLT_MAX;
    for (const TileBest &b : bests)
        best = std::max(best, b.best);
    if (best == -FLT_MAX) {
        out.score = minScore - 1;
        return out;
    }
    const float reach = float(double(best) - 1e-5);
    bool placed = false;
    for (const TileBest &b : bests) {
        for (const auto &rise : b.rises) {
            if (rise.first < reach)
                continue;
            const cv::Point p = rise.second;
            if (!placed || p.y < out.pos.y || (p.y == out.pos.y && p.x < out.pos.x))
                out.pos = p;
            placed = true;
            break;
        }
    }
    out.score = best;
    out.reached = out.score >= minScore;
    return out;
}
