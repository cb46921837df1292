/*
 * Fills a tile, row by row, with one component or one channel of a picture of 4 bytes per pixel,
 * zero-padded to the tile's row pitch and height; forRowBlocks splits the rows into blocks that
 * run in parallel on large tiles. transformComponent then hands the filled tile to
 * forwardTransform, told how many rows hold the picture.
 */
#include "engine/correlation_components.h"

#include "engine/correlation_fftw.h"

#include <algorithm>

namespace correlation {

void squaresRow(const uchar *in, int channels, int cols, int *out)
{
    // Channels are read at a stride of 4, and only the first `channels` count: a pixel (1, 2, 3,
    // 9) with channels 3 gives 14.
    for (int x = 0; x < cols; ++x) {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += int(in[4 * x + c]) * int(in[4 * x + c]);
        out[x] = sum;
    }
}

void transformComponent(const cv::Mat &bgra, int k, double shift, cv::Size size, float *tile)
{
    const std::size_t pitch = rowPitch(size);
    forRowBlocks(size, size.height, [&](int first, int end) {
        std::vector<int> row(size_t(bgra.cols));
        for (int y = first; y < end; ++y) {
            float *out = tile + std::size_t(y) * pitch;
            // Rows below the picture must be zero, as forwardTransform skips their row transforms.
            if (y >= bgra.rows) {
                std::fill(out, out + pitch, 0.f);
                continue;
            }
            componentRow(bgra.ptr<uchar>(y), k, bgra.cols, row.data());
            for (int x = 0; x < bgra.cols; ++x)
                out[x] = float(row[size_t(x)] - shift);
            std::fill(out + bgra.cols, out + pitch, 0.f);
        }
    });
    forwardTransform(size, tile, bgra.rows);
}

void loadChannel(const cv::Mat &bgra, int c, cv::Size tile, double *out)
{
    const std::size_t pitch = rowPitch(tile);
    forRowBlocks(tile, tile.height, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            double *row = out + std::size_t(y) * pitch;
            if (y >= bgra.rows) {
                std::fill(row, row + pitch, 0.0);
                continue;
            }
            const uchar *in = bgra.ptr<uchar>(y) + c;
            for (int x = 0; x < bgra.cols; ++x)
                row[x] = double(int(in[4 * x]) - 128);
            std::fill(row + bgra.cols, row + pitch, 0.0);
        }
    });
}

} // namespace correlation
