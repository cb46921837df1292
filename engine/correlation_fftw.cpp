#include "engine/correlation_fftw.h"

#include <sys/mman.h>
#include <unistd.h>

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

// FFTW_ESTIMATE plans without touching the buffer, which only gives the plans its alignment.
template <typename P, typename Complex, typename Real, typename Plan>
P makePlansWith(cv::Size tile, Plan (*forward)(int, int, Real *, Complex *, unsigned),
    Plan (*inverse)(int, int, Complex *, Real *, unsigned))
{
    FftwBuffer<Complex> buffer;
    Complex *c = buffer.get(spectrumCount(tile));
    Real *r = reinterpret_cast<Real *>(c);
    return { forward(tile.height, tile.width, r, c, FFTW_ESTIMATE),
        inverse(tile.height, tile.width, c, r, FFTW_ESTIMATE) };
}

Plans makePlans(cv::Size tile)
{
    return makePlansWith<Plans>(tile, fftwf_plan_dft_r2c_2d, fftwf_plan_dft_c2r_2d);
}

ExactPlans makeExactPlans(cv::Size tile)
{
    return makePlansWith<ExactPlans>(tile, fftw_plan_dft_r2c_2d, fftw_plan_dft_c2r_2d);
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

} // namespace

const Plans &plansFor(cv::Size tile)
{
    return plansOfSize(tile, makePlans);
}

const ExactPlans &exactPlansFor(cv::Size tile)
{
    return plansOfSize(tile, makeExactPlans);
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
