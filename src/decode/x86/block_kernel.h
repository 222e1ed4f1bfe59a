// SPDX-License-Identifier: BSD-2-Clause
// The SSE2 block decoder steps, shared by the SSE2 file and the AVX2 one (whose pair
// decoders fall back on them per block). One vector per coefficient row h (eight lanes
// over v), so pass 1 runs lane-parallel straight on the dequantised rows, one 8 x 8
// transpose turns the result into lines, and pass 2 runs lane-parallel over the
// columns. paddw/psubw wrap like the scalar sequence, pmulhw is its H(), and packuswb
// its final saturation. Everything here has internal linkage: each including file keeps
// its own copy, built for that file's instruction set.
#pragma once

#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstring>

#include "decode/block.h"
#include "decode/block_arith.h"

namespace difkit {

namespace {

// The transforms work on arrays of vectors; inlined, with the loops over rows unrolled,
// they stay in registers (a loop that indexes the array would keep it on the stack).
#if defined(_MSC_VER)
#define DV_BLOCK_INLINE __forceinline
#define DV_UNROLL
#elif defined(__clang__)
#define DV_BLOCK_INLINE inline __attribute__((always_inline))
#define DV_UNROLL _Pragma("unroll")
#else
#define DV_BLOCK_INLINE inline __attribute__((always_inline))
#define DV_UNROLL _Pragma("GCC unroll 8")
#endif

inline __m128i load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i splat(int16_t c) { return _mm_set1_epi16(c); }

inline __m128i add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
inline __m128i sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
inline __m128i mulhi(__m128i a, int16_t c) { return _mm_mulhi_epi16(a, splat(c)); }
inline __m128i twicePlus1(__m128i a) { return add(add(a, a), splat(1)); }
// Type-generic forms for the transforms, which also run on 256-bit vectors.
inline __m128i splatAs(__m128i, int16_t c) { return _mm_set1_epi16(c); }
inline __m128i shl2(__m128i a) { return _mm_slli_epi16(a, 2); }
#if defined(__AVX2__)
// The same on two blocks side by side (one per 128-bit lane), for the AVX2 pair decoders.
inline __m256i add(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
inline __m256i sub(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
inline __m256i splatAs(__m256i, int16_t c) { return _mm256_set1_epi16(c); }
inline __m256i mulhi(__m256i a, int16_t c) { return _mm256_mulhi_epi16(a, _mm256_set1_epi16(c)); }
inline __m256i twicePlus1(__m256i a) { return add(add(a, a), _mm256_set1_epi16(1)); }
inline __m256i shl2(__m256i a) { return _mm256_slli_epi16(a, 2); }
#endif

template <class V>
DV_BLOCK_INLINE void idct8(const V* x, V* y) {
    const V k1 = sub(x[5], x[3]), k2 = add(x[3], x[5]);
    const V k3 = sub(x[1], x[7]), k4 = add(x[1], x[7]);
    const V u0 = mulhi(twicePlus1(add(k2, k4)), blockarith::kC30274);
    const V u1 = sub(add(mulhi(twicePlus1(sub(k3, k1)), blockarith::kC23170), k3), u0);
    const V u2 = sub(mulhi(add(shl2(sub(k4, k2)), splatAs(x[0], 2)), blockarith::kC21407), u1);
    const V u3 = sub(add(mulhi(twicePlus1(add(k1, k3)), blockarith::kC23170), k1), u2);
    const V m = add(x[2], x[6]);
    const V o = sub(mulhi(add(shl2(sub(x[2], x[6])), splatAs(x[0], 1)), blockarith::kC23170), m);
    const V p0 = add(x[0], x[4]), p1 = sub(x[0], x[4]);
    const V t0 = add(p0, m), t3 = sub(p0, m), t1 = add(p1, o), t2 = sub(p1, o);
    y[0] = add(t0, u0);
    y[7] = sub(t0, u0);
    y[1] = add(t1, u1);
    y[6] = sub(t1, u1);
    y[2] = add(t2, u2);
    y[5] = sub(t2, u2);
    y[3] = add(t3, u3);
    y[4] = sub(t3, u3);
}

template <class V>
DV_BLOCK_INLINE void stage248(const V* e, V* y) {
    const V one = splatAs(e[0], 1);
    const V d23 = sub(e[2], e[3]), d67 = sub(e[6], e[7]);
    const V s23 = add(e[2], e[3]), s67 = add(e[6], e[7]);
    const V m1 = add(d23, mulhi(add(d67, one), blockarith::kC27146));
    const V m2 = sub(d67, mulhi(add(d23, one), blockarith::kC27146));
    const V m3 = sub(s67, mulhi(add(s23, one), blockarith::kC27146));
    const V m4 = add(s23, mulhi(add(s67, one), blockarith::kC27146));
    const V d01 = sub(e[0], e[1]), d45 = sub(e[4], e[5]);
    const V s01 = add(e[0], e[1]), s45 = add(e[4], e[5]);
    const V l1 = add(d45, d01), l2 = sub(d01, d45);
    const V l3 = add(s45, s01), l4 = sub(s01, s45);
    y[0] = add(l3, m4);
    y[1] = add(l1, m1);
    y[2] = sub(l4, m3);
    y[3] = sub(l2, m2);
    y[4] = add(l4, m3);
    y[5] = add(l2, m2);
    y[6] = sub(l3, m4);
    y[7] = sub(l1, m1);
}

DV_BLOCK_INLINE void idct4(const __m128i* x, __m128i* y) {
    const __m128i m2 = mulhi(twicePlus1(x[2]), blockarith::kC23170);
    const __m128i j0 = _mm_srai_epi16(add(mulhi(twicePlus1(add(x[1], x[3])), blockarith::kC23170), x[1]), 1);
    const __m128i j1 = _mm_srai_epi16(sub(mulhi(twicePlus1(sub(x[1], x[3])), blockarith::kC23170), x[3]), 1);
    const __m128i a = add(x[0], m2), b = sub(x[0], m2);
    y[0] = add(a, j0);
    y[3] = sub(a, j0);
    y[1] = add(b, j1);
    y[2] = sub(b, j1);
}

// r[i] lane j <- r[j] lane i.
DV_BLOCK_INLINE void transpose8(__m128i* r) {
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// As the scalar adjustment, on rows held in registers: rows h < Rows are loaded into
// `rows`, adjusted, and written back, so the coefficient block is never read right after
// a narrow store to it. Returns the right shift of the dequantisation products.
template <int Rows>
DV_BLOCK_INLINE int loadAdjusted(int16_t* c, int shift, int baseShift, __m128i* rows) {
    DV_UNROLL
    for (int h = 0; h < Rows; ++h) rows[h] = load(c + 8 * h);
    const int dc = static_cast<int16_t>(_mm_extract_epi16(rows[0], 0));
    int adjusted;
    if (shift < 0) {
        adjusted = dc * (1 << -shift);
    } else if (shift == 4) {
        DV_UNROLL
        for (int h = 0; h < 8; ++h) {
            const __m128i v = h < Rows ? rows[h] : load(c + 8 * h);
            const __m128i d = add(v, v);
            if (h < Rows) rows[h] = d;
            store(c + 8 * h, d);
        }
        adjusted = dc >> 3;
    } else {
        adjusted = dc >> shift;
    }
    rows[0] = _mm_insert_epi16(rows[0], adjusted, 0);
    store(c, rows[0]);
    return baseShift - (shift < 3 ? shift : 3);
}

// Low 16 bits of (c x w) >> n for 0 < n < 16, from the two halves of the 32-bit product.
inline __m128i dequantRow(__m128i a, const int16_t* w, __m128i nLo, __m128i nHi) {
    const __m128i b = load(w);
    return _mm_or_si128(_mm_srl_epi16(_mm_mullo_epi16(a, b), nLo), _mm_sll_epi16(_mm_mulhi_epi16(a, b), nHi));
}

inline void storeLines(uint8_t* out, __m128i y0, __m128i y1) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(_mm_srai_epi16(y0, 5), _mm_srai_epi16(y1, 5)));
}

// Writes the first four samples of two lines: bytes 0..3 and 8..11.
inline void storeHalfLines(uint8_t* out, __m128i y0, __m128i y1) {
    const __m128i p = _mm_packus_epi16(_mm_srai_epi16(y0, 5), _mm_srai_epi16(y1, 5));
    const uint32_t a = static_cast<uint32_t>(_mm_cvtsi128_si32(p));
    const uint32_t b = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(p, 8)));
    std::memcpy(out, &a, 4);
    std::memcpy(out + 8, &b, 4);
}

// True when every coefficient but the DC (lane 0 of row 0) is zero.
template <int Rows>
DV_BLOCK_INLINE bool onlyDC(const __m128i* rows) {
    __m128i acc = _mm_and_si128(rows[0], _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1));
    DV_UNROLL
    for (int h = 1; h < Rows; ++h) acc = _mm_or_si128(acc, rows[h]);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(acc, _mm_setzero_si128())) == 0xFFFF;
}

