#include "engine/correlation_fftw.h"

#include <map>
#include <mutex>
#include <utility>

namespace correlation {

namespace {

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
