// SPDX-License-Identifier: BSD-2-Clause
// Dequantisation and inverse DCT of one coefficient block into 8-bit samples.
//
// Output block: 64 bytes, sample (X, Y) at byte 8Y + X (full size, X, Y = 0..7); half
// size writes bytes 8Y + X for X, Y = 0..3 only and leaves the other 48 untouched. The
// coefficient block is modified in place (its DC is adjusted to the shift; at shift 4 every
// coefficient is doubled), so a block is decoded once.
//
// Kernels come in tables of function pointers filled once (scalar reference first, then
// SSE2 over it); the getter returns the table the processor and the scalar switch allow.
#pragma once

#include <cstdint>

namespace difkit {

// out: 64-byte output block (16-byte aligned); coeffs: 64 coefficients (16-byte
// aligned), index 8h + v; table: 64 dequantisation factors (16-byte aligned); shift:
// the step's power of two (SD -1..4, HD full -3..4, HD half -1..4; values outside are
// clamped into that range); mode: 0 = 8-8, 1 = 2-4-8 (the HD decoders ignore it).
using DVBlockDecodeFn = void (*)(uint8_t* out, int16_t* coeffs, const int16_t* table, int shift, int mode);

// Two full-size blocks A and B in one call, each exactly as the single decoder of the
// table would decode it (outputs and coefficient blocks must not overlap).
using DVBlockDecodePairFn = void (*)(uint8_t* outA, uint8_t* outB, int16_t* coeffsA, int16_t* coeffsB,
                                     const int16_t* tableA, const int16_t* tableB, int shiftA, int shiftB, int modeA,
                                     int modeB);

struct DVBlockDsp {
    DVBlockDecodeFn decodeSD;          // 8x8, base shift 13
    DVBlockDecodeFn decodeSDHalf;      // 4x4, base shift 13
    DVBlockDecodeFn decodeHD;          // 8x8, base shift 10
    DVBlockDecodeFn decodeHDHalf;      // 4x4, base shift 10
    DVBlockDecodePairFn decodeSDPair;  // two decodeSD blocks
    DVBlockDecodePairFn decodeHDPair;  // two decodeHD blocks
};

// Fills dsp with the scalar kernels, then with the faster ones that `isa` allows
// (DV_ISA_* bits of base/kernel_isa.h).
void DVBlockDspInit(DVBlockDsp* dsp, uint32_t isa);
// The process-wide table for the current DVKernelIsa(): one of two built once.
const DVBlockDsp& DVGetBlockDsp();

// The sample value of a full-size SD block whose AC coefficients are all zero (`dc` is
// coefficient 0 as stored, DC x 8): decodeSD writes it to all 64 bytes, in either mode.
// The same steps as the decoders: the DC adjusted to the clamped shift, multiplied by
// the table's DC factor, the level shift and rounding added, all modulo 2^16, then the
// final shift and saturation.
inline uint8_t DVFlatSampleSD(int16_t dc, const int16_t* table, int shift) {
    shift = shift < -1 ? -1 : shift > 4 ? 4 : shift;
    const int adjusted = shift < 0 ? int16_t(uint16_t(dc * 2)) : shift == 4 ? dc >> 3 : dc >> shift;
    const int n = 13 - (shift < 3 ? shift : 3);
    const int16_t d = int16_t(uint16_t(unsigned((adjusted * table[0]) >> n)));
    const int y = int16_t(uint16_t(unsigned(d + 4112))) >> 5;
    return uint8_t(y < 0 ? 0 : y > 255 ? 255 : y);
}

// Table and shift of an SD block from its class, the macroblock's QNO and its DCT mode.
void DVSelectDequantSD(int classNo, int qno, int mode, const int16_t** table, int* shift);

// High-definition dequantisation table sets (720-line and 1080-line types).
struct DVDequantHDSet;
const DVDequantHDSet* DVDequantHD720Set();
const DVDequantHDSet* DVDequantHD1080Set();

// Table and shift of an HD block written to output block c (luma when c < 4). For luma
// it also halves the DC coefficient in place, as the HD luma tables carry twice the
// scale. `half` selects the half-size step table.
void DVSelectDequantHD(const DVDequantHDSet* set, int classNo, int qno, int c, bool half, int16_t* coeffs,
                       const int16_t** table, int* shift);

void DVBuildDequantTables();  // called once by the table initialisation

}  // namespace difkit
