// SPDX-License-Identifier: BSD-2-Clause
// The picture check of bench/compare: difkit's luma (from "UYVY", or computed from
// "BGRA") against libavcodec's luma plane, as a PSNR. libavcodec gives high definition
// at the coded width and difkit at the display width, resampled by its own filter; there
// both planes are first reduced to the means of blocks that cover the same area.
#pragma once

#include <cstdint>
#include <vector>

namespace difkit_compare {

struct LumaPlane {
    std::vector<uint8_t> samples;
    int width = 0, height = 0;
};

LumaPlane LumaFromUYVY(const uint8_t* picture, int width, int height);
// Studio-range BT.601 luma of full-range RGB.
LumaPlane LumaFromBGRA(const uint8_t* picture, int width, int height);
LumaPlane LumaFromPlane(const uint8_t* plane, int pitch, int width, int height);
// Means of blocks of `blockWidth` x 8 samples (rounded; the plane's sizes are multiples).
LumaPlane BlockMeans(const LumaPlane& p, int blockWidth);

// PSNR in dB of two planes of one size (99 when identical; 0 when the sizes differ).
double LumaPsnr(const LumaPlane& a, const LumaPlane& b);

}  // namespace difkit_compare
