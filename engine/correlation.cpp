#include "engine/correlation.h"

#include "engine/parallel_bands.h"

#include <fftw3.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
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
    int sixths; // the weight times 6, for exact integer sums
    float offset; // subtracted before the transform, which keeps its rounding small
    float largestDeviation; // of a value from the offset
};
constexpr int kY = 0, kU = 1, kV = 2, kA = 3;
constexpr Component kComponents[4] = {
    { 1.0 / 3, 2, 384.f, 384.f },
    { 1.0 / 2, 3, 0.f, 255.f },
    { 1.0 / 6, 1, 0.f, 510.f },
    { 1.0, 6, 128.f, 128.f },
};

// Allowed rounding of a single-precision transform, relative to the norms of its two inputs:
// well above what FFTW's transforms of these sizes make (about 1e-6).
constexpr double kTransformRounding = 1e-5;

// What one multiply-add of a direct sum costs against one element-level of a transform.
constexpr double kDirectPerTransform = 1.0;

// Places within this of a minScore are never left out: the tie rule (1e-5) and rounding.
constexpr double kPruneMargin = 1e-4;

// Scores this close to the highest are equal, and the first such place in row order wins.
constexpr double kTie = 1e-5;

__extension__ typedef __int128 Int128;

// Up to this many pixels a window's sums of products, times its area, fit in 64 bits: at most
// 4 * 255^2 * area^2 < 2^63.
constexpr long long kLongArea = 1 << 22;

// The transforms' allowed rounding of component k's correlation, relative to sqrt(area).
double roundingOf(int k, double templateNorm)
{
    const Component &c = kComponents[k];
    return kTransformRounding * c.weight * templateNorm * c.largestDeviation;
}

// OpenCV's rule for flat windows, whose score is 0: squared deviation at most
// min(0.5, 10 FLT_EPSILON * squares), `squares` over all the image's channels. Decided exactly
// from integers: scaledDeviation = scale * deviation, scale a multiple of the window's area.
bool flatWindow(Int128 scaledDeviation, Int128 scale, Int128 squares)
{
    static_assert(FLT_EPSILON == 1.0f / (1 << 23), "FLT_EPSILON is 2^-23");
    return 2 * scaledDeviation <= scale && scaledDeviation * (Int128(1) << 23) <= 10 * scale * squares;
}

// Searches that freed this much hand their heaps' free memory back to the system (about a ms
// for each 10 MB).
constexpr std::size_t kTrimAfterFreeing = 8u << 20;

template <typename T> constexpr bool kDoublePrecision = std::is_same<T, fftw_complex>::value;

template <typename T> struct FftwFree
{
    void operator()(void *p) const
    {
        if (kDoublePrecision<T>)
            fftw_free(p);
        else
            fftwf_free(p);
    }
};

// Memory aligned as FFTW's plans expect, kept and grown as needed.
template <typename T> class FftwBuffer
{
public:
    std::size_t bytes() const { return m_count * sizeof(T); }

    T *get(std::size_t count)
    {
        if (count > m_count) {
            m_data.reset();
            void *p = kDoublePrecision<T> ? fftw_malloc(count * sizeof(T)) : fftwf_malloc(count * sizeof(T));
            if (!p)
                throw std::bad_alloc();
            m_data.reset(p);
            m_count = count;
        }
        return static_cast<T *>(m_data.get());
    }
    const T *data() const { return static_cast<const T *>(m_data.get()); }

    void release()
    {
        m_data.reset();
        m_count = 0;
    }

private:
    std::unique_ptr<void, FftwFree<T>> m_data;
    std::size_t m_count = 0;
};

// Transforms work in place: a tile's real values lie row by row, each row with room for its
// spectrum (FFTW's layout). Half the memory of separate arrays, which the first search pays for
// in page faults, for transforms 15% slower.
std::size_t spectrumCount(cv::Size tile)
{
    return std::size_t(tile.height) * std::size_t(tile.width / 2 + 1);
}

std::size_t rowPitch(cv::Size tile)
{
    return 2 * std::size_t(tile.width / 2 + 1);
}

fftwf_complex *asSpectrum(float *tile)
{
    return reinterpret_cast<fftwf_complex *>(tile);
}

struct Plans
{
    fftwf_plan forward = nullptr; // real tile -> spectrum
    fftwf_plan inverse = nullptr; // spectrum -> real tile
};

struct ExactPlans
{
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
};

Plans makePlans(cv::Size tile)
{
    FftwBuffer<fftwf_complex> buffer;
    fftwf_complex *c = buffer.get(spectrumCount(tile));
    float *r = reinterpret_cast<float *>(c);
    return { fftwf_plan_dft_r2c_2d(tile.height, tile.width, r, c, FFTW_ESTIMATE),
        fftwf_plan_dft_c2r_2d(tile.height, tile.width, c, r, FFTW_ESTIMATE) };
}

ExactPlans makeExactPlans(cv::Size tile)
{
    FftwBuffer<fftw_complex> buffer;
    fftw_complex *c = buffer.get(spectrumCount(tile));
    double *r = reinterpret_cast<double *>(c);
    return { fftw_plan_dft_r2c_2d(tile.height, tile.width, r, c, FFTW_ESTIMATE),
        fftw_plan_dft_c2r_2d(tile.height, tile.width, c, r, FFTW_ESTIMATE) };
}

// One pair per tile size (and precision) for the program's life. FFTW_ESTIMATE plans in 2 to
// 12 ms, where measuring would take the first search seconds, and runs as fast on the tile
// sizes used (powers of two and three times them).
std::mutex plannerMutex; // FFTW's planners are not thread-safe; their plans' execution is

