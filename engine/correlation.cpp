#include "engine/correlation.h"

#include "engine/correlation_candidates.h"
#include "engine/correlation_exact.h"
#include "engine/correlation_first_look.h"
#include "engine/correlation_kept.h"
#include "engine/correlation_second_look.h"
#include "engine/correlation_picture.h"
#include "engine/correlation_tiling.h"
#include "engine/parallel_bands.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

using namespace correlation;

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

    // However the search ends from here on (a stop request ends it by an exception from a piece
    // of work), its scratch goes back to the pool and what it made beyond the bounds is freed.
    std::vector<std::unique_ptr<TileScratch>> scratch;
    struct Settle
    {
        std::shared_ptr<const TemplateSpectra> &spectra;
        std::vector<std::unique_ptr<TileScratch>> &scratch;
        ~Settle() { keepWithinBounds(std::move(spectra), std::move(scratch)); }
    } settle { spectra, scratch };
    if (job.prune <= 0)
        spectra->makeEveryComponent();
    const int tiles = tiling.across * tiling.down;
    std::vector<TileBest> bests(static_cast<std::size_t>(tiles));
    scratch = scratchPool().take(parallelSlots(tiles));
    runInParallelSlots(tiles, [&](int tile, int slot) {
        const cv::Rect at = tilePlaces(tiling, places, tile);
        bests[size_t(tile)] = correlateTile(job, at.tl(), at.size(), *scratch[size_t(slot)]);
    });
    releaseLargeFirstLook(scratch, spectra);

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
    std::pair<double, cv::Point> highest(-DBL_MAX, cv::Point());
    if (open == 0 && !overflowed) {
        // No place reaches minScore.
    } else if (overflowed
        || double(open) * exactDirectCost(templ.size(), channels)
            >= exactTransformCost(tiling.tile, channels)) {
        // Many places, where the screen is smooth or repeats: all of them, in parallel.
        highest = rescoreAll(image, places, tiling, bests, surely, exact, *spectra, hiddenSquares, scratch);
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
