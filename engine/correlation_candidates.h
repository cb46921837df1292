#pragma once

// The places whose score may come first, and how the first in row order among the highest is
// chosen from them.

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace correlation {

// Scores this close to the highest are equal, and the first such place in row order wins.
constexpr double kTie = 1e-5;

// A place whose score may be within kTie of the highest: the most its score can be, and
// whether that is its score exactly (a flat window's 0).
struct Candidate
{
    double most;
    cv::Point pos;
    bool exact;
};

inline bool inRowOrder(const Candidate &a, const Candidate &b)
{
    return a.pos.y < b.pos.y || (a.pos.y == b.pos.y && a.pos.x < b.pos.x);
}

// A tile keeps at most this many places; beyond, on smooth or repeating screens, the second
// look scores every place of the tile, which is cheaper than a list of them.
constexpr std::size_t kMostCandidates = 4096;

// What a tile knows of the highest score, from the transforms, which round: the least it
// surely is, and the tile's places (in row order) whose score may lie within kTie of it. The
// tiles share the least, so that those of near-flat windows, whose scores the rounding leaves
// wide open, keep few places.

struct TileBest
{
    explicit TileBest(std::atomic<double> *shared = nullptr)
        : m_shared(shared)
    {
    }

    double least = -DBL_MAX;
    std::vector<Candidate> candidates;
    bool flatOffered = false;
    // Whether the tile had more places than kMostCandidates, and the most any of them may score.
    bool overflowed = false;
    double most = -DBL_MAX;

    void offer(double low, double high, cv::Point pos, bool exact = false)
    {
        if (low > least) {
            least = low;
            double seen = m_shared->load(std::memory_order_relaxed);
            while (low > seen && !m_shared->compare_exchange_weak(seen, low, std::memory_order_relaxed)) { }
        }
        if (high < std::max(least, m_shared->load(std::memory_order_relaxed)) - kTie)
            return;
        most = std::max(most, high);
        if (overflowed)
            return;
        if (candidates.size() > 2 * m_live + 16)
            dropBelow(std::max(least, m_shared->load(std::memory_order_relaxed)) - kTie);
        if (candidates.size() == kMostCandidates) {
            overflowed = true;
            std::vector<Candidate>().swap(candidates);
            return;
        }
        candidates.push_back({ high, pos, exact });
    }

    // Flat windows all score exactly 0: only the first can win.
    void offerFlat(cv::Point pos)
    {
        if (flatOffered)
            return;
        flatOffered = true;
        offer(0, 0, pos, true);
    }

    void dropBelow(double low)
    {
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                             [low](const Candidate &c) { return c.most < low; }),
            candidates.end());
        m_live = candidates.size();
    }

private:
    std::atomic<double> *m_shared;
    std::size_t m_live = 0;
};

// The places of one tile of the second look that may come first, from their exact scores: in
// row order, each scoring more than those before it, none below the highest so far less kTie
// when it came (the first place within kTie of the highest is always among them).
struct ExactBest
{
    double high = -DBL_MAX;
    std::vector<Candidate> rising;
    std::atomic<double> *shared = nullptr; // the highest of all tiles so far

    // What a place must score to matter: no less than the highest so far less kTie.
    double reach() const { return std::max(high, shared->load(std::memory_order_relaxed)) - kTie; }

    void offer(double score, cv::Point pos)
    {
        if (score > high) {
            high = score;
            double seen = shared->load(std::memory_order_relaxed);
            while (score > seen && !shared->compare_exchange_weak(seen, score, std::memory_order_relaxed)) { }
        }
        if (score < reach() || (!rising.empty() && score <= rising.back().most))
            return;
        if (rising.size() > 2 * m_live + 16) {
            // Their scores rise: those now out of reach lie at the front.
            const double least = reach();
            rising.erase(rising.begin(),
                std::find_if(
                    rising.begin(), rising.end(), [least](const Candidate &c) { return c.most >= least; }));
            m_live = rising.size();
        }
        rising.push_back({ score, pos, true });
    }

private:
    std::size_t m_live = 0;
};

// The highest exact score of the candidates (in row order) and the first of them within kTie of
// it, rescoring only those whose score may matter.
std::pair<double, cv::Point> firstOfHighest(
    const std::vector<Candidate> &candidates, const std::function<double(cv::Point)> &exactScore);

} // namespace correlation
