#pragma once

// The first look: every place's score from single-precision transforms, with a bound of its
// rounding, and the places left out by an exact bound of their score.

#include "engine/correlation_candidates.h"
#include "engine/correlation_kept.h"
#include "engine/correlation_picture.h"

#include <opencv2/core.hpp>

#include <atomic>

namespace correlation {

// Places within this of a minScore are never left out: the tie rule (1e-5) and rounding.
constexpr double kPruneMargin = 1e-4;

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

// One tile: places [origin, origin + places) of the map.
TileBest correlateTile(const Job &job, cv::Point origin, cv::Size places, TileScratch &s);

} // namespace correlation
