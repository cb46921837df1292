#pragma once

// Exact scores from integer sums, with OpenCV's rule for flat windows.

#include <opencv2/core.hpp>

#include <cfloat>
#include <cmath>

namespace correlation {

__extension__ typedef __int128 Int128;

// Up to this many pixels a window's sums of products, times its area, fit in 64 bits: at most
// 4 * 255^2 * area^2 < 2^63.
constexpr long long kLongArea = 1 << 22;

// OpenCV's rule for flat windows, whose score is 0: squared deviation at most
// min(0.5, 10 FLT_EPSILON * squares), `squares` over all the image's channels. Decided exactly
// from integers: scaledDeviation = scale * deviation, scale a multiple of the window's area.
inline bool flatWindow(Int128 scaledDeviation, Int128 scale, Int128 squares)
{
    static_assert(FLT_EPSILON == 1.0f / (1 << 23), "FLT_EPSILON is 2^-23");
    return 2 * scaledDeviation <= scale && scaledDeviation * (Int128(1) << 23) <= 10 * scale * squares;
}

// A window's integer sums over the channels that take part: per channel of its values, and of
// all their products with the template's and of all their squares.
struct ExactSums
{
    long long values[4] = {};
    long long products = 0;
    long long squares = 0;
};

ExactSums exactSums(const cv::Mat &image, cv::Point at, const cv::Mat &templ, int channels);

// n times the sum of squared deviations of a window of n pixels, exactly.
Int128 scaledDeviation(const ExactSums &s, int channels, long long n);

// The template's part of every exact score.
struct ExactTemplate
{
    ExactTemplate(const cv::Mat &templ, int channels, double hidden)
        : templ(templ)
        , channels(channels)
        , sums(exactSums(templ, cv::Point(0, 0), templ, channels))
        , norm(std::sqrt(double(scaledDeviation(sums, channels, static_cast<long long>(templ.total())))
              + hidden * double(templ.total())))
    {
    }

    const cv::Mat &templ;
    int channels;
    ExactSums sums;
    double norm; // n times the template's norm, hidden channels included
};

// The score of a window from its integer sums, with OpenCV's treatment of flat windows and of
// rounding beyond +-1: only its last divisions round. A window that scores below `least` (a
// positive figure, far beyond the rounding of a few multiplications) gets -DBL_MAX instead,
// without them.
inline double exactScore(
    const ExactSums &s, const ExactTemplate &t, long long hiddenSquares, double least = 0)
{
    const long long n = static_cast<long long>(t.templ.total());
    double deviation = 0, numerator = 0;
    if (n <= kLongArea) {
        long long scaled = n * s.squares, num = n * s.products;
        for (int c = 0; c < t.channels; ++c) {
            scaled -= s.values[c] * s.values[c];
            num -= s.values[c] * t.sums.values[c];
        }
        if (flatWindow(scaled, n, s.squares + Int128(n) * hiddenSquares))
            return 0;
        deviation = double(scaled);
        numerator = double(num);
    } else {
        const Int128 scaled = scaledDeviation(s, t.channels, n);
        if (flatWindow(scaled, n, s.squares + Int128(n) * hiddenSquares))
            return 0;
        Int128 num = Int128(n) * s.products;
        for (int c = 0; c < t.channels; ++c)
            num -= Int128(s.values[c]) * t.sums.values[c];
        deviation = double(scaled);
        numerator = double(num);
    }
    if (least > 0 && (numerator <= 0 || numerator * numerator < least * least * deviation * t.norm * t.norm))
        return -DBL_MAX;
    const double norm = std::sqrt(deviation) * t.norm;
    if (std::fabs(numerator) < norm)
        return numerator / norm;
    if (std::fabs(numerator) < norm * 1.125)
        return numerator > 0 ? 1 : -1;
    return 0;
}

} // namespace correlation
