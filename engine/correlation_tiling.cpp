#include "engine/correlation_tiling.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace correlation {

namespace {

// Tile lengths FFTW transforms fastest without measuring: powers of two, and three and five
// times them, so that a picture just under a power of two finds a tile that steps by more than a
// few places. Tiles beyond 512 (or twice the template) gain little overlap and lose the
// processor's caches.
std::vector<int> tileLengths(int templ, int image)
{
    std::vector<int> out;
    for (int base : { 1, 3, 5 })
        for (int n = base * 16;; n *= 2) {
            const bool fits = n >= templ;
            if (fits)
                out.push_back(n);
            if (n >= image || (fits && n >= 512 && n >= 2 * templ))
                break;
        }
    return out;
}

} // namespace

Tiling chooseTiling(cv::Size places, cv::Size templ, cv::Size image, int threads)
{
    Tiling best;
    double bestCost = 0;
    for (int width : tileLengths(templ.width, image.width))
        for (int height : tileLengths(templ.height, image.height)) {
            Tiling t;
            t.tile = cv::Size(width, height);
            t.step = cv::Size(std::min(width - templ.width + 1, places.width),
                std::min(height - templ.height + 1, places.height));
            t.across = (places.width + t.step.width - 1) / t.step.width;
            t.down = (places.height + t.step.height - 1) / t.step.height;
            const int tiles = t.across * t.down;
            const int rounds = (tiles + threads - 1) / threads;
            const double area = double(width) * height;
            const double perTile = area * (std::log2(area) + 6);
            const double cost = (rounds + double(tiles) / threads) * perTile;
            if (best.across == 0 || cost < bestCost) {
                best = t;
                bestCost = cost;
            }
        }
    return best;
}

cv::Rect tilePlaces(const Tiling &tiling, cv::Size places, int tile)
{
    const cv::Point origin((tile % tiling.across) * tiling.step.width, (tile / tiling.across) * tiling.step.height);
    return cv::Rect(origin,
        cv::Size(std::min(tiling.step.width, places.width - origin.x),
            std::min(tiling.step.height, places.height - origin.y)));
}

} // namespace correlation
