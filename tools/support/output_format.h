// SPDX-License-Identifier: BSD-2-Clause
// The library's output FourCCs: bytes per pixel, colour kind, and what black is in each.
#pragma once

#include <difkit/difkit.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace difkit_support {

struct OutputFormat {
    const char* fourcc;
    int bytesPerPixel;
    enum Kind { Yuv422, Yuv444, Rgb } kind;
    uint8_t black[4];  // one 4-byte group of black: 2 pixels of 4:2:2, 1 of a 4-byte format
    uint32_t Code() const { return DIFKIT_FOURCC(fourcc[0], fourcc[1], fourcc[2], fourcc[3]); }
    // Cb before Y in 4:2:2 (UYVY, UyVy); Y first otherwise (YUY2, YUYV, YuYv).
    bool ChromaFirst() const { return kind == Yuv422 && black[0] == 128; }
};

// One of the 13 FourCCs (exact case); null when unknown.
const OutputFormat* FindFormat(const std::string& fourcc);
// "UYVY, UyVy, ..." for messages.
std::string FormatList();

// Fills `height` rows of `width` pixels, `pitch` bytes apart, with black in `format`
// (video black for YUV and the level-keeping RGB formats, opaque for 32-bit RGB).
void FillBlack(uint8_t* rows, size_t pitch, int width, int height, const OutputFormat& format);
// The same for a packed picture without padding.
void FillBlack(std::vector<uint8_t>& picture, const OutputFormat& format);

}  // namespace difkit_support