// The sample value of a block whose AC coefficients are all zero: with zero inputs every
// H() term of both passes is H(1, c), H(2, c) or H(4*0 + 1, c), all 0 for the positive
// constants, so pass 1 copies d[0] to every column of line 0 and zeros elsewhere, and
// pass 2 (8-point or 2-4-8) copies E0 = d[0] + bias to every line. Returns E0 in every
// lane.
DV_BLOCK_INLINE __m128i flatValue(__m128i row0, const int16_t* table, __m128i nLo, __m128i nHi) {
    const __m128i d = dequantRow(row0, table, nLo, nHi);  // d[0] in lane 0, zeros above
    const __m128i e = add(_mm_shufflelo_epi16(d, 0), splat(blockarith::kBias));
    return _mm_unpacklo_epi64(e, e);
}

// First step of a full-size decode: the shift clamped, the rows loaded and adjusted.
// Returns the right shift of the dequantisation products (7..14).
template <int BaseShift, int MinShift>
DV_BLOCK_INLINE int prepareFull(int16_t* coeffs, int shift, __m128i* r) {
    shift = blockarith::clampShift(shift, MinShift);
    return loadAdjusted<8>(coeffs, shift, BaseShift, r);
}

// The rest of a full-size decode from the adjusted rows r (which it overwrites).
template <bool Fields>
DV_BLOCK_INLINE void finishFull(uint8_t* out, __m128i* r, const int16_t* table, int n, int mode) {
    __m128i e[8];
    const __m128i nLo = _mm_cvtsi32_si128(n), nHi = _mm_cvtsi32_si128(16 - n);
    if (onlyDC<8>(r)) {
        const __m128i v = _mm_srai_epi16(flatValue(r[0], table, nLo, nHi), 5);
        const __m128i p = _mm_packus_epi16(v, v);
        DV_UNROLL
        for (int i = 0; i < 64; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), p);
        return;
    }
    DV_UNROLL
    for (int h = 0; h < 8; ++h) r[h] = dequantRow(r[h], table + 8 * h, nLo, nHi);
    idct8(r, e);    // e[X] lane v
    transpose8(e);  // e[v] lane X
    e[0] = add(e[0], splat(blockarith::kBias));
    if (Fields && mode != 0) stage248(e, r);
    else idct8(e, r);  // r[Y] lane X
    storeLines(out, r[0], r[1]);
    storeLines(out + 16, r[2], r[3]);
    storeLines(out + 32, r[4], r[5]);
    storeLines(out + 48, r[6], r[7]);
}

