#pragma once

// How the places are cut into tiles for the transforms.

#include <opencv2/core.hpp>

#include <cfloat>

namespace correlation {

struct Tiling
{
    cv::Size tile;
    cv::Size step; // places per tile
    int across = 0, down = 0;
};

// The tile size that finishes soonest on the given threads: each tile costs about its area
// times its transforms' depth, and a round of tiles ends with its slowest. Tiles above maxArea
// are left out, but for the first one tried when the template needs that much.
Tiling chooseTiling(cv::Size places, cv::Size templ, cv::Size image, int threads, double maxArea = DBL_MAX);

// Where a tiling puts place (x, y).
inline int tileOf(const Tiling &tiling, cv::Point at)
{
    return (at.y / tiling.step.height) * tiling.across + at.x / tiling.step.width;
}

} // namespace correlation
