// SPDX-License-Identifier: BSD-2-Clause
// AVX-512 resamplers (this file alone is built with AVX-512 F, BW, VBMI and VNNI enabled;
// it is used only when the processor and the system have them all).
//
// Sixteen groups per step, one in each 32-bit lane. One masked load takes the bytes all
// taps of the sixteen groups reach; per tap offset t one vpermb spreads the pairs
// (x[G*m + t], x[G*m + t + 1]) of the sixteen groups into zero-extended 16-bit pairs,
// and vpdpwssd adds their weighted sums into the phase's 32-bit sums, exactly as the
// scalar twin sums them. The 2:3 filter is symmetric enough to fold: its kernel adds
// (or subtracts) the mirrored samples first and needs half the vpdpwssd.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the deliberately undefined pass-through operand of the unmasked AVX-512
// intrinsics for a read of an uninitialised value.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstdint>
#include <utility>

#include "sink/resample.h"
#include "sink/x86/resample_edges.h"

namespace difkit {

namespace {

// Seen as constants, the weights would be rebuilt from immediates in every step: the
// tables are reached through a pointer the compiler cannot see through.
template <class T>
inline const T* opaque(const T* p) {
#if defined(__GNUC__) || defined(__clang__)
    __asm__("" : "+r"(p));
#endif
    return p;
}

template <const DVResampleFilter& F>
struct Kernel512 {
    static constexpr int G = F.groupIn;
    static constexpr int P = F.groupOut;
    static constexpr int kPairs = 11;  // enough for 21 taps
    static_assert(P == 4, "four phases a group (the 2:3 filter has its own kernel)");

    static constexpr int minTap() { return DVResampleMinTap(F); }
    static constexpr int maxPairTap() { return DVResampleMaxPairTap(F); }
    // Bytes from G*m + minTap() that a step reads: the second sample of the last pair of
    // group m + 15.
    static constexpr int kReach = 15 * G + maxPairTap() + 1 - minTap() + 1;
    static_assert(kReach <= 64, "a step's taps span more than one register");
    // The last step (m = groups - 16) reads up to byte n - 16G + minTap() + kReach - 1.
    static_assert(-16 * G + minTap() + kReach - 1 < 16, "taps reach past the margin");
    static_assert(minTap() >= -16, "taps reach before the margin");

    struct Tables {
        alignas(64) uint8_t index[maxPairTap() - minTap() + 1][64];
        // Each pair's weights in all sixteen lanes: a full-width memory operand of
        // vpdpwssd (a broadcast of a constant would take two more instructions).
        alignas(64) int32_t weight[P][kPairs][16];
    };
    static constexpr Tables makeTables() {
        Tables t{};
        for (int d = 0; d <= maxPairTap() - minTap(); ++d)
            for (int i = 0; i < 16; ++i) {
                uint8_t* b = t.index[d] + 4 * i;
                b[0] = static_cast<uint8_t>(G * i + d);
                b[2] = static_cast<uint8_t>(G * i + d + 1);
            }
        for (int p = 0; p < P; ++p)
            for (int j = 0; 2 * j < F.tapCount[p]; ++j) {
                const uint16_t a = static_cast<uint16_t>(F.taps[p][2 * j]);
                const uint16_t b = 2 * j + 1 < F.tapCount[p] ? static_cast<uint16_t>(F.taps[p][2 * j + 1]) : 0;
                for (int k = 0; k < 16; ++k)
                    t.weight[p][j][k] = static_cast<int32_t>(a | (static_cast<uint32_t>(b) << 16));
            }
        return t;
    }
    static constexpr Tables kTables = makeTables();

    template <int p, int j>
    static inline __m512i pairAcc(__m512i acc, __m512i bytes, const Tables* tables) {
        constexpr int d = F.firstTap[p] + 2 * j - minTap();
        const __m512i index = _mm512_load_si512(kTables.index[d]);
        // Even bytes from the index, odd bytes zero: the samples widened.
        const __m512i pairs = _mm512_maskz_permutexvar_epi8(0x5555555555555555ull, index, bytes);
        return _mm512_dpwssd_epi32(acc, pairs, _mm512_load_si512(tables->weight[p][j]));
    }

    template <int p, int... js>
    static inline __m512i phase(__m512i bytes, const Tables* tables, std::integer_sequence<int, js...>) {
        __m512i s = _mm512_set1_epi32(1023);
        ((s = pairAcc<p, js>(s, bytes, tables)), ...);
        return _mm512_srai_epi32(s, 11);
    }
    template <int p>
    static inline __m512i phase(__m512i bytes, const Tables* tables) {
        return phase<p>(bytes, tables, std::make_integer_sequence<int, (F.tapCount[p] + 1) / 2>());
    }

