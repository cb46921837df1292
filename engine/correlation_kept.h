#pragma once

// What searches keep for later ones, bounded in bytes: the pictures' spectra and the workers'
// scratch memory.

#include "engine/correlation.h"
#include "engine/correlation_fftw.h"
#include "engine/correlation_picture.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace correlation {

// What the objects that `held` points to take.
template <typename Pointers> std::size_t bytesHeld(const Pointers &held)
{
    std::size_t sum = 0;
    for (const auto &p : held)
        sum += p->bytes();
    return sum;
}

// A macro that waits for a picture searches for it again and again: the spectra of the latest
// pictures are kept while they fit in kKeptSpectraBytes together. A picture whose spectra alone
// do not fit is never kept: a screen-sized one would otherwise hold a hundred MB or more.
class SpectraCache
{
public:
    std::shared_ptr<const TemplateSpectra> get(
        const cv::Mat &templ, int channels, double hidden, cv::Size tile)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if ((*it)->sameAs(templ, channels, hidden, tile)) {
                    std::shared_ptr<const TemplateSpectra> hit = *it;
                    m_entries.erase(it);
                    m_entries.push_front(hit);
                    return hit;
                }
            }
        }
        auto made = std::make_shared<const TemplateSpectra>(templ, channels, hidden, tile);
        if (TemplateSpectra::leastBytes(templ, channels, tile) <= kKeptSpectraBytes) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_entries.push_front(made);
        }
        return made;
    }

    // Once a search has made what it needed: keeps the latest pictures that fit together and
    // drops the others; returns the bytes dropped.
    std::size_t settle()
    {
        std::vector<std::shared_ptr<const TemplateSpectra>> dropped;
        std::size_t droppedBytes = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::size_t kept = 0;
            for (auto it = m_entries.begin(); it != m_entries.end();) {
                const std::size_t bytes = (*it)->bytes();
                if (kept + bytes > kKeptSpectraBytes) {
                    droppedBytes += bytes;
                    dropped.push_back(std::move(*it));
                    it = m_entries.erase(it);
                } else {
                    kept += bytes;
                    ++it;
                }
            }
        }
        return droppedBytes;
    }

    std::size_t bytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return bytesHeld(m_entries);
    }

    bool keeps(const cv::Mat &templ)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::any_of(
            m_entries.begin(), m_entries.end(), [&](const auto &e) { return e->samePicture(templ); });
    }

private:
    std::mutex m_mutex;
    std::deque<std::shared_ptr<const TemplateSpectra>> m_entries;
};

// Scratch memory of one tile job. Fresh buffers for every search cost more in page faults than
// the transforms themselves, so they are kept for the next search; those that only tiles with
// places left need are made when one first does.
struct TileScratch
{
    // Tiles for the first components' correlation, for the others' and for the spectrum of
    // each further component.
    FftwBuffer<fftwf_complex> first, rest, work;
    std::vector<int> row;
    std::vector<std::vector<int>> rows; // one image row in each component, and its squares
    // Per column of the tile: sums over the window's rows of each component, of the squares
    // over the channels and of the exact component's squares.
    std::vector<std::vector<double>> columnSums;
    std::vector<double> columnSquares, columnExactSquares;
    std::vector<double> meanSquares, windowSquares, windowSums, windowExactSquares; // of one row of places
    std::vector<std::vector<double>> componentWindowSums; // of one row of places, per component
    std::vector<char> rowHasCandidates;
    MappedVector<float> norms; // per place of the rows with candidates: its norm, or -1 when left out
    // The second look's: the sum over the channels' products and one channel, in double
    // precision; per channel and for the squares, sums along the columns and along a row.
    FftwBuffer<fftw_complex> exactSum, exactChannel;
    std::vector<std::vector<long long>> columns, prefix;

    // The largest first-look tile it has served, freed or not.
    std::size_t largestTile() const
    {
        return std::max({ first.bytes(), rest.bytes(), work.bytes(), m_releasedTile });
    }

    // Frees what only the first look uses of its tile size (returns the bytes freed).
    std::size_t releaseFirstLook()
    {
        m_releasedTile = largestTile();
        const std::size_t freed = first.bytes() + rest.bytes() + work.bytes() + capacityBytes(norms);
        first.release();
        rest.release();
        work.release();
        MappedVector<float>().swap(norms);
        return freed;
    }