template <typename P> const P &plansOfSize(cv::Size tile, P (*make)(cv::Size))
{
    // Never destroyed: a search may still run while the program ends, and the plans stay
    // reachable rather than looking lost to a leak checker.
    static auto *plans = new std::map<std::pair<int, int>, P>;
    std::lock_guard<std::mutex> lock(plannerMutex);
    const std::pair<int, int> key(tile.width, tile.height);
    auto it = plans->find(key);
    if (it == plans->end())
        it = plans->emplace(key, make(tile)).first;
    return it->second;
}

const Plans &plansFor(cv::Size tile)
{
    return plansOfSize(tile, makePlans);
}

// The same in double precision, for the second look at the places the first leaves open.
const ExactPlans &exactPlansFor(cv::Size tile)
{
    return plansOfSize(tile, makeExactPlans);
}

// One row of a 4-channel picture in component k.
void componentRow(const uchar *in, int k, int cols, int *out)
{
    switch (k) {
    case kY:
        for (int x = 0; x < cols; ++x)
            out[x] = in[4 * x] + in[4 * x + 1] + in[4 * x + 2];
        break;
    case kU:
        for (int x = 0; x < cols; ++x)
            out[x] = in[4 * x] - in[4 * x + 1];
        break;
    case kV:
        for (int x = 0; x < cols; ++x)
            out[x] = in[4 * x] + in[4 * x + 1] - 2 * in[4 * x + 2];
        break;
    default:
        for (int x = 0; x < cols; ++x)
            out[x] = in[4 * x + 3];
    }
}

// Each pixel's sum of squares over the channels that take part.
void squaresRow(const uchar *in, int channels, int cols, int *out)
{
    for (int x = 0; x < cols; ++x) {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += int(in[4 * x + c]) * int(in[4 * x + c]);
        out[x] = sum;
    }
}

// Component k of a picture (at most the tile) less `shift`, zero-padded to the tile, into
// `tile`, and transformed there into its spectrum.
void transformComponent(
    const cv::Mat &bgra, int k, double shift, cv::Size size, float *tile, std::vector<int> &row)
{
    const std::size_t pitch = rowPitch(size);
    row.resize(size_t(bgra.cols));
    for (int y = 0; y < bgra.rows; ++y) {
        componentRow(bgra.ptr<uchar>(y), k, bgra.cols, row.data());
        float *out = tile + std::size_t(y) * pitch;
        for (int x = 0; x < bgra.cols; ++x)
            out[x] = float(row[size_t(x)] - shift);
        std::fill(out + bgra.cols, out + pitch, 0.f);
    }
    std::fill(tile + std::size_t(bgra.rows) * pitch, tile + std::size_t(size.height) * pitch, 0.f);
    fftwf_execute_dft_r2c(plansFor(size).forward, tile, asSpectrum(tile));
}

// The values of channel c of a picture less 128, zero-padded to the tile, in FFTW's in-place
// layout.
void loadChannel(const cv::Mat &bgra, int c, cv::Size tile, double *out)
{
    const std::size_t pitch = rowPitch(tile);
    for (int y = 0; y < bgra.rows; ++y) {
        const uchar *in = bgra.ptr<uchar>(y) + c;
        double *row = out + std::size_t(y) * pitch;
        for (int x = 0; x < bgra.cols; ++x)
            row[x] = double(int(in[4 * x]) - 128);
        std::fill(row + bgra.cols, row + pitch, 0.0);
    }
    std::fill(out + std::size_t(bgra.rows) * pitch, out + std::size_t(tile.height) * pitch, 0.0);
}

// A template's channels transformed in double precision for the second look.
struct ExactSpectra
{
    cv::Size tile;
    std::vector<FftwBuffer<fftw_complex>> channels;

    std::size_t bytes() const
    {
        std::size_t sum = 0;
        for (const FftwBuffer<fftw_complex> &c : channels)
            sum += c.bytes();
        return sum;
    }
};

// The template in the components' basis, transformed for one tile size. The exact component's
// spectrum is made at once, the others when a tile first needs them (most searches never do).
class TemplateSpectra
{
public:
    TemplateSpectra(const cv::Mat &templ, int channels, double hidden, cv::Size tile)
        : components(channels)
        , m_templ(templ.clone())
        , m_hidden(hidden)
        , m_tile(tile)
        , m_spectra(size_t(channels))
        , m_means(size_t(channels))
    {
        double variance = hidden;
        double largest = -1;
        values.resize(size_t(channels));
        for (int k = 0; k < channels; ++k) {
            std::vector<int> &v = values[size_t(k)];
            v.resize(templ.total());
            double sum = 0, squares = 0;
            for (int y = 0; y < templ.rows; ++y) {
                int *row = v.data() + std::size_t(y) * std::size_t(templ.cols);
                componentRow(templ.ptr<uchar>(y), k, templ.cols, row);
                for (int x = 0; x < templ.cols; ++x) {
                    sum += row[x];
                    squares += double(row[x]) * row[x];
                }
            }
            const double area = double(templ.total());
            m_means[size_t(k)] = sum / area;
            const double deviations = std::max(squares - sum * sum / area, 0.0);
            const double weight = kComponents[k].weight;
            norms.push_back(std::sqrt(deviations));
            variance += weight * deviations;
            if (weight * deviations > largest) {
                largest = weight * deviations;
                exact = k;
            }
        }
        norm = std::sqrt(variance);
        double rest = 0;
        for (int k = 0; k < channels; ++k)
            if (k != exact)
                rest += kComponents[k].weight * norms[size_t(k)] * norms[size_t(k)];
        restNorm = std::sqrt(rest);
        roundingAllowance = roundingOf(exact, norms[size_t(exact)]);
        m_bytes = leastBytes(templ, channels, tile) - spectrumBytes(tile);
        transform(exact);
    }

