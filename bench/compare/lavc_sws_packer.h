// SPDX-License-Identifier: BSD-2-Clause
// libswscale (a black box through its public API) turning libavcodec's planar picture
// into packed "UYVY" of a given size: the conversion a program that decodes with
// libavcodec needs to get what difkit writes, for high definition with the horizontal
// stretch to the display width.
#pragma once

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace difkit_compare {

class LavcSwsPacker {
public:
    // The output picture: width x height "UYVY"; the scaler is bicubic (ffmpeg's default).
    LavcSwsPacker(int width, int height);
    ~LavcSwsPacker();
    LavcSwsPacker(const LavcSwsPacker&) = delete;
    LavcSwsPacker& operator=(const LavcSwsPacker&) = delete;

    // Converts one decoded frame; false when libswscale refuses its format or size.
    bool Pack(const AVFrame* frame);
    const std::vector<uint8_t>& Picture() const { return picture_; }

    static const char* ScalerName() { return "bicubic"; }

private:
    int width_, height_;
    SwsContext* ctx_ = nullptr;
    std::vector<uint8_t> picture_;
};

}  // namespace difkit_compare
