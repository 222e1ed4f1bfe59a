// SPDX-License-Identifier: BSD-2-Clause
// Variable-length decoding of one video segment (five compressed macroblocks, one per
// 80-byte video DIF block) into blocks of quantised DCT coefficients.
//
// Every DCT block owns a fixed area of its DIF block (SD: 14,14,14,14,10,10 bytes; HD:
// 10 x 6, 8, 8). Codes that do not fit continue in the bits other blocks of the same
// macroblock left unused, then in bits left anywhere in the segment (three passes).
//
// Memory contract: a macroblock's data pointer is byte 3 (STA/QNO) of its DIF block and
// the 79 bytes from there (the block's 77 bytes and 2 more) must be readable. The
// decoders never read outside them, whatever the stream holds.
#pragma once

#include <cstdint>

namespace difkit {

struct DVBlockWork {
    int32_t mode;          // DCT mode: 0 = 8-8, 1 = 2-4-8
    int32_t classNo;       // class number 0..3
    int32_t position;      // zigzag position reached, saved while the block waits for bits
    uint32_t partialBits;  // bits of an incomplete code, right-aligned
    int32_t partialCount;  // number of partial bits (0..15)
    int32_t dcOnly;        // 1: the block ended right after its header (no AC code at all)
    int16_t* coeffs;       // this block's 64 coefficients (index 8h + v)
    const uint8_t* scan;   // DVScan88 or DVScan248
};

struct alignas(16) DVMacroblockWork {
    DVBlockWork blocks[8];              // SD uses the first six
    alignas(16) int16_t coeffs[8][64];  // coefficient storage: DC x 8, AC amplitude x 16
    int32_t x;                          // placement value 1 (not interpreted here)
    int32_t y;                          // placement value 2
    int32_t qno;                        // 0..15
    int32_t sta;                        // 0..15; bit 0 = damaged
    const uint8_t* data;                // byte 4 of the DIF block (start of block area 0)
    int32_t blockCount;                 // 6 (SD) or 8 (HD)
};

void DVInitMacroblockWork(DVMacroblockWork* mb, int blockCount);
// p points at byte 3 (STA/QNO) of the macroblock's DIF block.
void DVStartMacroblock(DVMacroblockWork* mb, const uint8_t* p, int32_t x, int32_t y);

// Segment decoders; mb is the segment's five work records in macroblock-table order.
void DVDecodeSegment(DVMacroblockWork* mb);               // SD full size, three passes
void DVDecodeSegmentOwnBits(DVMacroblockWork* mb);        // SD full size, each block's own bits
void DVDecodeSegmentHalf(DVMacroblockWork* mb);           // SD half size, positions up to 24
void DVDecodeSegmentHD(DVMacroblockWork* mb, int limit);  // HD full size, three passes
void DVDecodeSegmentHDHalf(DVMacroblockWork* mb);         // HD half size, positions up to 24

}  // namespace difkit
