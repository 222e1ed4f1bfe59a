// SPDX-License-Identifier: BSD-2-Clause
// Internal output-format codes. Bits 12-15 hold the bytes per pixel; bit 16 marks the
// variants ("UyVy", "YuYv" give the same bytes as "UYVY", "YUY2"; "R24C", "R32C"
// keep video levels).
#pragma once

#include <cstdint>

namespace difkit {

enum DVOutFormat : uint32_t {
    DVOutNone = 0,
    DVOutUYVY = 0x2331,
    DVOutUyVy = 0x12331,
    DVOutYUY2 = 0x2332,
    DVOutYuYv = 0x12332,
    DVOutAYUV = 0x4330,
    DVOutRGB24 = 0x3320,
    DVOutRGB24C = 0x13320,
    DVOutRGB32 = 0x4323,
    DVOutRGB32C = 0x14323,
    DVOutRGB555 = 0x2326,
    DVOutRGB565 = 0x2325,
};

inline int DVOutBytesPerPixel(uint32_t format) { return static_cast<int>((format >> 12) & 0xF); }

// Exact-case FourCC mapping; DVOutNone for anything unsupported.
DVOutFormat DVFormatFromFourCC(uint32_t fourcc);

}  // namespace difkit
