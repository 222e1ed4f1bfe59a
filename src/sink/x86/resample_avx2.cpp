// SPDX-License-Identifier: BSD-2-Clause
// AVX2 resamplers (this file alone is built with AVX2 enabled; it is used only when the
// processor and the system have it). Each pair of taps (x[G*m + c], x[G*m + c + 1]) is
// summed with its two weights by one pmaddwd into 32-bit sums, exactly as the scalar twin
// sums them; the filters are compile-time constants, so every loop over taps unrolls.
#include <immintrin.h>

#include <cstdint>
#include <utility>

#include "sink/resample.h"
#include "sink/x86/resample_edges.h"

namespace difkit {

namespace {

// 3:4: eight groups per step, four in each 128-bit lane. The tap pairs are taken straight
// from the line bytes: a few loads put bytes G*m + c.. in the low lane and G*(m + 4) + c..
// in the high lane, and one pshufb per tap offset spreads the pairs of the four groups of
// each lane into 32-bit lanes of zero-extended samples. For 3:4 this measures a little
// faster than the widened layout of the 2:3 kernel below (which 3 inputs per group would
// need as three pair planes); for 2:3 it is slower.
template <const DVResampleFilter& F>
struct ShuffleKernel {
    static constexpr int G = F.groupIn;
    static constexpr int P = F.groupOut;
    static constexpr int kPairs = 8;  // enough for 16 taps

    static constexpr int minTap() { return DVResampleMinTap(F); }
    // Tap offset of the last pair of any phase.
    static constexpr int maxPairTap() { return DVResampleMaxPairTap(F); }
    // A lane's four groups span 3G + 2 bytes from the pair offset: one 16-byte load serves
    // the offsets c .. c + kSpan - 1.
    static constexpr int kSpan = 16 - (3 * G + 2) + 1;
    static constexpr int kLoads = (maxPairTap() - minTap()) / kSpan + 1;
    static constexpr int loadOf(int t) { return (t - minTap()) / kSpan; }
    static constexpr int baseOf(int k) { return minTap() + k * kSpan; }
    // The last step (groups m = groups - 8) reads up to byte G*m + 4G + base + 15, which
    // must stay inside the 16-byte margin after the n samples; the lowest byte read is
    // minTap(), inside the margin before them.
    static_assert(-8 * G + 4 * G + baseOf(kLoads - 1) + 15 < 16, "loads reach past the margin");
    static_assert(minTap() >= -16, "taps reach before the margin");
    static_assert(G == 3 && P == 4, "the 3:4 filter");

    struct Tables {
        alignas(32) uint8_t shuffle[kSpan][32];
        alignas(32) int32_t weight[P][kPairs][8];
    };
    static constexpr Tables makeTables() {
        Tables t{};
        for (int d = 0; d < kSpan; ++d)
            for (int lane = 0; lane < 2; ++lane)
                for (int i = 0; i < 4; ++i) {
                    uint8_t* b = t.shuffle[d] + 16 * lane + 4 * i;
                    b[0] = static_cast<uint8_t>(G * i + d);
                    b[1] = 0x80;
                    b[2] = static_cast<uint8_t>(G * i + d + 1);
                    b[3] = 0x80;
                }
        for (int p = 0; p < P; ++p)
            for (int j = 0; 2 * j < F.tapCount[p]; ++j) {
                const uint16_t a = static_cast<uint16_t>(F.taps[p][2 * j]);
                const uint16_t b = 2 * j + 1 < F.tapCount[p] ? static_cast<uint16_t>(F.taps[p][2 * j + 1]) : 0;
                for (int k = 0; k < 8; ++k)
                    t.weight[p][j][k] = static_cast<int32_t>(a | (static_cast<uint32_t>(b) << 16));
            }
        return t;
    }
    static constexpr Tables kTables = makeTables();

    template <int p, int j>
    static inline __m256i pairSum(const __m256i* loads) {
        constexpr int t = F.firstTap[p] + 2 * j;
        constexpr int k = loadOf(t);
        constexpr int d = t - baseOf(k);
        const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(kTables.shuffle[d]));
        const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(kTables.weight[p][j]));
        return _mm256_madd_epi16(_mm256_shuffle_epi8(loads[k], mask), w);
    }

    template <int p, int... js>
    static inline __m256i phase(const __m256i* loads, std::integer_sequence<int, js...>) {
        __m256i s = _mm256_set1_epi32(1023);
        ((s = _mm256_add_epi32(s, pairSum<p, js>(loads))), ...);
        return _mm256_srai_epi32(s, 11);
    }
    template <int p>
    static inline __m256i phase(const __m256i* loads) {
        return phase<p>(loads, std::make_integer_sequence<int, (F.tapCount[p] + 1) / 2>());
    }