    // What the spectra of a template take at least: its copy, its values and one spectrum.
    static std::size_t leastBytes(const cv::Mat &templ, int channels, cv::Size tile)
    {
        return templ.total() * (templ.elemSize() + std::size_t(channels) * sizeof(int)) + spectrumBytes(tile);
    }

    // What they take now; the other components' spectra may come later.
    std::size_t bytes() const { return m_bytes; }

    double mean(int k) const { return m_means[size_t(k)]; }

    bool sameAs(const cv::Mat &templ, int channels, double hidden, cv::Size tile) const
    {
        return components == channels && m_hidden == hidden && m_tile == tile && samePicture(templ);
    }

    bool samePicture(const cv::Mat &templ) const
    {
        if (m_templ.size() != templ.size() || m_templ.type() != templ.type())
            return false;
        const std::size_t rowBytes = std::size_t(templ.cols) * templ.elemSize();
        for (int y = 0; y < templ.rows; ++y)
            if (std::memcmp(m_templ.ptr(y), templ.ptr(y), rowBytes) != 0)
                return false;
        return true;
    }

    // conj(spectrum of the template's component k minus its mean) * weight / tile area, so that
    // summed products and one inverse transform give the correlation itself.
    const fftwf_complex *spectrum(int k) const
    {
        if (k != exact)
            std::call_once(m_restMade, [this] {
                for (int other = 0; other < components; ++other)
                    if (other != exact)
                        transform(other);
            });
        return m_spectra[size_t(k)].data();
    }

    cv::Size size() const { return m_templ.size(); }

    // The template's channels less 128 in double precision, conjugated, for the second look at
    // the places the first leaves open; made when a search first needs them, for the latest
    // tile size of that look.
    std::shared_ptr<const ExactSpectra> exactSpectra(cv::Size tile) const
    {
        std::lock_guard<std::mutex> lock(m_exactMutex);
        if (m_exact && m_exact->tile == tile)
            return m_exact;
        auto made = std::make_shared<ExactSpectra>();
        made->tile = tile;
        made->channels.resize(size_t(components));
        const ExactPlans &plans = exactPlansFor(tile);
        runInParallel(components, [&](int c) {
            fftw_complex *s = made->channels[size_t(c)].get(spectrumCount(tile));
            loadChannel(m_templ, c, tile, reinterpret_cast<double *>(s));
            fftw_execute_dft_r2c(plans.forward, reinterpret_cast<double *>(s), s);
            for (std::size_t i = 0; i < spectrumCount(tile); ++i)
                s[i][1] = -s[i][1];
        });
        m_bytes += made->bytes();
        if (m_exact)
            m_bytes -= m_exact->bytes();
        m_exact = made;
        return m_exact;
    }

    int components;
    std::vector<std::vector<int>> values; // per component: the template's values, row by row
    std::vector<double> norms; // per component: square root of its sum of squared deviations
    double norm = 0; // of the whole template, hidden channels included
    int exact = kY; // the component that carries most of the template's texture
    double restNorm = 0; // square root of the other components' weighted squared norms
    double roundingAllowance = 0; // of the exact component's correlation, relative to sqrt(area)

private:
    static std::size_t spectrumBytes(cv::Size tile) { return spectrumCount(tile) * sizeof(fftwf_complex); }

    void transform(int k) const
    {
        std::vector<int> row;
        fftwf_complex *spectrum = m_spectra[size_t(k)].get(spectrumCount(m_tile));
        m_bytes += spectrumBytes(m_tile);
        transformComponent(m_templ, k, m_means[size_t(k)], m_tile, reinterpret_cast<float *>(spectrum), row);
        const float f = float(kComponents[k].weight / double(m_tile.area()));
        for (std::size_t i = 0; i < spectrumCount(m_tile); ++i) {
            spectrum[i][0] *= f;
            spectrum[i][1] *= -f;
        }
    }

    cv::Mat m_templ;
    double m_hidden = 0;
    cv::Size m_tile;
    mutable std::vector<FftwBuffer<fftwf_complex>> m_spectra;
    std::vector<double> m_means;
    mutable std::once_flag m_restMade;
    mutable std::mutex m_exactMutex;
    mutable std::shared_ptr<const ExactSpectra> m_exact;
    mutable std::atomic<std::size_t> m_bytes { 0 };
};

// What the objects that `held` points to take.
template <typename Pointers> std::size_t bytesHeld(const Pointers &held)
{
    std::size_t sum = 0;
    for (const auto &p : held)
        sum += p->bytes();
    return sum;
}

// A macro that waits for a picture searches for it again and again: the spectra of the latest
// pictures are kept while they fit in kKeptSpectraBytes together. A picture whose spectra alone
// do not fit is never kept: a screen-sized one would otherwise hold a hundred MB or more.
class SpectraCache
{
public:
    std::shared_ptr<const TemplateSpectra> get(
        const cv::Mat &templ, int channels, double hidden, cv::Size tile)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if ((*it)->sameAs(templ, channels, hidden, tile)) {
                    std::shared_ptr<const TemplateSpectra> hit = *it;
                    m_entries.erase(it);
                    m_entries.push_front(hit);
                    return hit;
                }
            }
        }
        auto made = std::make_shared<const TemplateSpectra>(templ, channels, hidden, tile);
        if (TemplateSpectra::leastBytes(templ, channels, tile) <= kKeptSpectraBytes) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_entries.push_front(made);
        }
        return made;
    }

    // Once a search has made what it needed: keeps the latest pictures that fit together and
    // drops the others; returns the bytes dropped.
    std::size_t settle()
    {
        std::vector<std::shared_ptr<const TemplateSpectra>> dropped;
        std::size_t droppedBytes = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::size_t kept = 0;
            for (auto it = m_entries.begin(); it != m_entries.end();) {
                const std::size_t bytes = (*it)->bytes();
                if (kept + bytes > kKeptSpectraBytes) {
                    droppedBytes += bytes;
                    dropped.push_back(std::move(*it));
                    it = m_entries.erase(it);
                } else {
                    kept += bytes;
                    ++it;
                }
            }
        }
        return droppedBytes;
    }

    std::size_t bytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return bytesHeld(m_entries);
    }

    bool keeps(const cv::Mat &templ)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::any_of(
            m_entries.begin(), m_entries.end(), [&](const auto &e) { return e->samePicture(templ); });
    }

