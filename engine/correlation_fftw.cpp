#include "engine/correlation_fftw.h"

#include "engine/parallel_bands.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <map>
#include <mutex>
#include <utility>

namespace correlation {

namespace {

constexpr std::size_t kHugePage = 2u << 20;

std::size_t roundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

// Where the block spans a huge page, the kernel may back it with huge pages: a fresh block then
// costs a fault every 2 MB instead of every 4 KB (a hundred times less in a virtual machine). The
// block's end is rounded up to a whole huge page only where that adds at most an eighth, as it
// does to large tiles; a kept block of some MB would otherwise hold up to twice its size.
struct Layout
{
    std::size_t length; // mapped
    std::size_t huge; // its first bytes, advised for huge pages
};

Layout layoutOf(std::size_t bytes)
{
    const std::size_t pages = roundUp(bytes, std::size_t(sysconf(_SC_PAGESIZE)));
    if (bytes < kHugePage)
        return { pages, 0 };
    const std::size_t whole = roundUp(bytes, kHugePage);
    if (8 * (whole - bytes) <= whole)
        return { whole, whole };
    return { pages, bytes / kHugePage * kHugePage };
}

} // namespace

void *mapBytes(std::size_t bytes)
{
    const Layout layout = layoutOf(bytes);
    // Mapped a huge page longer, then cut to a huge page's boundary.
    const std::size_t mapped = layout.huge ? layout.length + kHugePage : layout.length;
    void *p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    if (!layout.huge)
        return p;
    char *start = static_cast<char *>(p);
    char *aligned = reinterpret_cast<char *>(roundUp(reinterpret_cast<std::uintptr_t>(start), kHugePage));
    if (aligned > start)
        munmap(start, std::size_t(aligned - start));
    if (start + mapped > aligned + layout.length)
        munmap(aligned + layout.length, std::size_t(start + mapped - (aligned + layout.length)));
    // Refused where the kernel has no huge pages: the block then works as well with small ones.
    madvise(aligned, layout.huge, MADV_HUGEPAGE);
    return aligned;
}

void unmapBytes(void *p, std::size_t bytes)
{
    munmap(p, layoutOf(bytes).length);
}

std::size_t heldBytes(std::size_t bytes)
{
    return bytes >= kMappedBytes ? layoutOf(bytes).length : bytes;
}

namespace {

// FFTW's functions of either precision.
template <typename Real> struct Fftw;

template <> struct Fftw<float>
{
    using Complex = fftwf_complex;
    using Plan = fftwf_plan;
    static constexpr auto plan2d = fftwf_plan_dft_r2c_2d;
    static constexpr auto planInverse2d = fftwf_plan_dft_c2r_2d;
    static constexpr auto planRows = fftwf_plan_many_dft_r2c;
    static constexpr auto planInverseRows = fftwf_plan_many_dft_c2r;
    static constexpr auto planColumns = fftwf_plan_many_dft;
    static constexpr auto execute = fftwf_execute_dft_r2c;
    static constexpr auto executeInverse = fftwf_execute_dft_c2r;
    static constexpr auto executeColumns = fftwf_execute_dft;
};

template <> struct Fftw<double>
{
    using Complex = fftw_complex;
    using Plan = fftw_plan;
    static constexpr auto plan2d = fftw_plan_dft_r2c_2d;
    static constexpr auto planInverse2d = fftw_plan_dft_c2r_2d;
    static constexpr auto planRows = fftw_plan_many_dft_r2c;
    static constexpr auto planInverseRows = fftw_plan_many_dft_c2r;
    static constexpr auto planColumns = fftw_plan_many_dft;
    static constexpr auto execute = fftw_execute_dft_r2c;
    static constexpr auto executeInverse = fftw_execute_dft_c2r;
    static constexpr auto executeColumns = fftw_execute_dft;
};

// Tiles from this many points on are transformed in kPieces blocks of rows, then of columns:
// on one core as fast as at once, and rows of zeros (below the picture) or not wanted (below
// the places) are left out.
constexpr int kPiecePoints = 1 << 19;
constexpr int kPieces = 16;
// Blocks start at multiples of this many rows or columns, so that every block has the memory
// alignment that its plan was made for.
constexpr int kBlockStep = 8;

int blockLength(int count)
{
    const int perPiece = (count + kPieces - 1) / kPieces;
    return (perPiece + kBlockStep - 1) / kBlockStep * kBlockStep;
}

// FFTW_ESTIMATE plans without touching the buffer, which only gives the plans its alignment.
constexpr unsigned kPlanFlags = FFTW_ESTIMATE;

template <typename Real> TilePlans<typename Fftw<Real>::Plan> makePlans(cv::Size tile)
{
    using F = Fftw<Real>;
    using Complex = typename F::Complex;
    FftwBuffer<Complex> buffer;
    Complex *c = buffer.get(spectrumCount(tile));
    Real *r = reinterpret_cast<Real *>(c);
    TilePlans<typename F::Plan> p;
    if (!transformedInPieces(tile)) {
        p.forward = F::plan2d(tile.height, tile.width, r, c, kPlanFlags);
        p.inverse = F::planInverse2d(tile.height, tile.width, c, r, kPlanFlags);
        return p;
    }
    const int width = tile.width, height = tile.height;
    const int pitch = int(rowPitch(tile)), columns = width / 2 + 1;
    p.rowBlock = blockLength(height);
    p.columnBlock = blockLength(columns);
    for (int last = 0; last < 2; ++last) {
        const int rows = last ? height % p.rowBlock : p.rowBlock;
        if (rows > 0) {
            p.rowsForward[last]
                = F::planRows(1, &width, rows, r, nullptr, 1, pitch, c, nullptr, 1, columns, kPlanFlags);
            p.rowsInverse[last] = F::planInverseRows(
                1, &width, rows, c, nullptr, 1, columns, r, nullptr, 1, pitch, kPlanFlags);
        }
        const int across = last ? columns % p.columnBlock : p.columnBlock;
        if (across > 0) {
            p.columnsForward[last] = F::planColumns(
                1, &height, across, c, nullptr, columns, 1, c, nullptr, columns, 1, FFTW_FORWARD, kPlanFlags);
            p.columnsInverse[last] = F::planColumns(1, &height, across, c, nullptr, columns, 1, c, nullptr,
                columns, 1, FFTW_BACKWARD, kPlanFlags);
        }
    }
    return p;
}

// One pair per tile size (and precision) for the program's life. FFTW_ESTIMATE plans in 2 to
// 12 ms, where measuring would take the first search seconds, and runs as fast on the tile
// lengths used (powers of two, and three and five times them).
std::mutex plannerMutex; // FFTW's planners are not thread-safe; their plans' execution is

// Planning takes well under 1 MB; it starts only while the address space has this much room,
// so that a search short of memory fails in its own allocations rather than in the planner's.
constexpr std::size_t kPlanningRoom = 16u << 20;

void checkRoomForPlanning()
{
    void *p = mmap(nullptr, kPlanningRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    munmap(p, kPlanningRoom);
}

template <typename P> const P &plansOfSize(cv::Size tile, P (*make)(cv::Size))
{
    // Never destroyed: a search may still run while the program ends, and the plans stay
    // reachable rather than looking lost to a leak checker.
    static auto *plans = new std::map<std::pair<int, int>, P>;
    std::lock_guard<std::mutex> lock(plannerMutex);
    const std::pair<int, int> key(tile.width, tile.height);
    auto it = plans->find(key);
    if (it == plans->end()) {
        checkRoomForPlanning();
        it = plans->emplace(key, make(tile)).first;
    }
    return it->second;
}

// The blocks of `length` rows or columns that cover the first `wanted`, in parallel: each with
// the plan of a whole block or of the last, shorter one.
template <typename Plan, typename Run>
void inBlocks(int length, int block, int wanted, const Plan (&plans)[2], const Run &run)
{
    runInParallel((std::min(wanted, length) + block - 1) / block, [&](int i) {
        const int first = i * block;
        run(plans[first + block > length ? 1 : 0], first);
    });
}

template <typename Real>
void forwardOf(const TilePlans<typename Fftw<Real>::Plan> &p, cv::Size tile, Real *data, int rows)
{
    using F = Fftw<Real>;
    auto *spectrum = reinterpret_cast<typename F::Complex *>(data);
    if (p.forward) {
        F::execute(p.forward, data, spectrum);
        return;
    }
    const std::size_t pitch = rowPitch(tile), columns = pitch / 2;
    // A row of zeros is its own spectrum.
    inBlocks(tile.height, p.rowBlock, rows, p.rowsForward, [&](auto plan, int first) {
        F::execute(plan, data + std::size_t(first) * pitch, spectrum + std::size_t(first) * columns);
    });
    inBlocks(int(columns), p.columnBlock, int(columns), p.columnsForward,
        [&](auto plan, int first) { F::executeColumns(plan, spectrum + first, spectrum + first); });
}

template <typename Real>
void inverseOf(const TilePlans<typename Fftw<Real>::Plan> &p, cv::Size tile,
    typename Fftw<Real>::Complex *spectrum, int rows)
{
    using F = Fftw<Real>;
    Real *data = reinterpret_cast<Real *>(spectrum);
    if (p.inverse) {
        F::executeInverse(p.inverse, spectrum, data);
        return;
    }
    const std::size_t pitch = rowPitch(tile), columns = pitch / 2;
    inBlocks(int(columns), p.columnBlock, int(columns), p.columnsInverse,
        [&](auto plan, int first) { F::executeColumns(plan, spectrum + first, spectrum + first); });
    inBlocks(tile.height, p.rowBlock, rows, p.rowsInverse, [&](auto plan, int first) {
        F::executeInverse(plan, spectrum + std::size_t(first) * columns, data + std::size_t(first) * pitch);
    });
}

} // namespace

const Plans &plansFor(cv::Size tile)
{
    return plansOfSize(tile, makePlans<float>);
}

const ExactPlans &exactPlansFor(cv::Size tile)
{
    return plansOfSize(tile, makePlans<double>);
}

bool transformedInPieces(cv::Size tile)
{
    return tile.area() >= kPiecePoints;
}

void forRowBlocks(cv::Size tile, int rows, const std::function<void(int first, int end)> &work)
{
    if (!transformedInPieces(tile)) {
        work(0, rows);
        return;
    }
    const int block = blockLength(tile.height);
    runInParallel(
        (rows + block - 1) / block, [&](int i) { work(i * block, std::min(rows, (i + 1) * block)); });
}

void forSpectrumBlocks(cv::Size tile, const std::function<void(std::size_t begin, std::size_t end)> &work)
{
    const std::size_t columns = rowPitch(tile) / 2;
    forRowBlocks(tile, tile.height, [&](int first, int end) { work(first * columns, end * columns); });
}

void forwardTransform(cv::Size tile, float *data, int rows)
{
    forwardOf<float>(plansFor(tile), tile, data, rows);
}

void forwardTransform(cv::Size tile, double *data, int rows)
{
    forwardOf<double>(exactPlansFor(tile), tile, data, rows);
}

void inverseTransform(cv::Size tile, fftwf_complex *data, int rows)
{
    inverseOf<float>(plansFor(tile), tile, data, rows);
}

void inverseTransform(cv::Size tile, fftw_complex *data, int rows)
{
    inverseOf<double>(exactPlansFor(tile), tile, data, rows);
}

} // namespace correlation

// FFTW ends the program when one of its own allocations fails: while it plans, and while some
// transforms run (codelets that buffer more than 64 KB, at lengths of 640 and 4096 for example,
// which even FFTW_NO_BUFFERING keeps, while costing large tiles half as much time again). FFTW
// calls this allocator of its own through the dynamic linker, so these definitions replace it:
// a failed allocation throws std::bad_alloc, which ends the search as a failure of its own
// allocations does. What the transform had allocated before is lost, some hundred KB at most.
extern "C" void *fftwf_malloc_plain(std::size_t n)
{
    void *p = fftwf_malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

extern "C" void *fftw_malloc_plain(std::size_t n)
{
    void *p = fftw_malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
