#include "engine/correlation_candidates.h"

#include <cmath>
#include <limits>

namespace correlation {

std::pair<double, cv::Point> firstOfHighest(
    const std::vector<Candidate> &candidates, const std::function<double(cv::Point)> &exactScore)
{
    std::vector<double> scores(candidates.size(), std::numeric_limits<double>::quiet_NaN());
    auto scoreOf = [&](std::size_t i) {
        if (std::isnan(scores[i]))
            scores[i] = candidates[i].exact ? candidates[i].most : exactScore(candidates[i].pos);
        return scores[i];
    };
    std::vector<std::size_t> byMost(candidates.size());
    for (std::size_t i = 0; i < byMost.size(); ++i)
        byMost[i] = i;
    std::stable_sort(byMost.begin(), byMost.end(),
        [&](std::size_t a, std::size_t b) { return candidates[a].most > candidates[b].most; });
    // The highest first, to within `slack` (many equal places then need no rescoring), then the
    // first place in row order that surely is within kTie of it; when one may or may not be,
    // the highest exactly.
    double high = -DBL_MAX;
    for (double slack : { 1e-12, 0.0 }) {
        std::size_t next = 0;
        for (; next < byMost.size() && candidates[byMost[next]].most > high + slack; ++next)
            high = std::max(high, scoreOf(byMost[next]));
        const double top = next < byMost.size() ? std::max(high, candidates[byMost[next]].most) : high;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (candidates[i].most < high - kTie)
                continue;
            const double score = scoreOf(i);
            if (score >= top - kTie)
                return { high, candidates[i].pos };
            if (score >= high - kTie)
                break;
        }
    }
    return { high, candidates[byMost[0]].pos }; // not reached: without slack, top == high
}

} // namespace correlation
