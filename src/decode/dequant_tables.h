// SPDX-License-Identifier: BSD-2-Clause
// Quantiser step tables and dequantisation factor tables.
//
// A dequantisation table holds 64 signed 16-bit factors, index 8h + v (h horizontal, v
// vertical frequency). Besides the quantiser step of the coefficient's area it carries
// the inverse weighting of the coded stream and the scale factors of the fixed-point
// inverse DCT, so the transform itself needs no multiplication per coefficient.
//
// The factor tables are computed once, in double precision, by DVBuildDequantTables()
// (run by DVInitTables() before any decode); they are read-only afterwards. The other
// tables are constant data.
#pragma once

#include <cstdint>

namespace difkit {

// A (table, shift) pair: SD steps name a table T = 0..3, HD steps a quantiser value
// V = 1..14; the quantiser step scales the table by 2^shift.
struct DVStep {
    int8_t table;
    int8_t shift;
};

// --- standard definition ------------------------------------------------------------

// Class number (0..3) x QNO (0..15) -> step pattern e (0..12).
extern const uint8_t DVClassQnoSD[4][16];
// Step pattern e x DCT mode (0 = 8-8, 1 = 2-4-8) -> (T, shift).
extern const DVStep DVStepPatternSD[13][2];
// [DCT mode][T][8h + v]. DC factor 16384 everywhere.
extern const int16_t (&DVDequantSD)[2][4][64];

// --- high definition ----------------------------------------------------------------

// Class number (0..3) x QNO (0..15) -> HD step index (0..30).
extern const uint8_t DVClassQnoHD[4][16];
// HD step index -> (V, shift): full-size luminance, full-size chrominance, half size.
// The quantiser step is V x 2^shift.
extern const DVStep DVStepHDLuma[31];
extern const DVStep DVStepHDChroma[31];
extern const DVStep DVStepHDHalf[31];

// Weighting matrices in sixty-fourths, stored as written: row = vertical frequency v,
// column = horizontal frequency h, so the weight of coefficient 8h + v is [v][h].
extern const uint16_t DVWeightHD720Chroma[8][8];
extern const uint16_t DVWeightHD720Luma[8][8];
extern const uint16_t DVWeightHD1080Chroma[8][8];
extern const uint16_t DVWeightHD1080Luma[8][8];

// One table per quantiser value V = 1..14 at [V - 1]. Luminance tables carry twice the
// scale of chrominance ones (DC factor 4096 against 2048); the block selection halves
// the luminance DC and lowers the shift by one to compensate.
struct alignas(16) DVDequantHDSet {
    int16_t chroma[14][64];
    int16_t luma[14][64];
};

extern const DVDequantHDSet& DVDequantHD720;
extern const DVDequantHDSet& DVDequantHD1080;

// Table and shift of an SD block from its class, the macroblock's QNO and its DCT mode.
// Every value is masked to its field's width, so none can index outside the tables.
inline void DVDequantStepSD(int classNo, int qno, int mode, const int16_t** table, int* shift) {
    mode &= 1;
    const DVStep step = DVStepPatternSD[DVClassQnoSD[classNo & 3][qno & 15]][mode];
    *table = DVDequantSD[mode][step.table];
    *shift = step.shift;
}

// Table and shift of an HD block written to output block c (luma when c < 4). A luma
// block's DC must also be halved (its tables carry twice the scale); that is left to the
// caller, which may do it for a whole segment at once.
inline void DVDequantStepHD(const DVDequantHDSet* set, int classNo, int qno, int c, bool half, const int16_t** table,
                            int* shift) {
    const int i = DVClassQnoHD[classNo & 3][qno & 15];
    if (c < 4) {
        const DVStep step = half ? DVStepHDHalf[i] : DVStepHDLuma[i];
        *table = set->luma[step.table - 1];
        *shift = step.shift - 1;
    } else {
        const DVStep step = half ? DVStepHDHalf[i] : DVStepHDChroma[i];
        *table = set->chroma[step.table - 1];
        *shift = step.shift;
    }
}

}  // namespace difkit
