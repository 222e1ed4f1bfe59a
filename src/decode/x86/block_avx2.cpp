// SPDX-License-Identifier: BSD-2-Clause
// AVX2 pair decoders: two full-size blocks per pass, block A in the low 128-bit lane and
// block B in the high one, so every step of the SSE2 decoder runs once for both (the
// in-lane unpacks of the transpose keep the blocks apart). Each block keeps its own
// dequantisation shift, as per-lane multipliers, and its own DCT mode. A pair with a
// block whose AC coefficients are all zero goes through the SSE2 steps block by block.
#include "decode/x86/block_kernel.h"

namespace difkit {

namespace {

inline __m256i combine(__m128i a, __m128i b) { return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1); }

// The eight rows h of two blocks, lanes v.
DV_BLOCK_INLINE void transpose8x2(__m256i* r) {
    const __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]), a1 = _mm256_unpackhi_epi16(r[0], r[1]);
    const __m256i a2 = _mm256_unpacklo_epi16(r[2], r[3]), a3 = _mm256_unpackhi_epi16(r[2], r[3]);
    const __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]), a5 = _mm256_unpackhi_epi16(r[4], r[5]);
    const __m256i a6 = _mm256_unpacklo_epi16(r[6], r[7]), a7 = _mm256_unpackhi_epi16(r[6], r[7]);
    const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
    r[0] = _mm256_unpacklo_epi64(b0, b4);
    r[1] = _mm256_unpackhi_epi64(b0, b4);
    r[2] = _mm256_unpacklo_epi64(b1, b5);
    r[3] = _mm256_unpackhi_epi64(b1, b5);
    r[4] = _mm256_unpacklo_epi64(b2, b6);
    r[5] = _mm256_unpackhi_epi64(b2, b6);
    r[6] = _mm256_unpacklo_epi64(b3, b7);
    r[7] = _mm256_unpackhi_epi64(b3, b7);
}

// Low 16 bits of (c x w) >> n per lane, n given as the multiplier m = 2^(16 - n): the
// logical right shift of the low product half is pmulhuw by m, the left shift of the
// high half pmullw by m (7 <= n <= 14, so m fits).
inline __m256i dequantRow2(__m256i a, __m256i w, __m256i m) {
    return _mm256_or_si256(_mm256_mulhi_epu16(_mm256_mullo_epi16(a, w), m),
                           _mm256_mullo_epi16(_mm256_mulhi_epi16(a, w), m));
}

template <int BaseShift, int MinShift, bool Fields>
void decodeFullPair(uint8_t* outA, uint8_t* outB, int16_t* coeffsA, int16_t* coeffsB, const int16_t* tableA,
                    const int16_t* tableB, int shiftA, int shiftB, int modeA, int modeB) {
    __m128i ra[8], rb[8];
    const int na = prepareFull<BaseShift, MinShift>(coeffsA, shiftA, ra);
    const int nb = prepareFull<BaseShift, MinShift>(coeffsB, shiftB, rb);
    if (onlyDC<8>(ra) || onlyDC<8>(rb)) {
        finishFull<Fields>(outA, ra, tableA, na, modeA);
        finishFull<Fields>(outB, rb, tableB, nb, modeB);
        return;
    }
    const __m256i m = combine(_mm_set1_epi16(static_cast<int16_t>(1 << (16 - na))),
                              _mm_set1_epi16(static_cast<int16_t>(1 << (16 - nb))));
    __m256i r[8], e[8];
    DV_UNROLL
    for (int h = 0; h < 8; ++h)
        r[h] = dequantRow2(combine(ra[h], rb[h]), combine(load(tableA + 8 * h), load(tableB + 8 * h)), m);
    idct8(r, e);      // e[X] lane v, per block
    transpose8x2(e);  // e[v] lane X
    e[0] = add(e[0], _mm256_set1_epi16(blockarith::kBias));
    const bool fieldA = Fields && modeA != 0, fieldB = Fields && modeB != 0;
    if (fieldA && fieldB) {
        stage248(e, r);
    } else if (fieldA || fieldB) {
        __m256i f[8];
        idct8(e, r);
        stage248(e, f);
        // The 2-4-8 block's lane takes the field stage.
        const __m256i pick =
            fieldA ? _mm256_setr_epi32(-1, -1, -1, -1, 0, 0, 0, 0) : _mm256_setr_epi32(0, 0, 0, 0, -1, -1, -1, -1);
        DV_UNROLL
        for (int i = 0; i < 8; ++i) r[i] = _mm256_blendv_epi8(r[i], f[i], pick);
    } else {
        idct8(e, r);  // r[Y] lane X
    }
    DV_UNROLL
    for (int i = 0; i < 4; ++i) {
        const __m256i p = _mm256_packus_epi16(_mm256_srai_epi16(r[2 * i], 5), _mm256_srai_epi16(r[2 * i + 1], 5));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outA + 16 * i), _mm256_castsi256_si128(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outB + 16 * i), _mm256_extracti128_si256(p, 1));
    }
}

void decode_sd_pair_avx2(uint8_t* outA, uint8_t* outB, int16_t* coeffsA, int16_t* coeffsB, const int16_t* tableA,
                         const int16_t* tableB, int shiftA, int shiftB, int modeA, int modeB) {
    decodeFullPair<13, -1, true>(outA, outB, coeffsA, coeffsB, tableA, tableB, shiftA, shiftB, modeA, modeB);
}
void decode_hd_pair_avx2(uint8_t* outA, uint8_t* outB, int16_t* coeffsA, int16_t* coeffsB, const int16_t* tableA,
                         const int16_t* tableB, int shiftA, int shiftB, int modeA, int modeB) {
    decodeFullPair<10, -3, false>(outA, outB, coeffsA, coeffsB, tableA, tableB, shiftA, shiftB, modeA, modeB);
}

}  // namespace

void DVBlockDspInit_avx2(DVBlockDsp* dsp) {
    dsp->decodeSDPair = decode_sd_pair_avx2;
    dsp->decodeHDPair = decode_hd_pair_avx2;
}

}  // namespace difkit
