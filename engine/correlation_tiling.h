#pragma once

// How the places are cut into tiles for the transforms.

#include <opencv2/core.hpp>

namespace correlation {

struct Tiling
{
    cv::Size tile;
    cv::Size step; // places per tile
    int across = 0, down = 0;
};

// The tile size that finishes soonest on the given threads: each tile costs about its area
// times its transforms' depth, and a round of tiles ends with its slowest; the work of all tiles
// counts as well, so that many tiles that step by a few places, which other programs' work and
// the memory they take slow down, never look cheap. Both looks use it: a tile chosen by another
// rule may step by a few places where the picture needs a tile hardly larger than itself.
Tiling chooseTiling(cv::Size places, cv::Size templ, cv::Size image, int threads);

// The places of tile `tile` (in row order) of the map of `places` places.
cv::Rect tilePlaces(const Tiling &tiling, cv::Size places, int tile);

} // namespace correlation
