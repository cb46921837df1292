#pragma once

#include <opencv2/core.hpp>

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
// whatever the tiling and the number of cores.
//
// hiddenTemplateVariance is the sum of squared deviations of template channels left out because
// the image is constant in them (its alpha): such a channel adds nothing to the correlation
// but still counts in the template's norm, and its squares in the rule for flat windows.
//
// Places whose score cannot reach minScore are left out by an upper bound of their score (never
// by a guess), so a search that says what it needs skips most of the work.
BestCorrelation bestCorrelation(const cv::Mat &image, const cv::Mat &templ, int channels,
    double hiddenTemplateVariance = 0, double minScore = -std::numeric_limits<double>::infinity());

// Makes ahead, on the calling thread, what bestCorrelation would make on its first calls for
// pictures of common sizes in an image of this size: the transforms' plans, and the workers'
// tile memory.
void prepareCorrelation(cv::Size image);
