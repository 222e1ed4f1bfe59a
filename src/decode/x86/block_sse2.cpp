// SPDX-License-Identifier: BSD-2-Clause
// SSE2 block decoders: the shared steps of block_kernel.h, one block per call; the pair
// decoders are two such calls.
#include "decode/x86/block_kernel.h"

namespace difkit {

namespace {

void decode_sd_sse2(uint8_t* out, int16_t* coeffs, const int16_t* table, int shift, int mode) {
    decodeFull<13, -1, true>(out, coeffs, table, shift, mode);
}
void decode_sd_half_sse2(uint8_t* out, int16_t* coeffs, const int16_t* table, int shift, int mode) {
    decodeHalf<13, -1, true>(out, coeffs, table, shift, mode);
}
void decode_hd_sse2(uint8_t* out, int16_t* coeffs, const int16_t* table, int shift, int mode) {
    decodeFull<10, -3, false>(out, coeffs, table, shift, mode);
}
void decode_hd_half_sse2(uint8_t* out, int16_t* coeffs, const int16_t* table, int shift, int mode) {
    decodeHalf<10, -1, false>(out, coeffs, table, shift, mode);
}

void decode_sd_pair_sse2(uint8_t* outA, uint8_t* outB, int16_t* coeffsA, int16_t* coeffsB, const int16_t* tableA,
                         const int16_t* tableB, int shiftA, int shiftB, int modeA, int modeB) {
    decodeFull<13, -1, true>(outA, coeffsA, tableA, shiftA, modeA);
    decodeFull<13, -1, true>(outB, coeffsB, tableB, shiftB, modeB);
}
void decode_hd_pair_sse2(uint8_t* outA, uint8_t* outB, int16_t* coeffsA, int16_t* coeffsB, const int16_t* tableA,
                         const int16_t* tableB, int shiftA, int shiftB, int modeA, int modeB) {
    decodeFull<10, -3, false>(outA, coeffsA, tableA, shiftA, modeA);
    decodeFull<10, -3, false>(outB, coeffsB, tableB, shiftB, modeB);
}

}  // namespace

void DVBlockDspInit_sse2(DVBlockDsp* dsp) {
    dsp->decodeSD = decode_sd_sse2;
    dsp->decodeSDHalf = decode_sd_half_sse2;
    dsp->decodeHD = decode_hd_sse2;
    dsp->decodeHDHalf = decode_hd_half_sse2;
    dsp->decodeSDPair = decode_sd_pair_sse2;
    dsp->decodeHDPair = decode_hd_pair_sse2;
}

}  // namespace difkit
