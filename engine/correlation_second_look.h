#pragma once

// The second look: the places the first leaves open, scored exactly.

#include "engine/correlation_candidates.h"
#include "engine/correlation_exact.h"
#include "engine/correlation_kept.h"
#include "engine/correlation_picture.h"
#include "engine/correlation_tiling.h"

#include <opencv2/core.hpp>

#include <memory>
#include <utility>
#include <vector>

namespace correlation {

// The second look, at the places the transforms leave open when they are many: each window's
// sum over the channels of its products with the template from a double-precision transform,
// whose rounding (a few ulps times log2 of the tile's area times the two inputs' norms, about
// 1e-3 for the largest tiles and a grey part, whose three colour channels take one transform)
// leaves that integer exact once rounded, and its own sums from
// running integer sums. So every place gets its exact score at the cost of one transform of its
// tile, not of sums over the picture's area.

// What the second look costs at one tile, in multiply-adds: its channels' transforms and the
// inverse, in double precision.
double exactTransformCost(cv::Size tile, int channels);

// What the exact score of one place costs by direct sums, in the same units: three integer sums
// over the picture's area in each channel.
double exactDirectCost(cv::Size templ, int channels);

// The highest exact score of the open places and the first place in row order within kTie of
// it, by the second look on the first look's tiles, each of which lists its open places in row
// order or, when it overflowed, holds them anywhere: those tiles in parallel.
std::pair<double, cv::Point> rescoreAll(const cv::Mat &image, cv::Size places, const Tiling &tiling,
    std::vector<TileBest> &bests, double surely, const ExactTemplate &t, const TemplateSpectra &spectra,
    long long hiddenSquares, std::vector<std::unique_ptr<TileScratch>> &scratch);

} // namespace correlation
