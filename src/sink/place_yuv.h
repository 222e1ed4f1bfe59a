// Whole-macroblock placement of standard-definition macroblocks into packed 4:2:2
// destinations (UYVY and YUY2 byte orders): the result of the direct placement's 16 or
// 8 calls of the 16-pixel packing kernel, in one call, for the two layouts that only
// rearrange bytes.
//
// `blocks`: the decoded macroblock (block k at byte 64k, row r at byte 8r, 16-byte
// aligned). `dst`: the macroblock's top-left pixel; line L at dst + L * pitch (pitch may
// be negative). Writes exactly 32 bytes per line: 16 lines for 4:2:0, 8 for 4:2:2.
//   4:2:0 line L: luma B0/B1 row L (L < 8) or B2/B3 row L - 8; chroma row
//                 2 (L div 4) + (L mod 2) of Cb = B5, Cr = B4.
//   4:2:2 line r: luma B0 row r then B2 row r; chroma row r of B5, B4.
#pragma once

#include <cstddef>
#include <cstdint>

namespace difkit {

using DVPlaceYuvFn = void (*)(uint8_t* dst, ptrdiff_t pitch, const uint8_t* blocks);

struct DVPlaceYuvDsp {
    DVPlaceYuvFn put420Uyvy;
    DVPlaceYuvFn put420Yuy2;
    DVPlaceYuvFn put422Uyvy;
    DVPlaceYuvFn put422Yuy2;
};

void DVPlaceYuvDspInit(DVPlaceYuvDsp* dsp, uint32_t isa);
const DVPlaceYuvDsp& DVGetPlaceYuvDsp();

}  // namespace difkit