    // Outputs of the sixteen groups from x = line + G*m on.
    static inline void step(const uint8_t* x, uint8_t* o, const Tables* tables) {
        constexpr __mmask64 reach = kReach == 64 ? ~0ull : (1ull << kReach) - 1;
        const __m512i bytes = _mm512_maskz_loadu_epi8(reach, x + minTap());
        const __m512i a = _mm512_packs_epi32(phase<0>(bytes, tables), phase<1>(bytes, tables));
        const __m512i b = _mm512_packs_epi32(phase<2>(bytes, tables), phase<3>(bytes, tables));
        // Per 128-bit lane: phase 0 of its four groups, then phases 1, 2, 3.
        const __m512i order = _mm512_set4_epi32(0x0F0B0703, 0x0E0A0602, 0x0D090501, 0x0C080400);
        _mm512_storeu_si512(o, _mm512_shuffle_epi8(_mm512_packus_epi16(a, b), order));
    }

    static void run(uint8_t* line, int n, uint8_t* out) {
        extendEdges(line, n);
        const int groups = n / G;
        const int vecGroups = groups / 16 * 16;
        const Tables* tables = opaque(&kTables);
        for (int m = 0; m < vecGroups; m += 16) step(line + G * m, out + P * m, tables);
        DVResampleGroups(F, line, vecGroups, groups, out);
    }
};

// 2:3 with its symmetry folded in. Phase 0 is symmetric about sample 2m:
//   p0 = w0[10] x[0] + sum over k = 1..10 of w0[10 + k] (x[-k] + x[k]);
// phase 2 is phase 1 mirrored about 2m + 1 (w2[t] = w1[20 - t], both from 2m - 9), so with
// u = 0..9 and a = x[-9 + u], b = x[11 - u] the sum S = p1 + p2 and the difference
// D = p1 - p2 are
//   S = 2 w1[10] x[1] + sum of (w1[u] + w1[20 - u]) (a + b),
//   D =                 sum of (w1[u] - w1[20 - u]) (a - b),
// and p1 = (S + D) / 2, p2 = (S - D) / 2 exactly: the outputs (p + 1023) >> 11 are
// (S +- D + 2046) >> 12. The same integers as the scalar twin's sums, with 17 vpdpwssd a
// step instead of 33; the sums and differences of two samples fit 16-bit lanes.
template <const DVResampleFilter& F>
struct Fold2to3 {
    static constexpr bool hasShape() {
        if (F.groupIn != 2 || F.groupOut != 3 || F.firstTap[0] != -10 || F.firstTap[1] != -9 || F.firstTap[2] != -9)
            return false;
        for (int p = 0; p < 3; ++p)
            if (F.tapCount[p] != 21) return false;
        for (int t = 0; t < 21; ++t)
            if (F.taps[0][t] != F.taps[0][20 - t] || F.taps[2][t] != F.taps[1][20 - t]) return false;
        return true;
    }
    static_assert(hasShape(), "the folding needs the 2:3 filter's symmetries");
    // The 64 bytes of a step start at 2m - 16 (the last step's end at n + 15 stays inside
    // the margin); samples x[-10] .. x[11] of group m + 15 lie at 36 .. 57.
    static constexpr int kBase = -16;

    struct Tables {
        // Index vectors: lane i takes the bytes of x[k1], x[k2] of group m + i.
        alignas(64) uint8_t minus[5][64];  // x[-(2j+1)], x[-(2j+2)]
        alignas(64) uint8_t plus[5][64];   // x[2j+1], x[2j+2]
        alignas(64) uint8_t low[5][64];    // x[-9 + 2j], x[-8 + 2j]
        alignas(64) uint8_t high[5][64];   // x[11 - 2j], x[10 - 2j]
        alignas(64) uint8_t centre0[64];   // x[0], x[0]
        alignas(64) uint8_t centre1[64];   // x[1], x[1]
        alignas(64) int32_t w0[5][16];
        alignas(64) int32_t w0Centre[16];
        alignas(64) int32_t wSum[5][16];
        alignas(64) int32_t wSumCentre[16];
        alignas(64) int32_t wDiff[5][16];
        // Per 128-bit lane bytes 4p + g of phase p, group g; out 3g + p of all lanes.
        alignas(64) uint8_t order[64];
    };
    static constexpr int32_t pack(int a, int b) {
        return static_cast<int32_t>(static_cast<uint16_t>(a) | (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16));
    }
    static constexpr void indexes(uint8_t* v, int k1, int k2) {
        for (int i = 0; i < 16; ++i) {
            v[4 * i] = static_cast<uint8_t>(2 * i + k1 - kBase);
            v[4 * i + 2] = static_cast<uint8_t>(2 * i + k2 - kBase);
        }
    }
    static constexpr void fill(int32_t* w, int32_t v) {
        for (int k = 0; k < 16; ++k) w[k] = v;
    }
    static constexpr Tables makeTables() {
        Tables t{};
        const int16_t* w0 = F.taps[0];
        const int16_t* w1 = F.taps[1];
        for (int j = 0; j < 5; ++j) {
            indexes(t.minus[j], -(2 * j + 1), -(2 * j + 2));
            indexes(t.plus[j], 2 * j + 1, 2 * j + 2);
            fill(t.w0[j], pack(w0[11 + 2 * j], w0[12 + 2 * j]));
            indexes(t.low[j], -9 + 2 * j, -8 + 2 * j);
            indexes(t.high[j], 11 - 2 * j, 10 - 2 * j);
            fill(t.wSum[j], pack(w1[2 * j] + w1[20 - 2 * j], w1[2 * j + 1] + w1[19 - 2 * j]));
            fill(t.wDiff[j], pack(w1[2 * j] - w1[20 - 2 * j], w1[2 * j + 1] - w1[19 - 2 * j]));
        }
        indexes(t.centre0, 0, 0);
        fill(t.w0Centre, pack(w0[10], 0));
        indexes(t.centre1, 1, 1);
        fill(t.wSumCentre, pack(w1[10], w1[10]));
        for (int lane = 0; lane < 4; ++lane)
            for (int g = 0; g < 4; ++g)
                for (int p = 0; p < 3; ++p)
                    t.order[12 * lane + 3 * g + p] = static_cast<uint8_t>(16 * lane + 4 * p + g);
        return t;
    }
    static constexpr Tables kTables = makeTables();

