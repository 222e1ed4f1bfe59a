// SPDX-License-Identifier: BSD-2-Clause
#include "base/out_format.h"

namespace difkit {

namespace {
constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
}  // namespace

DVOutFormat DVFormatFromFourCC(uint32_t cc) {
    switch (cc) {
        case fourcc('Y', 'U', 'Y', '2'):
        case fourcc('Y', 'U', 'Y', 'V'): return DVOutYUY2;
        case fourcc('U', 'Y', 'V', 'Y'): return DVOutUYVY;
        case fourcc('B', 'G', 'R', '3'): return DVOutRGB24;
        case fourcc('B', 'G', 'R', '4'):
        case fourcc('B', 'G', 'R', 'A'): return DVOutRGB32;
        case fourcc('R', '5', '5', '5'): return DVOutRGB555;
        case fourcc('R', '5', '6', '5'): return DVOutRGB565;
        case fourcc('V', 'U', 'Y', 'A'): return DVOutAYUV;
        case fourcc('R', '2', '4', 'C'): return DVOutRGB24C;
        case fourcc('R', '3', '2', 'C'): return DVOutRGB32C;
        case fourcc('Y', 'u', 'Y', 'v'): return DVOutYuYv;
        case fourcc('U', 'y', 'V', 'y'): return DVOutUyVy;
        default: return DVOutNone;
    }
}

}  // namespace difkit
