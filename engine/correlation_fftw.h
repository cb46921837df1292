#pragma once

// FFTW's memory and plans, shared by both looks of the search.

#include <fftw3.h>
#include <opencv2/core.hpp>

#include <cstddef>
#include <functional>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace correlation {

// What one multiply-add of a direct sum costs against one element-level of a transform.
constexpr double kDirectPerTransform = 1.0;

template <typename T> constexpr bool kDoublePrecision = std::is_same<T, fftw_complex>::value;

// Blocks of this size or more come straight from the system and go back to it when freed. From
// glibc's heaps they would stay: freeing a large mapped block raises glibc's threshold for
// mapping (up to 32 MB), after which each worker thread's heap keeps up to twice that free and
// resident, where malloc_trim does not reach.
constexpr std::size_t kMappedBytes = 1u << 20;

// Page-aligned, as FFTW's plans want (on a huge page from 2 MB on); throws std::bad_alloc.
void *mapBytes(std::size_t bytes);
void unmapBytes(void *p, std::size_t bytes);

// What a block of this size may hold resident: from kMappedBytes on, its mapped length (whole
// huge pages from 2 MB on). What is kept is counted so.
std::size_t heldBytes(std::size_t bytes);

// For vectors as large as a tile or a picture.
template <typename T> struct MappedAllocator
{
    using value_type = T;

    MappedAllocator() = default;
    template <typename U> MappedAllocator(const MappedAllocator<U> &) { }

    T *allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        return static_cast<T *>(bytes >= kMappedBytes ? mapBytes(bytes) : ::operator new(bytes));
    }

    void deallocate(T *p, std::size_t n)
    {
        if (n * sizeof(T) >= kMappedBytes)
            unmapBytes(p, n * sizeof(T));
        else
            ::operator delete(p);
    }

    template <typename U> bool operator==(const MappedAllocator<U> &) const { return true; }
    template <typename U> bool operator!=(const MappedAllocator<U> &) const { return false; }
};

template <typename T> using MappedVector = std::vector<T, MappedAllocator<T>>;

// Memory aligned as FFTW's plans expect, kept and grown as needed.
template <typename T> class FftwBuffer
{
public:
    FftwBuffer() = default;
    FftwBuffer(FftwBuffer &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_count(std::exchange(other.m_count, 0))
    {
    }
    FftwBuffer &operator=(FftwBuffer &&other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_count, other.m_count);
        return *this;
    }
    ~FftwBuffer() { release(); }

    // What it may hold resident.
    std::size_t bytes() const { return heldBytes(m_count * sizeof(T)); }

    T *get(std::size_t count)
    {
        if (count > m_count) {
            // Emptied first: a failed allocation must not leave a size with no memory behind it.
            release();
            const std::size_t bytes = count * sizeof(T);
            void *p = bytes >= kMappedBytes ? mapBytes(bytes)
                : kDoublePrecision<T>       ? fftw_malloc(bytes)
                                            : fftwf_malloc(bytes);
            if (!p)
                throw std::bad_alloc();
            m_data = static_cast<T *>(p);
            m_count = count;
        }
        return m_data;
    }
    const T *data() const { return m_data; }

    void release()
    {
        if (m_count * sizeof(T) >= kMappedBytes)
            unmapBytes(m_data, m_count * sizeof(T));
        else if (kDoublePrecision<T>)
            fftw_free(m_data);
        else
            fftwf_free(m_data);
        m_data = nullptr;
        m_count = 0;
    }

private:
    T *m_data = nullptr;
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

// A tile's transforms: small tiles at once, large ones in pieces that the shared threads make
// together (a large picture gets one tile, or a few, whatever the cores): the rows' real
// transforms in blocks of rows, then the columns' complex ones in blocks of columns. The blocks
// are the same on any number of cores, and so is every transform's result.
template <typename Plan> struct TilePlans
{
    Plan forward = nullptr; // real tile -> spectrum, of a small tile
    Plan inverse = nullptr; // spectrum -> real tile
    // Of a large tile: rows and columns per block, and per direction the plans of a whole block
    // and of the last one where it is shorter.
    int rowBlock = 0, columnBlock = 0;
    Plan rowsForward[2] {}, rowsInverse[2] {}, columnsForward[2] {}, columnsInverse[2] {};
};
// Whether a tile is that large.
bool transformedInPieces(cv::Size tile);

using Plans = TilePlans<fftwf_plan>;
using ExactPlans = TilePlans<fftw_plan>;

const Plans &plansFor(cv::Size tile);

// The same in double precision, for the second look at the places the first leaves open.
const ExactPlans &exactPlansFor(cv::Size tile);

// The real tile (in place, in FFTW's layout), whose rows from `rows` on are zero, into its
// spectrum. A stop request may end it between pieces (SearchStopped).
void forwardTransform(cv::Size tile, float *data, int rows);
void forwardTransform(cv::Size tile, double *data, int rows);

// The spectrum back into the real tile, in place, unnormalised; only its first `rows` rows are
// made right.
void inverseTransform(cv::Size tile, fftwf_complex *data, int rows);
void inverseTransform(cv::Size tile, fftw_complex *data, int rows);

// Calls work(first, end) on blocks of rows that together cover [0, rows): those of a large tile
// in parallel (as its transforms' blocks), of a small one as one block on the calling thread.
// For the loops that fill a large tile or multiply its spectra, which would otherwise keep the
// other cores waiting, and whose fresh memory the system clears as they first touch it.
void forRowBlocks(cv::Size tile, int rows, const std::function<void(int first, int end)> &work);

// The same over the tile's spectrum: work(begin, end) on ranges of its elements.
void forSpectrumBlocks(cv::Size tile, const std::function<void(std::size_t begin, std::size_t end)> &work);

} // namespace correlation
