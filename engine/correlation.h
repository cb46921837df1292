#pragma once

#include <opencv2/core.hpp>

// The normalised correlation coefficient of templ at every place of image (both 8-bit with the
// same number of channels, of which the first `channels` take part), the figure
// cv::matchTemplate computes with TM_CCOEFF_NORMED, with the same treatment of flat image
// windows. Computed in tiles on every core, and faster than
// OpenCV's own: the template's spectra are made once, not once per tile, and the channels'
// products are summed before a single inverse transform.
//
// hiddenTemplateVariance is the sum of squared deviations of template channels left out because
// the image is constant in them (its alpha): such a channel adds nothing to the correlation
// but still counts in the template's norm.
cv::Mat normalisedCorrelation(const cv::Mat &image, const cv::Mat &templ, int channels,
                              double hiddenTemplateVariance = 0);
