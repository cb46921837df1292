/*
 * Sums a window's values, products with the template and squares from bytes at a stride of 4, and
 * turns them into n times the squared deviation, exactly, in 128 bits.
 */
#include "engine/correlation_exact.h"

namespace correlation {

ExactSums exactSums(const cv::Mat &image, cv::Point at, const cv::Mat &templ, int channels)
{
    ExactSums out;
    for (int y = 0; y < templ.rows; ++y) {
        const uchar *in = image.ptr<uchar>(at.y + y) + 4 * at.x;
        const uchar *t = templ.ptr<uchar>(y);
        for (int c = 0; c < channels; ++c) {
            long long values = 0, products = 0, squares = 0;
            for (int x = c; x < 4 * templ.cols; x += 4) {
                values += in[x];
                products += in[x] * t[x];
                squares += in[x] * in[x];
            }
            out.values[c] += values;
            out.products += products;
            out.squares += squares;
        }
    }
    return out;
}

Int128 scaledDeviation(const ExactSums &s, int channels, long long n)
{
    // Values 1 and 3 in one channel, n = 2: 2 * 10 - 4 * 4 = 4, twice the squared deviation of 2.
    Int128 out = Int128(n) * s.squares;
    for (int c = 0; c < channels; ++c)
        out -= Int128(s.values[c]) * s.values[c];
    return out;
}

} // namespace correlation
