#pragma once

// FFTW's memory and plans, shared by both looks of the search.

#include <fftw3.h>
#include <opencv2/core.hpp>

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace correlation {

// What one multiply-add of a direct sum costs against one element-level of a transform.
constexpr double kDirectPerTransform = 1.0;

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
            // Emptied first: a failed allocation must not leave a size with no memory behind it.
            release();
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
inline std::size_t spectrumCount(cv::Size tile)
{
    return std::size_t(tile.height) * std::size_t(tile.width / 2 + 1);
}

inline std::size_t rowPitch(cv::Size tile)
{
    return 2 * std::size_t(tile.width / 2 + 1);
}

inline fftwf_complex *asSpectrum(float *tile)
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

const Plans &plansFor(cv::Size tile);

// The same in double precision, for the second look at the places the first leaves open.
const ExactPlans &exactPlansFor(cv::Size tile);

} // namespace correlation