private:
    std::mutex m_mutex;
    std::deque<std::shared_ptr<const TemplateSpectra>> m_entries;
};

SpectraCache &spectraCache()
{
    static SpectraCache cache;
    return cache;
}

// Scratch memory of one tile job. Fresh buffers for every search cost more in page faults than
// the transforms themselves, so they are kept for the next search; those that only tiles with
// places left need are made when one first does.
struct TileScratch
{
    // Tiles for the first components' correlation, for the others' and for the spectrum of
    // each further component.
    FftwBuffer<fftwf_complex> first, rest, work;
    std::vector<int> row;
    std::vector<std::vector<int>> rows; // one image row in each component, and its squares
    // Per column of the tile: sums over the window's rows of each component, of the squares
    // over the channels and of the exact component's squares.
    std::vector<std::vector<double>> columnSums;
    std::vector<double> columnSquares, columnExactSquares;
    std::vector<double> meanSquares, windowSquares, windowSums, windowExactSquares; // of one row of places
    std::vector<std::vector<double>> componentWindowSums; // of one row of places, per component
    std::vector<char> rowHasCandidates;
    std::vector<float> norms; // per place of the rows with candidates: its norm, or -1 when left out
    // The second look's: the sum over the channels' products and one channel, in double
    // precision; per channel and for the squares, sums along the columns and along a row.
    FftwBuffer<fftw_complex> exactSum, exactChannel;
    std::vector<std::vector<long long>> columns, prefix;

    std::size_t largestTile() const { return std::max({ first.bytes(), rest.bytes(), work.bytes() }); }

    // What only the second look uses, and freeing it (returns the bytes freed).
    std::size_t secondLookBytes() const
    {
        std::size_t sum = exactSum.bytes() + exactChannel.bytes();
        for (const auto *planes : { &columns, &prefix })
            for (const std::vector<long long> &p : *planes)
                sum += capacityBytes(p);
        return sum;
    }

    std::size_t releaseSecondLook()
    {
        const std::size_t freed = secondLookBytes();
        exactSum.release();
        exactChannel.release();
        std::vector<std::vector<long long>>().swap(columns);
        std::vector<std::vector<long long>>().swap(prefix);
        return freed;
    }

    std::size_t bytes() const
    {
        std::size_t sum = first.bytes() + rest.bytes() + work.bytes() + secondLookBytes() + capacityBytes(row)
            + capacityBytes(columnSquares) + capacityBytes(columnExactSquares) + capacityBytes(meanSquares)
            + capacityBytes(windowSquares) + capacityBytes(windowSums) + capacityBytes(windowExactSquares)
            + capacityBytes(rowHasCandidates) + capacityBytes(norms);
        for (const std::vector<int> &r : rows)
            sum += capacityBytes(r);
        for (const std::vector<double> &c : columnSums)
            sum += capacityBytes(c);
        for (const std::vector<double> &c : componentWindowSums)
            sum += capacityBytes(c);
        return sum;
    }

private:
    template <typename T> static std::size_t capacityBytes(const std::vector<T> &v)
    {
        return v.capacity() * sizeof(T);
    }
};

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
            transformComponent(part, k, kComponents[k].offset, tile, result, s.row);
            for (std::size_t j = 0; j < n; ++j) {
                const float re = sum[j][0], im = sum[j][1];
                sum[j][0] = re * templ[j][0] - im * templ[j][1];
                sum[j][1] = re * templ[j][1] + im * templ[j][0];
            }
        } else {
            fftwf_complex *spectrum = s.work.get(n);
            transformComponent(
                part, k, kComponents[k].offset, tile, reinterpret_cast<float *>(spectrum), s.row);
            for (std::size_t j = 0; j < n; ++j) {
                sum[j][0] += spectrum[j][0] * templ[j][0] - spectrum[j][1] * templ[j][1];
                sum[j][1] += spectrum[j][0] * templ[j][1] + spectrum[j][1] * templ[j][0];
            }
        }
    }
    fftwf_execute_dft_c2r(plansFor(tile).inverse, sum, result);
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

// A window's integer sums over the channels that take part: per channel of its values, and of
// all their products with the template's and of all their squares.
struct ExactSums
{
    long long values[4] = {};
    long long products = 0;
    long long squares = 0;
};

ExactSums exactSums(const cv::Mat &image, cv::Point at, const cv::Mat &templ, int channels)
{
    ExactSums out;
    for (int y = 0; y < templ.rows; ++y) {
        const uchar *in = image.ptr<uchar>(at.y + y) + 4 * at.x;
        const uchar *t = templ.ptr<uchar>(y);
        for (int c = 0; c < channels; ++c) {
            long long values = 0, products = 0, squares = 0;
            for (int x = c; x < 4 * templ.cols; x += 4) {
                values += in[x];
                products += in[x] * t[x];
                squares += in[x] * in[x];
            }
            out.values[c] += values;
            out.products += products;
            out.squares += squares;
        }
    }
    return out;
}