    static inline __m512i spread(const uint8_t* index, __m512i bytes) {
        // Even bytes from the index, odd bytes zero: the samples widened.
        return _mm512_maskz_permutexvar_epi8(0x5555555555555555ull, _mm512_load_si512(index), bytes);
    }

    static inline void step(const uint8_t* x, uint8_t* o, const Tables* t) {
        const __m512i bytes = _mm512_loadu_si512(x + kBase);
        __m512i p0 = _mm512_set1_epi32(1023);
        __m512i sum = _mm512_set1_epi32(2046);
        __m512i diff = _mm512_setzero_si512();
#if defined(__GNUC__)
#pragma GCC unroll 5
#endif
        for (int j = 0; j < 5; ++j) {
            const __m512i folded = _mm512_add_epi16(spread(t->minus[j], bytes), spread(t->plus[j], bytes));
            p0 = _mm512_dpwssd_epi32(p0, folded, _mm512_load_si512(t->w0[j]));
            const __m512i a = spread(t->low[j], bytes), b = spread(t->high[j], bytes);
            sum = _mm512_dpwssd_epi32(sum, _mm512_add_epi16(a, b), _mm512_load_si512(t->wSum[j]));
            diff = _mm512_dpwssd_epi32(diff, _mm512_sub_epi16(a, b), _mm512_load_si512(t->wDiff[j]));
        }
        p0 = _mm512_dpwssd_epi32(p0, spread(t->centre0, bytes), _mm512_load_si512(t->w0Centre));
        sum = _mm512_dpwssd_epi32(sum, spread(t->centre1, bytes), _mm512_load_si512(t->wSumCentre));
        const __m512i q0 = _mm512_srai_epi32(p0, 11);
        const __m512i q1 = _mm512_srai_epi32(_mm512_add_epi32(sum, diff), 12);
        const __m512i q2 = _mm512_srai_epi32(_mm512_sub_epi32(sum, diff), 12);
        const __m512i a = _mm512_packs_epi32(q0, q1), b = _mm512_packs_epi32(q2, q2);
        const __m512i v = _mm512_permutexvar_epi8(_mm512_load_si512(t->order), _mm512_packus_epi16(a, b));
        _mm512_mask_storeu_epi8(o, (1ull << 48) - 1, v);
    }

    static void run(uint8_t* line, int n, uint8_t* out) {
        extendEdges(line, n);
        const int groups = n / 2;
        const int vecGroups = groups / 16 * 16;
        const Tables* tables = opaque(&kTables);
        for (int m = 0; m < vecGroups; m += 16) step(line + 2 * m, out + 3 * m, tables);
        DVResampleGroups(F, line, vecGroups, groups, out);
    }
};

void resample_3to4_avx512(uint8_t* line, int n, uint8_t* out) { Kernel512<DVFilter3to4>::run(line, n, out); }
void resample_2to3_avx512(uint8_t* line, int n, uint8_t* out) { Fold2to3<DVFilter2to3>::run(line, n, out); }

}  // namespace

void DVResampleDspInit_avx512(DVResampleDsp* dsp) {
    dsp->resample3to4 = resample_3to4_avx512;
    dsp->resample2to3 = resample_2to3_avx512;
}

}  // namespace difkit
