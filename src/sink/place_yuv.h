// SPDX-License-Identifier: BSD-2-Clause
// Whole-macroblock placement into packed 4:2:2 destinations (UYVY and YUY2 byte orders):
// the result of the direct placement's 16-pixel kernel calls for a whole macroblock (16
// lines) or half of one (8 lines), in one call, for the two layouts that only rearrange
// bytes.
//
// Decoded blocks: 64 bytes each, row r at byte 8r. `dst`: the top-left pixel; line L at
// dst + L * pitch (pitch may be negative). Every line gets exactly 32 bytes (16 pixels).
//   put420 (blocks = the macroblock, 16 lines): line L takes luma row L of blocks 0 and 1
//          (L < 8) or row L - 8 of blocks 2 and 3, and chroma row 2 (L div 4) + (L mod 2)
//          of Cb = block 5, Cr = block 4.
//   put8   (8 lines): line r takes luma row r of y0 then of y1, chroma row r of cb, cr.
// And the inverse of the UYVY order for one line: unpackUyvy splits `pixels` (even) UYVY
// pixels at src into y (pixels bytes), cb and cr (pixels / 2 bytes each).
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/converter.h"

namespace difkit {

using DVPut420YuvFn = void (*)(uint8_t* dst, ptrdiff_t pitch, const uint8_t* blocks);
using DVPut8YuvFn = void (*)(uint8_t* dst, ptrdiff_t pitch, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                             const uint8_t* cr);
using DVUnpackYuvFn = void (*)(const uint8_t* src, int pixels, uint8_t* y, uint8_t* cb, uint8_t* cr);

struct DVPlaceYuvDsp {
    DVPut420YuvFn put420Uyvy;
    DVPut420YuvFn put420Yuy2;
    DVPut8YuvFn put8Uyvy;
    DVPut8YuvFn put8Yuy2;
    DVUnpackYuvFn unpackUyvy;
};

void DVPlaceYuvDspInit(DVPlaceYuvDsp* dsp, uint32_t isa);
const DVPlaceYuvDsp& DVGetPlaceYuvDsp();

// The packers that give the same bytes as the converter's 16-pixel kernel: those of the
// kernel's own table (scalar or SSE2) when that kernel is the UYVY or YUY2 packer, else
// null (the kernel converts, and the caller goes through it).
struct DVPackedPlace {
    DVPut420YuvFn put420;
    DVPut8YuvFn put8;
};
const DVPackedPlace* DVPackedPlaceFor(const DVConverter* c);

}  // namespace difkit