    // What only the second look uses, and freeing it (returns the bytes freed).
    std::size_t secondLookBytes() const
    {
        std::size_t sum = exactSum.bytes() + exactChannel.bytes();
        for (const auto *planes : { &columns, &prefix })
            for (const std::vector<long long> &p : *planes)
                sum += capacityBytes(p);
        return sum;
    }

    std::size_t releaseSecondLook()
    {
        const std::size_t freed = secondLookBytes();
        exactSum.release();
        exactChannel.release();
        std::vector<std::vector<long long>>().swap(columns);
        std::vector<std::vector<long long>>().swap(prefix);
        return freed;
    }

    std::size_t bytes() const
    {
        std::size_t sum = first.bytes() + rest.bytes() + work.bytes() + secondLookBytes() + capacityBytes(row)
            + capacityBytes(columnSquares) + capacityBytes(columnExactSquares) + capacityBytes(meanSquares)
            + capacityBytes(windowSquares) + capacityBytes(windowSums) + capacityBytes(windowExactSquares)
            + capacityBytes(rowHasCandidates) + capacityBytes(norms);
        for (const std::vector<int> &r : rows)
            sum += capacityBytes(r);
        for (const std::vector<double> &c : columnSums)
            sum += capacityBytes(c);
        for (const std::vector<double> &c : componentWindowSums)
            sum += capacityBytes(c);
        return sum;
    }

private:
    template <typename V> static std::size_t capacityBytes(const V &v)
    {
        return v.capacity() * sizeof(typename V::value_type);
    }
    template <typename T> static std::size_t capacityBytes(const MappedVector<T> &v)
    {
        return heldBytes(v.capacity() * sizeof(T));
    }

    std::size_t m_releasedTile = 0;
};

// Scratch kept between searches while it fits in kKeptScratchBytes, that of tiles up to
// 768 x 768 (pictures up to about 300 x 300) only: a larger tile's takes tens of MB, whose page
// faults cost little beside its transforms. Two searches at once (a macro and a dialog's test)
// each take their own.
constexpr std::size_t kLargestKeptTile = 768 * (768 / 2 + 1) * sizeof(fftwf_complex);

// After the first look: its tiles that will not be kept, and the spectra of a picture that is not
// kept, are freed at once rather than held beside the second look's.
void releaseLargeFirstLook(
    std::vector<std::unique_ptr<TileScratch>> &scratch, const std::shared_ptr<const TemplateSpectra> &spectra);

class ScratchPool
{
public:
    std::vector<std::unique_ptr<TileScratch>> take(int count)
    {
        std::vector<std::unique_ptr<TileScratch>> out;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = 0; i < count; ++i) {
            if (m_free.empty()) {
                out.push_back(std::make_unique<TileScratch>());
            } else {
                out.push_back(std::move(m_free.back()));
                m_free.pop_back();
            }
        }
        return out;
    }

    // Returns the bytes dropped.
    std::size_t giveBack(std::vector<std::unique_ptr<TileScratch>> scratch)
    {
        std::vector<std::unique_ptr<TileScratch>> dropped;
        std::size_t droppedBytes = 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::unique_ptr<TileScratch> &s : scratch)
            m_free.push_back(std::move(s));
        // The largest last, so that take() hands out first what has grown most.
        std::sort(m_free.begin(), m_free.end(),
            [](const auto &a, const auto &b) { return a->bytes() < b->bytes(); });
        // What every search needs first; what only the second look at a smooth screen needs
        // with what is left.
        std::size_t kept = 0;
        for (std::unique_ptr<TileScratch> &s : m_free) {
            const std::size_t bytes = s->bytes() - s->secondLookBytes();
            if (s->largestTile() > kLargestKeptTile || kept + bytes > kKeptScratchBytes) {
                droppedBytes += s->bytes();
                dropped.push_back(std::move(s));
            } else {
                kept += bytes;
            }
        }
        for (std::unique_ptr<TileScratch> &s : m_free) {
            if (!s)
                continue;
            if (kept + s->secondLookBytes() > kKeptScratchBytes)
                droppedBytes += s->releaseSecondLook();
            kept += s->secondLookBytes();
        }
        m_free.erase(std::remove(m_free.begin(), m_free.end(), nullptr), m_free.end());
        return droppedBytes;
    }

    std::size_t bytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return bytesHeld(m_free);
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<TileScratch>> m_free;
};

SpectraCache &spectraCache();
ScratchPool &scratchPool();

// After a search: what it made beyond the bounds is freed.
void keepWithinBounds(
    std::shared_ptr<const TemplateSpectra> spectra, std::vector<std::unique_ptr<TileScratch>> scratch);

} // namespace correlation