// n times the sum of squared deviations of a window of n pixels, exactly.
Int128 scaledDeviation(const ExactSums &s, int channels, long long n)
{
    Int128 out = Int128(n) * s.squares;
    for (int c = 0; c < channels; ++c)
        out -= Int128(s.values[c]) * s.values[c];
    return out;
}

// The template's part of every exact score.
struct ExactTemplate
{
    ExactTemplate(const cv::Mat &templ, int channels, double hidden)
        : templ(templ)
        , channels(channels)
        , sums(exactSums(templ, cv::Point(0, 0), templ, channels))
        , norm(std::sqrt(double(scaledDeviation(sums, channels, static_cast<long long>(templ.total())))
              + hidden * double(templ.total())))
    {
    }

    const cv::Mat &templ;
    int channels;
    ExactSums sums;
    double norm; // n times the template's norm, hidden channels included
};

// The score of a window from its integer sums, with OpenCV's treatment of flat windows and of
// rounding beyond +-1: only its last divisions round. A window that scores below `least` (a
// positive figure, far beyond the rounding of a few multiplications) gets -DBL_MAX instead,
// without them.
double exactScore(const ExactSums &s, const ExactTemplate &t, long long hiddenSquares, double least = 0)
{
    const long long n = static_cast<long long>(t.templ.total());
    double deviation = 0, numerator = 0;
    if (n <= kLongArea) {
        long long scaled = n * s.squares, num = n * s.products;
        for (int c = 0; c < t.channels; ++c) {
            scaled -= s.values[c] * s.values[c];
            num -= s.values[c] * t.sums.values[c];
        }
        if (flatWindow(scaled, n, s.squares + Int128(n) * hiddenSquares))
            return 0;
        deviation = double(scaled);
        numerator = double(num);
    } else {
        const Int128 scaled = scaledDeviation(s, t.channels, n);
        if (flatWindow(scaled, n, s.squares + Int128(n) * hiddenSquares))
            return 0;
        Int128 num = Int128(n) * s.products;
        for (int c = 0; c < t.channels; ++c)
            num -= Int128(s.values[c]) * t.sums.values[c];
        deviation = double(scaled);
        numerator = double(num);
    }
    if (least > 0 && (numerator <= 0 || numerator * numerator < least * least * deviation * t.norm * t.norm))
        return -DBL_MAX;
    const double norm = std::sqrt(deviation) * t.norm;
    if (std::fabs(numerator) < norm)
        return numerator / norm;
    if (std::fabs(numerator) < norm * 1.125)
        return numerator > 0 ? 1 : -1;
    return 0;
}

// Whether summing the given components directly at `places` places costs less than their
// transforms over the tile.
bool directIsCheaper(std::size_t places, cv::Size templ, std::size_t components, cv::Size tile)
{
    const double direct = double(places) * double(templ.area()) * double(components);
    const double area = double(tile.area());
    return direct < kDirectPerTransform * area * std::log2(area) * double(components + 1);
}

// A place whose score may be within kTie of the highest: the most its score can be, and
// whether that is its score exactly (a flat window's 0).
struct Candidate
{
    double most;
    cv::Point pos;
    bool exact;
};

bool inRowOrder(const Candidate &a, const Candidate &b)
{
    return a.pos.y < b.pos.y || (a.pos.y == b.pos.y && a.pos.x < b.pos.x);
}

// A tile keeps at most this many places; beyond, on smooth or repeating screens, the second
// look scores every place of the tile, which is cheaper than a list of them.
constexpr std::size_t kMostCandidates = 4096;

// What a tile knows of the highest score, from the transforms, which round: the least it
// surely is, and the tile's places (in row order) whose score may lie within kTie of it. The
// tiles share the least, so that those of near-flat windows, whose scores the rounding leaves
// wide open, keep few places.

struct TileBest
{
    explicit TileBest(std::atomic<double> *shared = nullptr)
        : m_shared(shared)
    {
    }

    double least = -DBL_MAX;
    std::vector<Candidate> candidates;
    bool flatOffered = false;
    // Whether the tile had more places than kMostCandidates, and the most any of them may score.
    bool overflowed = false;
    double most = -DBL_MAX;

    void offer(double low, double high, cv::Point pos, bool exact = false)
    {
        if (low > least) {
            least = low;
            double seen = m_shared->load(std::memory_order_relaxed);
            while (low > seen && !m_shared->compare_exchange_weak(seen, low, std::memory_order_relaxed)) { }
        }
        if (high < std::max(least, m_shared->load(std::memory_order_relaxed)) - kTie)
            return;
        most = std::max(most, high);
        if (overflowed)
            return;
        if (candidates.size() > 2 * m_live + 16)
            dropBelow(std::max(least, m_shared->load(std::memory_order_relaxed)) - kTie);
        if (candidates.size() == kMostCandidates) {
            overflowed = true;
            std::vector<Candidate>().swap(candidates);
            return;
        }
        candidates.push_back({ high, pos, exact });
    }

    // Flat windows all score exactly 0: only the first can win.
    void offerFlat(cv::Point pos)
    {
        if (flatOffered)
            return;
        flatOffered = true;
        offer(0, 0, pos, true);
    }

    void dropBelow(double low)
    {
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                             [low](const Candidate &c) { return c.most < low; }),
            candidates.end());
        m_live = candidates.size();
    }

private:
    std::atomic<double> *m_shared;
    std::size_t m_live = 0;
};

