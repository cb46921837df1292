#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <limits>

struct BestCorrelation
{
    // Whether some place scores at least minScore (always true without a minScore).
    bool reached = false;
    // The highest score; when no place reaches minScore, only some figure below it.
    double score = 0;
    // The first place in row order whose score is within 1e-5 of the highest.
    cv::Point pos;
};

// The best place of templ in image by the normalised correlation coefficient (both 8-bit with
// the same number of channels, of which the first `channels`, 3 or 4, take part): the figure
// cv::matchTemplate computes with TM_CCOEFF_NORMED, with the same treatment of flat image
// windows, computed with FFTW in tiles on every core. The places that the transforms' rounding
// leaves within reach of the highest are scored again exactly, so the answer is the same
// whatever the tiling and the number of cores; where they are many (smooth or repeating
// screens), at once, from a double-precision transform whose rounded sums are exact.
//
// hiddenTemplateVariance is the sum of squared deviations of template channels left out because
// the image is constant in them (its alpha): such a channel adds nothing to the correlation
// but still counts in the template's norm, and its squares in the rule for flat windows.
//
// Places whose score cannot reach minScore are left out by an upper bound of their score (never
// by a guess), so a search that says what it needs skips most of the work.
BestCorrelation bestCorrelation(const cv::Mat &image, const cv::Mat &templ, int channels,
    double hiddenTemplateVariance = 0, double minScore = -std::numeric_limits<double>::infinity());

// What bestCorrelation keeps for later searches is bounded in bytes, whatever the pictures'
// size: the spectra of the latest pictures while they fit in kKeptSpectraBytes (a picture whose
// spectra alone do not fit is made, used and freed), and the workers' scratch memory of small
// tiles while it fits in kKeptScratchBytes (that of the exact second look last).
constexpr std::size_t kKeptSpectraBytes = 24u << 20;
constexpr std::size_t kKeptScratchBytes = 48u << 20;

struct KeptCorrelationMemory
{
    std::size_t spectra = 0; // bytes
    std::size_t scratch = 0;
};
// What is kept now (for tests), and whether the spectra of this picture are among it.
KeptCorrelationMemory keptCorrelationMemory();
bool correlationKeepsSpectra(const cv::Mat &templ);
// For tests: called each time a search has made a component spectrum of its picture, on the
// thread that made it, so that a test can stop the search at that moment (none when empty).
void setSpectrumMadeHookForTests(std::function<void()> hook);

// Hands the free memory of the heaps back to the system when searches freed a lot since the
// last call: glibc keeps freed blocks below its threshold for mapping (which it raises up to
// 32 MB as mapped blocks are freed) in its heaps, resident, for the program's life. Call it once
// the search's own pictures are freed too.
void releaseFreedSearchMemory();

// Makes ahead, on the calling thread, what bestCorrelation would make on its first calls for
// pictures of common sizes in an image of this size: the transforms' plans, and the workers'
// tile memory.
void prepareCorrelation(cv::Size image);
