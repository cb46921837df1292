#include "engine/correlation_components.h"

#include "engine/correlation_fftw.h"

#include <algorithm>

namespace correlation {

void squaresRow(const uchar *in, int channels, int cols, int *out)
{
    for (int x = 0; x < cols; ++x) {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += int(in[4 * x + c]) * int(in[4 * x + c]);
        out[x] = sum;
    }
}

void transformComponent(
    const cv::Mat &bgra, int k, double shift, cv::Size size, float *tile, std::vector<int> &row)
{
    const std::size_t pitch = rowPitch(size);
    row.resize(size_t(bgra.cols));
    for (int y = 0; y < bgra.rows; ++y) {
        componentRow(bgra.ptr<uchar>(y), k, bgra.cols, row.data());
        float *out = tile + std::size_t(y) * pitch;
        for (int x = 0; x < bgra.cols; ++x)
            out[x] = float(row[size_t(x)] - shift);
        std::fill(out + bgra.cols, out + pitch, 0.f);
    }
    std::fill(tile + std::size_t(bgra.rows) * pitch, tile + std::size_t(size.height) * pitch, 0.f);
    fftwf_execute_dft_r2c(plansFor(size).forward, tile, asSpectrum(tile));
}

void loadChannel(const cv::Mat &bgra, int c, cv::Size tile, double *out)
{
    const std::size_t pitch = rowPitch(tile);
    for (int y = 0; y < bgra.rows; ++y) {
        const uchar *in = bgra.ptr<uchar>(y) + c;
        double *row = out + std::size_t(y) * pitch;
        for (int x = 0; x < bgra.cols; ++x)
            row[x] = double(int(in[4 * x]) - 128);
        std::fill(row + bgra.cols, row + pitch, 0.0);
    }
    std::fill(out + std::size_t(bgra.rows) * pitch, out + std::size_t(tile.height) * pitch, 0.0);
}

} // namespace correlation