struct Job
{
    const cv::Mat &image;
    cv::Size templ;
    cv::Size tile;
    const TemplateSpectra &t;
    double prune; // places whose bound stays below prune * norm are left out; none when <= 0
    long long hiddenSquares; // per pixel, of the image's channels left out (its constant alpha)
    std::atomic<double> *least; // the least that the highest score surely is, shared by the tiles
};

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

// The highest exact score of the candidates (in row order) and the first of them within kTie of
// it, rescoring only those whose score may matter.
std::pair<double, cv::Point> firstOfHighest(
    const std::vector<Candidate> &candidates, const std::function<double(cv::Point)> &exactScore)
{
    std::vector<double> scores(candidates.size(), std::numeric_limits<double>::quiet_NaN());
    auto scoreOf = [&](std::size_t i) {
        if (std::isnan(scores[i]))
            scores[i] = candidates[i].exact ? candidates[i].most : exactScore(candidates[i].pos);
        return scores[i];
    };
    std::vector<std::size_t> byMost(candidates.size());
    for (std::size_t i = 0; i < byMost.size(); ++i)
        byMost[i] = i;
    std::stable_sort(byMost.begin(), byMost.end(),
        [&](std::size_t a, std::size_t b) { return candidates[a].most > candidates[b].most; });
    // The highest first, to within `slack` (many equal places then need no rescoring), then the
    // first place in row order that surely is within kTie of it; when one may or may not be,
    // the highest exactly.
    double high = -DBL_MAX;
    for (double slack : { 1e-12, 0.0 }) {
        std::size_t next = 0;
        for (; next < byMost.size() && candidates[byMost[next]].most > high + slack; ++next)
            high = std::max(high, scoreOf(byMost[next]));
        const double top = next < byMost.size() ? std::max(high, candidates[byMost[next]].most) : high;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (candidates[i].most < high - kTie)
                continue;
            const double score = scoreOf(i);
            if (score >= top - kTie)
                return { high, candidates[i].pos };
            if (score >= high - kTie)
                break;
        }
    }
    return { high, candidates[byMost[0]].pos }; // not reached: without slack, top == high
}

// Scratch kept between searches while it fits in kKeptScratchBytes, that of tiles up to
// 768 x 768 (pictures up to about 300 x 300) only: a larger tile's takes tens of MB, whose page
// faults cost little beside its transforms. Two searches at once (a macro and a dialog's test)
// each take their own.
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

    // Returns the bytes dropped.
    std::size_t giveBack(std::vector<std::unique_ptr<TileScratch>> scratch)
    {
        constexpr std::size_t largestTile = 768 * (768 / 2 + 1) * sizeof(fftwf_complex);
        std::vector<std::unique_ptr<TileScratch>> dropped;
        std::size_t droppedBytes = 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::unique_ptr<TileScratch> &s : scratch)
            m_free.push_back(std::move(s));
        // The largest last, so that take() hands out first what has grown most.
        std::sort(m_free.begin(), m_free.end(),
            [](const auto &a, const auto &b) { return a->bytes() < b->bytes(); });
        // What every search needs first; what only the second look at a smooth screen needs
        // with what is left.
        std::size_t kept = 0;
        for (std::unique_ptr<TileScratch> &s : m_free) {
            const std::size_t bytes = s->bytes() - s->secondLookBytes();
            if (s->largestTile() > largestTile || kept + bytes > kKeptScratchBytes) {
                droppedBytes += s->bytes();
                dropped.push_back(std::move(s));
            } else {
                kept += bytes;
            }
        }
        for (std::unique_ptr<TileScratch> &s : m_free) {
            if (!s)
                continue;
            if (kept + s->secondLookBytes() > kKeptScratchBytes)
                droppedBytes += s->releaseSecondLook();
            kept += s->secondLookBytes();
        }
        m_free.erase(std::remove(m_free.begin(), m_free.end(), nullptr), m_free.end());
        return droppedBytes;
    }

    std::size_t bytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return bytesHeld(m_free);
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
// times its transforms' depth, and a round of tiles ends with its slowest. Tiles above maxArea
// are left out, but for the first one tried when the template needs that much.
Tiling chooseTiling(cv::Size places, cv::Size templ, cv::Size image, int threads, double maxArea = DBL_MAX)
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
            if (best.across != 0 && area > maxArea)
                continue;
            if (best.across == 0 || cost < bestCost) {
                best = t;
                bestCost = cost;
            }
        }
    return best;
}

// Bytes that searches freed since memory was last handed back to the system.
std::atomic<std::size_t> freedSinceTrim { 0 };

// After a search: what it made beyond the bounds is freed.
void keepWithinBounds(
    std::shared_ptr<const TemplateSpectra> spectra, std::vector<std::unique_ptr<TileScratch>> scratch)
{
    std::size_t freed = scratchPool().giveBack(std::move(scratch)) + spectraCache().settle();
    if (spectra.use_count() == 1)
        freed += spectra->bytes();
    spectra.reset();
    freedSinceTrim += freed;
}

// The second look, at the places the transforms leave open when they are many: each window's
// sum over the channels of its products with the template from a double-precision transform,
// whose rounding (a few ulps times log2 of the tile's area times the two inputs' norms, below
// 1e-3 for the largest tiles) leaves that integer exact once rounded, and its own sums from
// running integer sums. So every place gets its exact score at the cost of one transform of its
// tile, not of sums over the picture's area.

// What the second look costs at one tile, in multiply-adds: its channels' transforms and the
// inverse, in double precision.
double exactTransformCost(cv::Size tile, int channels)
{
    const double area = double(tile.area());
    return 2 * kDirectPerTransform * area * std::log2(area) * double(channels + 1);
}