template <int BaseShift, int MinShift, bool Fields>
void decodeFull(uint8_t* out, int16_t* coeffs, const int16_t* table, int shift, int mode) {
    __m128i r[8];
    const int n = prepareFull<BaseShift, MinShift>(coeffs, shift, r);
    finishFull<Fields>(out, r, table, n, mode);
}

template <int BaseShift, int MinShift, bool Fields>
void decodeHalf(uint8_t* out, int16_t* coeffs, const int16_t* table, int shift, int mode) {
    shift = blockarith::clampShift(shift, MinShift);
    __m128i r[4], e[4];
    const int n = loadAdjusted<4>(coeffs, shift, BaseShift, r);
    const __m128i nLo = _mm_cvtsi32_si128(n), nHi = _mm_cvtsi32_si128(16 - n);
    // 8-8 only: the 2-4-8 field stage's H(1, -27146) is -1, so its DC-only result is not
    // flat. Rows h >= 4 do not take part at half size.
    if (!(Fields && mode != 0) && onlyDC<4>(r)) {
        const __m128i v = flatValue(r[0], table, nLo, nHi);
        storeHalfLines(out, v, v);
        storeHalfLines(out + 16, v, v);
        return;
    }
    DV_UNROLL
    for (int h = 0; h < 4; ++h) r[h] = dequantRow(r[h], table + 8 * h, nLo, nHi);
    idct4(r, e);  // e[X] lane v; lanes 0..3 are used
    // 4 x 4 transpose of lanes 0..3: e01 = (E0 | E1), e23 = (E2 | E3), lanes X.
    const __m128i a = _mm_unpacklo_epi16(e[0], e[1]), b = _mm_unpacklo_epi16(e[2], e[3]);
    const int16_t bias = blockarith::kBias;
    const __m128i e01 = add(_mm_unpacklo_epi32(a, b), _mm_setr_epi16(bias, bias, bias, bias, 0, 0, 0, 0));
    const __m128i e23 = _mm_unpackhi_epi32(a, b);
    __m128i y[4];
    if (Fields && mode != 0) {
        // Field sums of vertical frequencies 0 and 1 only (E0 and E2).
        const __m128i m3 = mulhi(add(e23, splat(1)), blockarith::kCMinus27146);
        y[0] = add(e01, e23);
        y[1] = sub(e01, m3);
        y[2] = add(e01, m3);
        y[3] = sub(e01, e23);
    } else {
        const __m128i x[4] = {e01, _mm_unpackhi_epi64(e01, e01), e23, _mm_unpackhi_epi64(e23, e23)};
        idct4(x, y);
    }
    storeHalfLines(out, y[0], y[1]);
    storeHalfLines(out + 16, y[2], y[3]);
}

}  // namespace

}  // namespace difkit