    template <int... ks>
    static inline void load(const uint8_t* x, __m256i* loads, std::integer_sequence<int, ks...>) {
        ((loads[ks] = _mm256_inserti128_si256(
              _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + baseOf(ks)))),
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 4 * G + baseOf(ks))), 1)),
         ...);
    }

    // Outputs of the eight groups from x = line + G*m on.
    static inline void step(const uint8_t* x, uint8_t* o) {
        __m256i loads[kLoads];
        load(x, loads, std::make_integer_sequence<int, kLoads>());
        const __m256i a = _mm256_packs_epi32(phase<0>(loads), phase<1>(loads));
        const __m256i b = _mm256_packs_epi32(phase<2>(loads), phase<3>(loads));
        // Per lane: phase 0 of its four groups, then phases 1, 2, 3; into group order.
        const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                               9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        const __m256i v = _mm256_shuffle_epi8(_mm256_packus_epi16(a, b), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
    }

    static void run(uint8_t* line, int n, uint8_t* out) {
        extendEdges(line, n);
        const int groups = n / G;
        const int vecGroups = groups / 8 * 8;
        for (int m = 0; m < vecGroups; m += 8) step(line + G * m, out + P * m);
        DVResampleGroups(F, line, vecGroups, groups, out);
    }
};

// 2:3: sixteen groups per step, one in each 32-bit lane of two vectors. The line is
// widened to 16 bits once, so that the pairs (x[2m + c], x[2m + c + 1]) of eight
// consecutive groups at any tap offset c are one vector load at 2m + c, and each load
// serves every phase with a pair at that offset.
template <const DVResampleFilter& F>
struct PairKernel {
    static constexpr int G = F.groupIn;
    static constexpr int P = F.groupOut;
    static constexpr int kMaxGroups = 1920 / G;  // longest supported line: 1920 samples

    static constexpr int minTap() {
        int t = 0;
        for (int p = 0; p < P; ++p) t = F.firstTap[p] < t ? F.firstTap[p] : t;
        return t;
    }
    // One past the highest sample a pair of any phase reaches, relative to G*m.
    static constexpr int maxReach() {
        int t = 0;
        for (int p = 0; p < P; ++p) {
            const int last = F.firstTap[p] + 2 * ((F.tapCount[p] + 1) / 2);
            t = last > t ? last : t;
        }
        return t;
    }
    // The taps stay inside the line's 16-byte margins for every group of the line.
    static_assert(minTap() >= -16 && maxReach() - G <= 16, "taps reach beyond the margins");
    static_assert(G == 2 && P == 3, "the widened line holds the pairs of 2 inputs per group");

    static constexpr int32_t pairWeight(int p, int j) {
        const uint16_t a = static_cast<uint16_t>(F.taps[p][2 * j]);
        const uint16_t b = 2 * j + 1 < F.tapCount[p] ? static_cast<uint16_t>(F.taps[p][2 * j + 1]) : 0;
        return static_cast<int32_t>(a | (static_cast<uint32_t>(b) << 16));
    }

