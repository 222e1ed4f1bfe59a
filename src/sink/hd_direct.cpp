// SPDX-License-Identifier: BSD-2-Clause
// Direct high-definition placement, used when the destination is exactly the coded width:
// each macroblock row of 16 pixels is one call of the thread's 16-pixel kernel, luma
// gathered from two blocks into the staging row, chroma read in place.
#include <cstddef>
#include <cstring>

#include "sink/block_rows.h"
#include "sink/hd_sink.h"
#include "sink/place_yuv.h"

namespace difkit {

namespace {

// Inside the codedWidth x codedLines picture Begin validated the destination for.
inline bool placeable(const DVOutputSink* s, int32_t x, int32_t y, int32_t w, int32_t h) {
    return static_cast<uint32_t>(x) <= static_cast<uint32_t>(s->limitX - w) &&
           static_cast<uint32_t>(y) <= static_cast<uint32_t>(s->limitY - h);
}

// Rows 0-7 come from the upper blocks (Y0, Y1, Cr top, Cb top), rows 8-15 from the lower
// ones; `bottomRow` (32x8 macroblocks) puts rows 8-15 to the right of rows 0-7 instead.
void putDirect(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks, bool bottomRow) {
    if (!placeable(s, x, y, bottomRow ? 32 : 16, bottomRow ? 8 : 16) ||
        static_cast<uint32_t>(thread) >= static_cast<uint32_t>(s->threadCount))
        return;
    DVConverter* c = s->converters[thread];
    c->pixelCount = 16;
    uint8_t* const top =
        s->origin + static_cast<ptrdiff_t>(y) * s->pitch + static_cast<ptrdiff_t>(x) * s->bytesPerPixel;
    // Packed 4:2:2 output only rearranges bytes: one packer call per 8 rows.
    if (const DVPackedPlace* packed = DVPackedPlaceFor(c)) {
        uint8_t* const lower = bottomRow ? top + static_cast<ptrdiff_t>(16) * s->bytesPerPixel
                                         : top + static_cast<ptrdiff_t>(8) * s->pitch;
        packed->put8(top, s->pitch, DVBlockRow(blocks, 0, 0), DVBlockRow(blocks, 1, 0), DVBlockRow(blocks, 6, 0),
                     DVBlockRow(blocks, 4, 0));
        packed->put8(lower, s->pitch, DVBlockRow(blocks, 2, 0), DVBlockRow(blocks, 3, 0), DVBlockRow(blocks, 7, 0),
                     DVBlockRow(blocks, 5, 0));
        return;
    }
    uint8_t* luma = c->staging;
    c->srcY = luma;
    for (int r = 0; r < 16; ++r) {
        const bool lower = r >= 8;
        const int q = r & 7;
        DVGather8x2(luma, DVBlockRow(blocks, lower ? 2 : 0, q), DVBlockRow(blocks, lower ? 3 : 1, q));
        c->srcCr = DVBlockRow(blocks, lower ? 5 : 4, q);
        c->srcCb = DVBlockRow(blocks, lower ? 7 : 6, q);
        if (bottomRow && lower)
            c->dst = top + static_cast<ptrdiff_t>(16) * s->bytesPerPixel + static_cast<ptrdiff_t>(q) * s->pitch;
        else c->dst = top + static_cast<ptrdiff_t>(r) * s->pitch;
        c->convert16(c);
    }
}

}  // namespace

void DVPutDirect720p(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks) {
    putDirect(s, thread, x, y, blocks, false);
}

void DVPutDirect1080i(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks) {
    putDirect(s, thread, x, y, blocks, y == 1072);
}

}  // namespace difkit
