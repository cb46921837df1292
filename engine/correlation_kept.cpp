#include "engine/correlation_kept.h"

#include <malloc.h>

#include <atomic>
#include <functional>
#include <utility>

namespace correlation {

namespace {

// Searches that freed this much hand their heaps' free memory back to the system (about a ms
// for each 10 MB).
constexpr std::size_t kTrimAfterFreeing = 8u << 20;

// Bytes that searches freed since memory was last handed back to the system.
std::atomic<std::size_t> freedSinceTrim { 0 };

std::function<void()> spectrumMadeHook;

} // namespace

void spectrumMade()
{
    if (spectrumMadeHook)
        spectrumMadeHook();
}

SpectraCache &spectraCache()
{
    static SpectraCache cache;
    return cache;
}

ScratchPool &scratchPool()
{
    static ScratchPool pool;
    return pool;
}

void releaseLargeFirstLook(
    std::vector<std::unique_ptr<TileScratch>> &scratch, const std::shared_ptr<const TemplateSpectra> &spectra)
{
    std::size_t freed = 0;
    for (std::unique_ptr<TileScratch> &s : scratch)
        if (s->largestTile() > kLargestKeptTile)
            freed += s->releaseFirstLook();
    // Only this search holds a picture that the cache does not keep.
    if (spectra.use_count() == 1)
        freed += spectra->releaseFirstLookSpectra();
    freedSinceTrim += freed;
}

void keepWithinBounds(
    std::shared_ptr<const TemplateSpectra> spectra, std::vector<std::unique_ptr<TileScratch>> scratch)
{
    std::size_t freed = scratchPool().giveBack(std::move(scratch)) + spectraCache().settle();
    if (spectra.use_count() == 1)
        freed += spectra->bytes();
    spectra.reset();
    freedSinceTrim += freed;
}

} // namespace correlation

using namespace correlation;

KeptCorrelationMemory keptCorrelationMemory()
{
    return { spectraCache().bytes(), scratchPool().bytes() };
}

bool correlationKeepsSpectra(const cv::Mat &templ)
{
    return spectraCache().keeps(templ);
}

void setSpectrumMadeHookForTests(std::function<void()> hook)
{
    spectrumMadeHook = std::move(hook);
}

void releaseFreedSearchMemory()
{
    if (freedSinceTrim.exchange(0) >= kTrimAfterFreeing)
        malloc_trim(0);
}