// What the exact score of one place costs by direct sums, in the same units: three integer sums
// over the picture's area in each channel.
double exactDirectCost(cv::Size templ, int channels)
{
    return 3 * double(templ.area()) * double(channels);
}

// The places of one tile of the second look that may come first, from their exact scores: in
// row order, each scoring more than those before it, none below the highest so far less kTie
// when it came (the first place within kTie of the highest is always among them).
struct ExactBest
{
    double high = -DBL_MAX;
    std::vector<Candidate> rising;
    std::atomic<double> *shared = nullptr; // the highest of all tiles so far

    // What a place must score to matter: no less than the highest so far less kTie.
    double reach() const { return std::max(high, shared->load(std::memory_order_relaxed)) - kTie; }

    void offer(double score, cv::Point pos)
    {
        if (score > high) {
            high = score;
            double seen = shared->load(std::memory_order_relaxed);
            while (score > seen && !shared->compare_exchange_weak(seen, score, std::memory_order_relaxed)) { }
        }
        if (score < reach() || (!rising.empty() && score <= rising.back().most))
            return;
        if (rising.size() > 2 * m_live + 16) {
            // Their scores rise: those now out of reach lie at the front.
            const double least = reach();
            rising.erase(rising.begin(),
                std::find_if(
                    rising.begin(), rising.end(), [least](const Candidate &c) { return c.most >= least; }));
            m_live = rising.size();
        }
        rising.push_back({ score, pos, true });
    }

private:
    std::size_t m_live = 0;
};

// Scores places of one tile of the second look (places [origin, origin + places)) exactly: the
// listed ones by direct integer sums where they are few (spectra null), else every place of the
// tile by one transform. Places the first look left out score below what decides, so scoring
// them as well changes nothing.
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
    const ExactPlans &plans = exactPlansFor(tile);
    fftw_complex *sum = s.exactSum.get(count);
    fftw_complex *one = s.exactChannel.get(count);
    for (int c = 0; c < channels; ++c) {
        fftw_complex *target = c == 0 ? sum : one;
        loadChannel(part, c, tile, reinterpret_cast<double *>(target));
        fftw_execute_dft_r2c(plans.forward, reinterpret_cast<double *>(target), target);
        const fftw_complex *templ = spectra->channels[size_t(c)].data();
        if (c == 0) {
            for (std::size_t i = 0; i < count; ++i) {
                const double re = sum[i][0], im = sum[i][1];
                sum[i][0] = re * templ[i][0] - im * templ[i][1];
                sum[i][1] = re * templ[i][1] + im * templ[i][0];
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                sum[i][0] += one[i][0] * templ[i][0] - one[i][1] * templ[i][1];
                sum[i][1] += one[i][0] * templ[i][1] + one[i][1] * templ[i][0];
            }
        }
    }
    fftw_execute_dft_c2r(plans.inverse, sum, reinterpret_cast<double *>(sum));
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

// The second look's tiles are smaller than the first's: more of them to share among the threads,
// and their double-precision memory stays small.
constexpr double kSecondLookTileArea = 512 * 512;

// Where a tiling puts place (x, y).
int tileOf(const Tiling &tiling, cv::Point at)
{
    return (at.y / tiling.step.height) * tiling.across + at.x / tiling.step.width;
}

// The highest exact score of the open places and the first place in row order within kTie of
// it, by the second look: every tile of `second` that holds open places, in parallel. The first
// look's tiles that overflowed hold open places anywhere; the others list theirs.
std::pair<double, cv::Point> rescoreAll(const cv::Mat &image, cv::Size places, const Tiling &first,
    const Tiling &second, std::vector<TileBest> &bests, double surely, const ExactTemplate &t,
    const TemplateSpectra &spectra, long long hiddenSquares,
    std::vector<std::unique_ptr<TileScratch>> &scratch)
{
    const std::size_t tiles = std::size_t(second.across) * std::size_t(second.down);
    std::vector<char> everyPlace(tiles, 0);
    std::vector<std::size_t> listedCount(tiles, 0);
    for (std::size_t i = 0; i < bests.size(); ++i) {
        const TileBest &b = bests[i];
        for (const Candidate &c : b.candidates)
            ++listedCount[size_t(tileOf(second, c.pos))];
        if (!b.overflowed || b.most < surely - kTie)
            continue;
        const cv::Point from(
            int(i) % first.across * first.step.width, int(i) / first.across * first.step.height);
        const cv::Point to(std::min(from.x + first.step.width, places.width) - 1,
            std::min(from.y + first.step.height, places.height) - 1);
        for (int y = from.y / second.step.height; y <= to.y / second.step.height; ++y)
            for (int x = from.x / second.step.width; x <= to.x / second.step.width; ++x)
                everyPlace[size_t(y * second.across + x)] = 1;
    }
    const double direct = exactDirectCost(t.templ.size(), t.channels);
    const double transform = exactTransformCost(second.tile, t.channels);
    std::vector<int> open;
    std::vector<std::vector<Candidate>> listed(tiles);
    bool anyTransform = false;
    for (std::size_t i = 0; i < tiles; ++i) {
        if (!everyPlace[i] && double(listedCount[i]) * direct >= transform)
            everyPlace[i] = 1;
        if (everyPlace[i] || listedCount[i] > 0)
            open.push_back(int(i));
        anyTransform = anyTransform || everyPlace[i];
        if (!everyPlace[i] && listedCount[i] > 0)
            listed[i].reserve(listedCount[i]);
    }
    for (TileBest &b : bests) {
        for (const Candidate &c : b.candidates) {
            const int i = tileOf(second, c.pos);
            if (!everyPlace[size_t(i)])
                listed[size_t(i)].push_back(c);
        }
        std::vector<Candidate>().swap(b.candidates);
    }
    std::shared_ptr<const ExactSpectra> exactSpectra;
    if (anyTransform)
        exactSpectra = spectra.exactSpectra(second.tile);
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
        const cv::Point origin(
            (tile % second.across) * second.step.width, (tile / second.across) * second.step.height);
        const cv::Size size(std::min(second.step.width, places.width - origin.x),
            std::min(second.step.height, places.height - origin.y));
        rescoreTile(image, origin, size, second.tile, t,
            everyPlace[size_t(tile)] ? exactSpectra.get() : nullptr, hiddenSquares, listed[size_t(tile)],
            bestOf[size_t(i)], *scratch[size_t(slot)]);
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

} // namespace

