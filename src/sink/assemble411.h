// SPDX-License-Identifier: BSD-2-Clause
// Line assembly of the full-size 4:1:1 band buffer: one picture line is gathered from the
// 23 chunks of its band row, and its chroma (one sample per four pixels) is interpolated
// to half width (one per two pixels) or to full width (one per pixel).
//
// `row` points at row r of chunk 0 of a band; chunk c's row is at row + 384c, holding 32
// luma bytes, 8 Cb at byte 32 and 8 Cr at byte 40 (the edge chunk 22: 16 luma, and its 4
// chroma samples followed by two copies of the fourth).
#pragma once

#include <cstdint>

#include "convert/converter.h"

namespace difkit {

// Half width: lineY gets 736 bytes, lineCb and lineCr 368 each. Chroma sample s_i gives
// s_i and (s_i + s_(i+1) + 1) / 2 across chunk seams; the edge chunk's last mean (position
// 367, beyond the 360 used) takes 0 for the missing neighbour. Reads chunks 0..22 only, so
// a band is converted while other threads still put the next one.
using DVAssemble411To422Fn = void (*)(const uint8_t* row, uint8_t* lineY, uint8_t* lineCb, uint8_t* lineCr);
// Full width: lineY gets 736 bytes, lineCb and lineCr 720 each, from chroma samples
// 0..181 (chunks 0..22 only).
using DVAssemble411To444Fn = void (*)(const uint8_t* row, uint8_t* lineY, uint8_t* lineCb, uint8_t* lineCr);

// Packed 4:2:2 in one pass: the 720 pixels (1440 bytes at dst) of the line to422 gives,
// as the UYVY or YUY2 line packer would write them, without the line buffers.
using DVAssemble411PackFn = void (*)(const uint8_t* row, uint8_t* dst);

struct DVAssemble411Dsp {
    DVAssemble411To422Fn to422;
    DVAssemble411To444Fn to444;
    DVAssemble411PackFn packUyvy;
    DVAssemble411PackFn packYuy2;
};

void DVAssemble411DspInit(DVAssemble411Dsp* dsp, uint32_t isa);
const DVAssemble411Dsp& DVGetAssemble411Dsp();

// The one-pass packer that gives the bytes of the converter's line kernel when the kernel
// is the UYVY or YUY2 line packer, else null (the line is assembled and converted): the
// scalar one for a scalar kernel, else that of the fastest table the processor and
// DIFKIT_KERNELS allow which holds the kernel (the AVX2 table keeps the SSE2 line packers).
DVAssemble411PackFn DVAssemble411PackFor(const DVConverter* c);

void assemble411_422_c(const uint8_t* row, uint8_t* lineY, uint8_t* lineCb, uint8_t* lineCr);
void assemble411_444_c(const uint8_t* row, uint8_t* lineY, uint8_t* lineCb, uint8_t* lineCr);

// The full-width interpolation of one chroma line of 720 pixels from samples s[0..181]
// (s[180], s[181] the edge chunk's copies of its fourth sample). Exposed for the SIMD twin.
void interp411_444_c(const uint8_t* s, uint8_t* out);

}  // namespace difkit
