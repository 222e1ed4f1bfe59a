// SPDX-License-Identifier: BSD-2-Clause
// Scalar block decoders: the reference for the vector versions, which must match them
// byte for byte. Every intermediate value is a signed 16-bit lane value and every sum
// wraps modulo 2^16, exactly as eight-lane 16-bit vector arithmetic does; only the final
// samples saturate.
#include "decode/block.h"

#include "base/kernel_isa.h"
#include "decode/block_arith.h"

namespace difkit {

namespace {

using blockarith::add;
using blockarith::mulhi;
using blockarith::sub;
using blockarith::wrap;

inline int16_t twice(int16_t a) { return wrap(a * 2); }
inline int16_t times4(int16_t a) { return wrap(a * 4); }

inline uint8_t saturate(int16_t y) {
    const int v = y >> 5;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// 8-point inverse transform. The odd outputs come out scaled by cos(pi/8); the
// dequantisation tables compensate.
void idct8(const int16_t* x, int16_t* y) {
    const int16_t k1 = sub(x[5], x[3]), k2 = add(x[3], x[5]);
    const int16_t k3 = sub(x[1], x[7]), k4 = add(x[1], x[7]);
    const int16_t u0 = mulhi(add(twice(add(k2, k4)), 1), blockarith::kC30274);
    const int16_t u1 = sub(add(mulhi(add(twice(sub(k3, k1)), 1), blockarith::kC23170), k3), u0);
    const int16_t u2 = sub(mulhi(add(times4(sub(k4, k2)), 2), blockarith::kC21407), u1);
    const int16_t u3 = sub(add(mulhi(add(twice(add(k1, k3)), 1), blockarith::kC23170), k1), u2);
    const int16_t m = add(x[2], x[6]);
    const int16_t o = sub(mulhi(add(times4(sub(x[2], x[6])), 1), blockarith::kC23170), m);
    const int16_t p0 = add(x[0], x[4]), p1 = sub(x[0], x[4]);
    const int16_t t0 = add(p0, m), t3 = sub(p0, m), t1 = add(p1, o), t2 = sub(p1, o);
    y[0] = add(t0, u0);
    y[7] = sub(t0, u0);
    y[1] = add(t1, u1);
    y[6] = sub(t1, u1);
    y[2] = add(t2, u2);
    y[5] = sub(t2, u2);
    y[3] = add(t3, u3);
    y[4] = sub(t3, u3);
}

// Vertical stage of 2-4-8 blocks: two 4-point transforms over the field sums (even
// inputs) and field differences (odd inputs); even lines take sum + difference, odd
// lines sum - difference.
void stage248(const int16_t* e, int16_t* y) {
    const int16_t d23 = sub(e[2], e[3]), d67 = sub(e[6], e[7]);
    const int16_t s23 = add(e[2], e[3]), s67 = add(e[6], e[7]);
    const int16_t m1 = add(d23, mulhi(add(d67, 1), blockarith::kC27146));
    const int16_t m2 = sub(d67, mulhi(add(d23, 1), blockarith::kC27146));
    const int16_t m3 = sub(s67, mulhi(add(s23, 1), blockarith::kC27146));
    const int16_t m4 = add(s23, mulhi(add(s67, 1), blockarith::kC27146));
    const int16_t d01 = sub(e[0], e[1]), d45 = sub(e[4], e[5]);
    const int16_t s01 = add(e[0], e[1]), s45 = add(e[4], e[5]);
    const int16_t l1 = add(d45, d01), l2 = sub(d01, d45);
    const int16_t l3 = add(s45, s01), l4 = sub(s01, s45);
    y[0] = add(l3, m4);
    y[1] = add(l1, m1);
    y[2] = sub(l4, m3);
    y[3] = sub(l2, m2);
    y[4] = add(l4, m3);
    y[5] = add(l2, m2);
    y[6] = sub(l3, m4);
    y[7] = sub(l1, m1);
}

// 4-point inverse transform of the half-size decoders.
void idct4(const int16_t* x, int16_t* y) {
    const int16_t m2 = mulhi(add(twice(x[2]), 1), blockarith::kC23170);
    const int16_t j0 = static_cast<int16_t>(add(mulhi(add(twice(add(x[1], x[3])), 1), blockarith::kC23170), x[1]) >> 1);
    const int16_t j1 = static_cast<int16_t>(sub(mulhi(add(twice(sub(x[1], x[3])), 1), blockarith::kC23170), x[3]) >> 1);
    const int16_t a = add(x[0], m2), b = sub(x[0], m2);
    y[0] = add(a, j0);
    y[3] = sub(a, j0);
    y[1] = add(b, j1);
    y[2] = sub(b, j1);
}

// Adjusts the stored coefficients to the shift and returns the right shift of the
// dequantisation products. The DC keeps the scale 16 x DC for every shift.
int adjustForShift(int16_t* c, int shift, int baseShift) {
    if (shift < 0) {
        c[0] = wrap(c[0] * (1 << -shift));
    } else if (shift == 4) {
        const int16_t dc = c[0];
        for (int k = 0; k < 64; ++k) c[k] = twice(c[k]);
        c[0] = static_cast<int16_t>(dc >> 3);
    } else {
        c[0] = static_cast<int16_t>(c[0] >> shift);
    }
    return baseShift - (shift < 3 ? shift : 3);
}

// Dequantises rows h = 0 .. rows-1 (8 coefficients each) into d.
void dequant(const int16_t* c, const int16_t* table, int n, int rows, int16_t* d) {
    for (int k = 0; k < 8 * rows; ++k) d[k] = wrap((c[k] * table[k]) >> n);
}

template <int BaseShift, int MinShift, bool Fields>
void decodeFull(uint8_t* out, int16_t* coeffs, const int16_t* table, int shift, int mode) {
    shift = blockarith::clampShift(shift, MinShift);
    const int n = adjustForShift(coeffs, shift, BaseShift);
    int16_t d[64];
    dequant(coeffs, table, n, 8, d);
    int16_t r[8][8];  // r[X][v]: pass-1 output, column X, vertical frequency v
    for (int v = 0; v < 8; ++v) {
        int16_t x[8], y[8];
        for (int h = 0; h < 8; ++h) x[h] = d[8 * h + v];
        idct8(x, y);
        for (int X = 0; X < 8; ++X) r[X][v] = y[X];
    }
    const bool fields = Fields && mode != 0;
    for (int X = 0; X < 8; ++X) {
        int16_t e[8], y[8];
        for (int v = 0; v < 8; ++v) e[v] = r[X][v];
        e[0] = add(e[0], blockarith::kBias);
        if (fields) stage248(e, y);
        else idct8(e, y);
        for (int Y = 0; Y < 8; ++Y) out[8 * Y + X] = saturate(y[Y]);
    }
}

template <int BaseShift, int MinShift, bool Fields>
void decodeHalf(uint8_t* out, int16_t* coeffs, const int16_t* table, int shift, int mode) {
    shift = blockarith::clampShift(shift, MinShift);
    const int n = adjustForShift(coeffs, shift, BaseShift);
    int16_t d[32];
    dequant(coeffs, table, n, 4, d);
    int16_t r[4][4];  // r[X][v] for the vertical frequencies pass 2 reads
    for (int v = 0; v < 4; ++v) {
        int16_t x[4], y[4];
        for (int h = 0; h < 4; ++h) x[h] = d[8 * h + v];
        idct4(x, y);
        for (int X = 0; X < 4; ++X) r[X][v] = y[X];
    }
    const bool fields = Fields && mode != 0;
    for (int X = 0; X < 4; ++X) {
        const int16_t e0 = add(r[X][0], blockarith::kBias);
        int16_t y[4];
        if (fields) {
            // Field sums of vertical frequencies 0 and 1 only.
            const int16_t e2 = r[X][2];
            const int16_t m3 = mulhi(add(e2, 1), blockarith::kCMinus27146);
            y[0] = add(e0, e2);
            y[1] = sub(e0, m3);
            y[2] = add(e0, m3);
            y[3] = sub(e0, e2);
        } else {
            const int16_t e[4] = {e0, r[X][1], r[X][2], r[X][3]};
            idct4(e, y);
        }
        for (int Y = 0; Y < 4; ++Y) out[8 * Y + X] = saturate(y[Y]);
    }
}

void decode_sd_c(uint8_t* out, int16_t* coeffs, const int16_t* table, int shift, int mode) {
    decodeFull<13, -1, true>(out, coeffs, table, shift, mode);
}
void decode_sd_half_c(uint8_t* out, int16_t* coeffs, const int16_t* table, int shift, int mode) {
    decodeHalf<13, -1, true>(out, coeffs, table, shift, mode);
}
void decode_hd_c(uint8_t* out, int16_t* coeffs, const int16_t* table, int shift, int mode) {
    decodeFull<10, -3, false>(out, coeffs, table, shift, mode);
}
void decode_hd_half_c(uint8_t* out, int16_t* coeffs, const int16_t* table, int shift, int mode) {
    decodeHalf<10, -1, false>(out, coeffs, table, shift, mode);
}

void decode_sd_pair_c(uint8_t* outA, uint8_t* outB, int16_t* coeffsA, int16_t* coeffsB, const int16_t* tableA,
                      const int16_t* tableB, int shiftA, int shiftB, int modeA, int modeB) {
    decode_sd_c(outA, coeffsA, tableA, shiftA, modeA);
    decode_sd_c(outB, coeffsB, tableB, shiftB, modeB);
}
void decode_hd_pair_c(uint8_t* outA, uint8_t* outB, int16_t* coeffsA, int16_t* coeffsB, const int16_t* tableA,
                      const int16_t* tableB, int shiftA, int shiftB, int modeA, int modeB) {
    decode_hd_c(outA, coeffsA, tableA, shiftA, modeA);
    decode_hd_c(outB, coeffsB, tableB, shiftB, modeB);
}

}  // namespace

#if DIFKIT_HAVE_X86
void DVBlockDspInit_sse2(DVBlockDsp* dsp);
void DVBlockDspInit_avx2(DVBlockDsp* dsp);
#endif

void DVBlockDspInit(DVBlockDsp* dsp, uint32_t isa) {
    dsp->decodeSD = decode_sd_c;
    dsp->decodeSDHalf = decode_sd_half_c;
    dsp->decodeHD = decode_hd_c;
    dsp->decodeHDHalf = decode_hd_half_c;
    dsp->decodeSDPair = decode_sd_pair_c;
    dsp->decodeHDPair = decode_hd_pair_c;
#if DIFKIT_HAVE_X86
    if (isa & DV_ISA_SSE2) DVBlockDspInit_sse2(dsp);
    if (DVIsaHas(isa, DV_ISA_SSE2 | DV_ISA_AVX2)) DVBlockDspInit_avx2(dsp);
#else
    (void)isa;
#endif
}

const DVBlockDsp& DVGetBlockDsp() { return DVKernelTable<DVBlockDsp, DVBlockDspInit>(); }

}  // namespace difkit
