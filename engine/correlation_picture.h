#pragma once

// The picture's spectra for the transforms of both looks.

#include "engine/correlation_components.h"
#include "engine/correlation_fftw.h"
#include "engine/parallel_bands.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace correlation {

// Calls the tests' hook (setSpectrumMadeHookForTests), if any.
void spectrumMade();

// A template's channels transformed in double precision for the second look.
struct ExactSpectra
{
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
        , m_pixels(templ.total() * templ.elemSize())
        , m_templ(templ.size(), templ.type(), m_pixels.data())
        , m_hidden(hidden)
        , m_tile(tile)
        , m_spectra(size_t(channels))
        , m_made(new std::atomic<bool>[size_t(channels)] {})
        , m_means(size_t(channels))
    {
        double variance = hidden;
        double largest = -1;
        templ.copyTo(m_templ);
        values.resize(size_t(channels));
        std::vector<double> sums(static_cast<std::size_t>(channels)), squareSums(sums);
        runInParallel(channels, [&](int k) {
            MappedVector<int> &v = values[size_t(k)];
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
            sums[size_t(k)] = sum;
            squareSums[size_t(k)] = squares;
        });
        for (int k = 0; k < channels; ++k) {
            const double sum = sums[size_t(k)], squares = squareSums[size_t(k)];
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
        m_bytes = heldBytes(m_pixels.size()) + std::size_t(channels) * valuesBytes(templ);
        transform(exact);
    }

    // What the spectra of a template take at least: its copy, its values and one spectrum.
    static std::size_t leastBytes(const cv::Mat &templ, int channels, cv::Size tile)
    {
        return heldBytes(templ.total() * templ.elemSize()) + std::size_t(channels) * valuesBytes(templ)
            + heldBytes(spectrumCount(tile) * sizeof(fftwf_complex));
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

    // Makes the other components' spectra now, in parallel, for a search that needs them in
    // every tile (one without a minScore), rather than in its first tile while the others wait.
    // A stop may end it with some made: the next search makes the others.
    void makeEveryComponent() const
    {
        std::call_once(m_restMade, [this] {
            std::vector<int> others;
            for (int k = 0; k < components; ++k)
                if (k != exact)
                    others.push_back(k);
            runInParallel(int(others.size()), [&](int i) { transform(others[size_t(i)]); });
        });
    }

    cv::Size size() const { return m_templ.size(); }

    // Frees the single-precision spectra, which only the first look reads, of a picture that no
    // later search will use (returns the bytes freed).
    std::size_t releaseFirstLookSpectra() const
    {
        std::size_t freed = 0;
        for (FftwBuffer<fftwf_complex> &s : m_spectra) {
            freed += s.bytes();
            s.release();
        }
        m_bytes -= freed;
        return freed;
    }

    // The template's channels less 128 in double precision, conjugated, for the second look at
    // the places the first leaves open; made when a search first needs them.
    const ExactSpectra &exactSpectra() const
    {
        std::lock_guard<std::mutex> lock(m_exactMutex);
        if (m_exact)
            return *m_exact;
        auto made = std::make_unique<ExactSpectra>();
        made->channels.resize(size_t(components));
        runInParallel(components, [&](int c) {
            fftw_complex *s = made->channels[size_t(c)].get(spectrumCount(m_tile));
            loadChannel(m_templ, c, m_tile, reinterpret_cast<double *>(s));
            forwardTransform(m_tile, reinterpret_cast<double *>(s), m_templ.rows);
            forSpectrumBlocks(m_tile, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    s[i][1] = -s[i][1];
            });
        });
        m_bytes += made->bytes();
        m_exact = std::move(made);
        return *m_exact;
    }

    int components;
    std::vector<MappedVector<int>> values; // per component: the template's values, row by row
    std::vector<double> norms; // per component: square root of its sum of squared deviations
    double norm = 0; // of the whole template, hidden channels included
    int exact = kY; // the component that carries most of the template's texture
    double restNorm = 0; // square root of the other components' weighted squared norms
    double roundingAllowance = 0; // of the exact component's correlation, relative to sqrt(area)

private:
    static std::size_t valuesBytes(const cv::Mat &templ) { return heldBytes(templ.total() * sizeof(int)); }

    // Once for each component, however often a stopped search left it to the next.
    void transform(int k) const
    {
        if (m_made[k])
            return;
        FftwBuffer<fftwf_complex> &buffer = m_spectra[size_t(k)];
        const bool fresh = buffer.bytes() == 0;
        fftwf_complex *spectrum = buffer.get(spectrumCount(m_tile));
        if (fresh)
            m_bytes += buffer.bytes();
        transformComponent(m_templ, k, m_means[size_t(k)], m_tile, reinterpret_cast<float *>(spectrum));
        const float f = float(kComponents[k].weight / double(m_tile.area()));
        forSpectrumBlocks(m_tile, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                spectrum[i][0] *= f;
                spectrum[i][1] *= -f;
            }
        });
        m_made[k] = true;
        spectrumMade();
    }

    MappedVector<uchar> m_pixels;
    cv::Mat m_templ; // a copy, in m_pixels
    double m_hidden = 0;
    cv::Size m_tile;
    mutable std::vector<FftwBuffer<fftwf_complex>> m_spectra;
    const std::unique_ptr<std::atomic<bool>[]> m_made; // per component: whether its spectrum is
    std::vector<double> m_means;
    mutable std::once_flag m_restMade;
    mutable std::mutex m_exactMutex;
    mutable std::unique_ptr<const ExactSpectra> m_exact;
    mutable std::atomic<std::size_t> m_bytes { 0 };
};

} // namespace correlation