KeptCorrelationMemory keptCorrelationMemory()
{
    return { spectraCache().bytes(), scratchPool().bytes() };
}

bool correlationKeepsSpectra(const cv::Mat &templ)
{
    return spectraCache().keeps(templ);
}

void releaseFreedSearchMemory()
{
    if (freedSinceTrim.exchange(0) >= kTrimAfterFreeing)
        malloc_trim(0);
}

void prepareCorrelation(cv::Size image)
{
    const auto tilingFor = [image](int side) {
        const cv::Size templ(std::min(side, image.width), std::min(side, image.height));
        const cv::Size places(image.width - templ.width + 1, image.height - templ.height + 1);
        return chooseTiling(places, templ, image, parallelSlots(places.area()));
    };
    // Square pictures of these sides use every tile length the usual pictures use; FFTW
    // reuses the parts of these plans that others share.
    for (int side : { 16, 24, 32, 48, 64, 100, 150, 200, 300 })
        plansFor(tilingFor(side).tile);

    // Each worker's tile for pictures of about 100 x 100, touched now: fresh memory costs a
    // first search more in page faults than its transforms.
    const Tiling usual = tilingFor(100);
    const std::size_t count = spectrumCount(usual.tile);
    std::vector<std::unique_ptr<TileScratch>> scratch
        = scratchPool().take(parallelSlots(usual.across * usual.down));
    for (std::unique_ptr<TileScratch> &s : scratch)
        std::memset(static_cast<void *>(s->first.get(count)), 0, count * sizeof(fftwf_complex));
    scratchPool().giveBack(std::move(scratch));
}

BestCorrelation bestCorrelation(
    const cv::Mat &image, const cv::Mat &templ, int channels, double hiddenTemplateVariance, double minScore)
{
    CV_Assert(image.type() == CV_8UC4 && templ.type() == CV_8UC4 && templ.rows <= image.rows
        && templ.cols <= image.cols && !templ.empty() && (channels == 3 || channels == 4));
    const cv::Size places(image.cols - templ.cols + 1, image.rows - templ.rows + 1);
    const int threads = parallelSlots(places.area());
    const Tiling tiling = chooseTiling(places, templ.size(), image.size(), threads);
    std::shared_ptr<const TemplateSpectra> spectra
        = spectraCache().get(templ, channels, hiddenTemplateVariance, tiling.tile);
    // With channels 3 the image's alpha is constant: it adds nothing to a window's deviation,
    // but its squares count in the flat-window rule as they do in the plain call's.
    const long long hiddenSquares
        = channels == 3 ? image.at<cv::Vec4b>(0, 0)[3] * image.at<cv::Vec4b>(0, 0)[3] : 0;
    std::atomic<double> least { -DBL_MAX };
    const Job job { image, templ.size(), tiling.tile, *spectra, minScore - kPruneMargin, hiddenSquares,
        &least };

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

    // The places that may score within kTie of the highest, rescored exactly: the transforms'
    // rounding depends on the tiling, and so on the cores, and must not decide between them.
    const double surely = least.load();
    std::size_t open = 0;
    bool overflowed = false;
    for (TileBest &b : bests) {
        b.dropBelow(surely - kTie);
        open += b.candidates.size();
        overflowed = overflowed || (b.overflowed && b.most >= surely - kTie);
    }
    const ExactTemplate exact(templ, channels, hiddenTemplateVariance);
    const Tiling second = chooseTiling(places, templ.size(), image.size(), threads, kSecondLookTileArea);
    std::pair<double, cv::Point> highest(-DBL_MAX, cv::Point());
    if (open == 0 && !overflowed) {
        // No place reaches minScore.
    } else if (overflowed
        || double(open) * exactDirectCost(templ.size(), channels)
            >= exactTransformCost(second.tile, channels)) {
        // Many places, where the screen is smooth or repeats: all of them, in parallel.
        highest = rescoreAll(
            image, places, tiling, second, bests, surely, exact, *spectra, hiddenSquares, scratch);
    } else {
        // A few, of which most never need rescoring.
        std::vector<Candidate> candidates;
        for (const TileBest &b : bests)
            candidates.insert(candidates.end(), b.candidates.begin(), b.candidates.end());
        std::sort(candidates.begin(), candidates.end(), inRowOrder);
        highest = firstOfHighest(candidates, [&](cv::Point at) {
            return exactScore(exactSums(image, at, exact.templ, channels), exact, hiddenSquares);
        });
    }
    keepWithinBounds(std::move(spectra), std::move(scratch));
    BestCorrelation out;
    if (open == 0 && !overflowed) {
        out.score = minScore - 1;
        return out;
    }
    // In single precision, as the plain call's scores are: a pixel-exact match scores 1.
    out.score = double(float(highest.first));
    out.pos = highest.second;
    out.reached = out.score >= minScore;
    return out;
}