    // The pairs at tap offset c of the eight groups from m.
    template <int c>
    static inline __m256i pairs(const int16_t* wide, int m) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wide + 2 * m + c));
    }

    static constexpr int pairCount(int p) { return (F.tapCount[p] + 1) / 2; }
    // Highest pair offset of any phase.
    static constexpr int maxPairTap() {
        int t = minTap();
        for (int p = 0; p < P; ++p) {
            const int last = F.firstTap[p] + 2 * pairCount(p) - 2;
            t = last > t ? last : t;
        }
        return t;
    }
    // Pair index of phase p at tap offset c, or -1 when the phase has no pair there.
    static constexpr int pairAt(int p, int c) {
        const int d = c - F.firstTap[p];
        return d >= 0 && d % 2 == 0 && d / 2 < pairCount(p) ? d / 2 : -1;
    }

    // The sums of every phase, sixteen groups: acc[p][0] groups m..m+7, acc[p][1] m+8..m+15.
    struct Sums {
        __m256i acc[P][2];
    };

    // Keeps a sum in its register as it is built: left free, the compiler computes all
    // products first and sums them from the stack.
    static inline void keep(__m256i& v) {
#if defined(__GNUC__) || defined(__clang__)
        __asm__("" : "+x"(v));
#else
        (void)v;
#endif
    }

    template <int c, int p>
    static inline void addPair(Sums& s, __m256i d0, __m256i d1) {
        if constexpr (pairAt(p, c) >= 0) {
            const __m256i w = _mm256_set1_epi32(pairWeight(p, pairAt(p, c)));
            s.acc[p][0] = _mm256_add_epi32(s.acc[p][0], _mm256_madd_epi16(d0, w));
            s.acc[p][1] = _mm256_add_epi32(s.acc[p][1], _mm256_madd_epi16(d1, w));
            keep(s.acc[p][0]);
            keep(s.acc[p][1]);
        }
    }

    // Every phase's pair at tap offset c: the pairs are loaded once for all phases.
    template <int c, int... ps>
    static inline void addOffset(Sums& s, const int16_t* wide, int m, std::integer_sequence<int, ps...>) {
        const __m256i d0 = pairs<c>(wide, m), d1 = pairs<c>(wide, m + 8);
        (addPair<c, ps>(s, d0, d1), ...);
    }

    template <int... ks>
    static inline void addOffsets(Sums& s, const int16_t* wide, int m, std::integer_sequence<int, ks...>) {
        (addOffset<minTap() + ks>(s, wide, m, std::make_integer_sequence<int, P>()), ...);
    }

    // Phase p of the sums as 16-bit results: groups m..m+3, m+8..m+11 in the low lane and
    // m+4..m+7, m+12..m+15 in the high one (the lane order of packs).
    template <int p>
    static inline __m256i finish(const Sums& s) {
        return _mm256_packs_epi32(_mm256_srai_epi32(s.acc[p][0], 11), _mm256_srai_epi32(s.acc[p][1], 11));
    }

    // Outputs of the sixteen groups from m.
    static inline void step(const int16_t* wide, int m, uint8_t* o) {
        Sums s;
        for (int p = 0; p < P; ++p) s.acc[p][0] = s.acc[p][1] = _mm256_set1_epi32(1023);
        addOffsets(s, wide, m, std::make_integer_sequence<int, maxPairTap() - minTap() + 1>());
        const __m256i v01 = _mm256_packus_epi16(finish<0>(s), finish<1>(s));
        const __m256i p2 = finish<2>(s);
        const __m256i v2 = _mm256_packus_epi16(p2, p2);
        // Per lane: 8 groups (a..a+3, b..b+3) of phases 0, 1 and 2 as 24 bytes.
        const __m256i pairs01 = _mm256_unpacklo_epi8(v01, _mm256_srli_si256(v01, 8));
        const __m256i z = _mm256_setzero_si256();
        const __m256i q2 = _mm256_unpacklo_epi8(v2, z);
        const __m256i quadA = _mm256_unpacklo_epi16(pairs01, q2);  // (p0 p1 p2 0) of a..a+3
        const __m256i quadB = _mm256_unpackhi_epi16(pairs01, q2);  // of b..b+3
        const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                                                 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const __m256i sa = _mm256_shuffle_epi8(quadA, squeeze);  // 12 bytes per lane
        const __m256i sb = _mm256_shuffle_epi8(quadB, squeeze);
        const __m256i idx = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
        const __m256i a = _mm256_permutevar8x32_epi32(sa, idx);  // groups a..a+7: 24 bytes
        const __m256i b = _mm256_permutevar8x32_epi32(sb, idx);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(a));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(a, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 24), _mm256_castsi256_si128(b));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 40), _mm256_extracti128_si256(b, 1));
    }

    // The mirror edge extension of DVResampleExtendEdges, 16 bytes at a time.
    static inline void extendEdges(uint8_t* line, int n) {
        const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + n - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line - 16), _mm_shuffle_epi8(head, reverse));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + n), _mm_shuffle_epi8(tail, reverse));
    }

    // w[k] = line[k] for k in [-16, n + 16), the line with its margins.
    static void widen(const uint8_t* line, int n, int16_t* w) {
        int k = -16;
        for (; k + 16 <= n + 16; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + k));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + k), _mm256_cvtepu8_epi16(v));
        }
        for (; k < n + 16; ++k) w[k] = line[k];
    }

    static void run(uint8_t* line, int n, uint8_t* out) {
        extendEdges(line, n);
        const int groups = n / G;
        // Lines longer than the pair storage (never passed by the sinks) take the scalar path.
        const int vecGroups = groups <= kMaxGroups ? groups / 16 * 16 : 0;
        if (vecGroups) {
            alignas(32) int16_t wide[2 * kMaxGroups + 64];
            widen(line, n, wide + 16);
            for (int m = 0; m < vecGroups; m += 16) step(wide + 16, m, out + P * m);
        }
        for (int m = vecGroups; m < groups; ++m) {
            const uint8_t* x = line + G * m;
            for (int p = 0; p < P; ++p) {
                int32_t s = 0;
                for (int t = 0; t < F.tapCount[p]; ++t) s += F.taps[p][t] * x[F.firstTap[p] + t];
                const int32_t v = (s + 1023) >> 11;
                out[P * m + p] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
};

void resample_3to4_avx2(uint8_t* line, int n, uint8_t* out) { ShuffleKernel<DVFilter3to4>::run(line, n, out); }
void resample_2to3_avx2(uint8_t* line, int n, uint8_t* out) { PairKernel<DVFilter2to3>::run(line, n, out); }

}  // namespace

void DVResampleDspInit_avx2(DVResampleDsp* dsp) {
    dsp->resample3to4 = resample_3to4_avx2;
    dsp->resample2to3 = resample_2to3_avx2;
}

}  // namespace difkit
