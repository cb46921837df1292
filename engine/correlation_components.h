#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace correlation {

// The colour channels are correlated in an orthogonal basis: brightness Y = B + G + R and the
// colour differences U = B - G and V = B + G - 2R, alpha A as it is. For any two pixels
// bb' + gg' + rr' = YY'/3 + UU'/2 + VV'/6, so the correlation is the weighted sum of the
// components' correlations. A screen keeps most of its texture in one component (brightness,
// on grey interfaces), whose correlation alone is an exact part of every score and, with a
// Cauchy-Schwarz bound for the others, rules out most places without transforming them.
struct Component
{
    double weight;
    int sixths; // the weight times 6, for exact integer sums
    float offset; // subtracted before the transform, which keeps its rounding small
    float largestDeviation; // of a value from the offset
};
constexpr int kY = 0, kU = 1, kV = 2, kA = 3;
constexpr Component kComponents[4] = {
    { 1.0 / 3, 2, 384.f, 384.f },
    { 1.0 / 2, 3, 0.f, 255.f },
    { 1.0 / 6, 1, 0.f, 510.f },
    { 1.0, 6, 128.f, 128.f },
};

// Allowed rounding of a single-precision transform, relative to the norms of its two inputs:
// well above what FFTW's transforms of these sizes make (about 1e-6).
constexpr double kTransformRounding = 1e-5;

// The transforms' allowed rounding of component k's correlation, relative to sqrt(area).
inline double roundingOf(int k, double templateNorm)
{
    const Component &c = kComponents[k];
    return kTransformRounding * c.weight * templateNorm * c.largestDeviation;
}

// One row of a 4-channel picture in component k.
inline void componentRow(const uchar *in, int k, int cols, int *out)
{
    switch (k) {
    case kY:
        for (int x = 0; x < cols; ++x)
            out[x] = in[4 * x] + in[4 * x + 1] + in[4 * x + 2];
        break;
    case kU:
        for (int x = 0; x < cols; ++x)
            out[x] = in[4 * x] - in[4 * x + 1];
        break;
    case kV:
        for (int x = 0; x < cols; ++x)
            out[x] = in[4 * x] + in[4 * x + 1] - 2 * in[4 * x + 2];
        break;
    default:
        for (int x = 0; x < cols; ++x)
            out[x] = in[4 * x + 3];
    }
}

// Each pixel's sum of squares over the channels that take part.
void squaresRow(const uchar *in, int channels, int cols, int *out);

// Component k of a picture (at most the tile) less `shift`, zero-padded to the tile, into
// `tile`, and transformed there into its spectrum.
void transformComponent(const cv::Mat &bgra, int k, double shift, cv::Size size, float *tile);

// The values of channel c of a picture less 128, zero-padded to the tile, in FFTW's in-place
// layout.
void loadChannel(const cv::Mat &bgra, int c, cv::Size tile, double *out);

} // namespace correlation
