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

// The weights of tap pair j of phase p (taps 2j and 2j + 1 from the phase's first, the
// second 0 past its last) as 16-bit halves of a 32-bit lane, eight times: the vectors the
// kernels multiply by. The kernels load them through a pointer the compiler cannot see
// through (`opaque`): knowing the values, it builds them from immediates in every step,
// which costs more than one load shared by the step's blocks of groups.
template <const DVResampleFilter& F>
struct PairWeights {
    static constexpr int kMaxPairs = 11;  // 21 taps
    static constexpr int pairCount(int p) { return (F.tapCount[p] + 1) / 2; }
    static constexpr int32_t pairWeight(int p, int j) {
        const uint16_t a = static_cast<uint16_t>(F.taps[p][2 * j]);
        const uint16_t b = 2 * j + 1 < F.tapCount[p] ? static_cast<uint16_t>(F.taps[p][2 * j + 1]) : 0;
        return static_cast<int32_t>(a | (static_cast<uint32_t>(b) << 16));
    }
    alignas(32) int32_t w[4][kMaxPairs][8];

    static constexpr PairWeights make() {
        PairWeights t{};
        for (int p = 0; p < F.groupOut; ++p)
            for (int j = 0; j < pairCount(p); ++j)
                for (int k = 0; k < 8; ++k) t.w[p][j][k] = pairWeight(p, j);
        return t;
    }
    static constexpr bool fits() {
        for (int p = 0; p < F.groupOut; ++p)
            if (pairCount(p) > kMaxPairs) return false;
        return F.groupOut <= 4;
    }
    static_assert(fits(), "more tap pairs than the table holds");

    // Pair j of phase p, loaded.
    inline __m256i load(int p, int j) const { return _mm256_load_si256(reinterpret_cast<const __m256i*>(w[p][j])); }
};

template <const DVResampleFilter& F>
inline constexpr PairWeights<F> kPairWeights = PairWeights<F>::make();

template <typename T>
inline const T* opaque(const T* p) {
#if defined(__GNUC__) || defined(__clang__)
    __asm__("" : "+r"(p));
#endif
    return p;
}

// Keeps a vector in its register where it is made: left free, the compiler computes all
// products first and sums them from the stack, or loads a shared vector once per use.
inline void keep(__m256i& v) {
#if defined(__GNUC__) || defined(__clang__)
    __asm__("" : "+x"(v));
#else
    (void)v;
#endif
}

// 3:4 from three pair planes: plane c holds, for every group j, the samples
// (x[3j + c], x[3j + c + 1]) zero-extended in one 32-bit lane, so that the pairs at tap
// offset t = 3q + c of eight consecutive groups m.. are one load at plane c, m + q, and
// each load serves every phase with a pair at that offset. Building the planes takes
// three pshufb per eight groups; the step itself is loads, pmaddwd and adds.
template <const DVResampleFilter& F>
struct PlaneKernel {
    static constexpr int G = F.groupIn;
    static constexpr int P = F.groupOut;
    static_assert(G == 3 && P == 4, "the 3:4 filter");
    static constexpr int kMaxGroups = 1920 / G;  // longest supported line: 1920 samples

    static constexpr int minTap() { return DVResampleMinTap(F); }
    static constexpr int maxPairTap() { return DVResampleMaxPairTap(F); }
    // A step over groups m.. reads plane entries m + kMinQ ... (m + 7) + kMaxQ.
    static constexpr int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    static constexpr int kMinQ = floorDiv(minTap(), G);
    static constexpr int kMaxQ = floorDiv(maxPairTap(), G);
    static constexpr int kLead = 3;  // entries before group 0
    static_assert(-kMinQ <= kLead, "plane lead too short");
    // The samples a plane entry reads stay inside the line's 16-byte margins.
    static_assert(G * kMinQ >= -16, "taps reach before the margin");
    static constexpr int kPlane = (kLead + kMaxGroups + kMaxQ + 8 + 15) / 16 * 16;  // 64-byte rows

    static constexpr int pairCount(int p) { return (F.tapCount[p] + 1) / 2; }
    static constexpr int pairAt(int p, int t) {
        const int d = t - F.firstTap[p];
        return d >= 0 && d % 2 == 0 && d / 2 < pairCount(p) ? d / 2 : -1;
    }

    // Plane entries j0 .. j0 + 7 of all three planes from the line bytes 3*j0 ...: per lane
    // four groups, from one 16-byte load each.
    static inline void build(const uint8_t* line, int j0, int32_t* const* planes) {
        const uint8_t* x = line + G * j0;
        const __m256i v =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 4 * G)), 1);
        const __m256i s0 = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1, 0, -1, 1, -1, 3,
                                            -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
        const __m256i s1 = _mm256_add_epi8(s0, _mm256_set1_epi16(1));
        const __m256i s2 = _mm256_add_epi8(s0, _mm256_set1_epi16(2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes[0] + j0), _mm256_shuffle_epi8(v, s0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes[1] + j0), _mm256_shuffle_epi8(v, s1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes[2] + j0), _mm256_shuffle_epi8(v, s2));
    }

    // The sums of every phase for H blocks of eight groups: acc[p][h] groups m + 8h ...
    template <int H>
    struct Sums {
        __m256i acc[P][H];
    };

    template <int t, int p, int H>
    static inline void addPair(Sums<H>& s, const __m256i* v, const PairWeights<F>* weights) {
        if constexpr (pairAt(p, t) >= 0) {
            __m256i w = weights->load(p, pairAt(p, t));
            keep(w);  // one load of the weight for the H blocks
            for (int h = 0; h < H; ++h) {
                s.acc[p][h] = _mm256_add_epi32(s.acc[p][h], _mm256_madd_epi16(v[h], w));
                keep(s.acc[p][h]);
            }
        }
    }
    template <int t, int H, int... ps>
    static inline void addOffset(Sums<H>& s, int32_t* const* planes, int m, const PairWeights<F>* weights,
                                 std::integer_sequence<int, ps...>) {
        constexpr int q = floorDiv(t, G), c = t - G * q;
        __m256i v[H];
        for (int h = 0; h < H; ++h) {
            v[h] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(planes[c] + m + 8 * h + q));
            keep(v[h]);  // one load for every phase with a pair at t
        }
        (addPair<t, ps, H>(s, v, weights), ...);
    }
    template <int H, int... ks>
    static inline void addOffsets(Sums<H>& s, int32_t* const* planes, int m, const PairWeights<F>* weights,
                                  std::integer_sequence<int, ks...>) {
        (addOffset<minTap() + ks, H>(s, planes, m, weights, std::make_integer_sequence<int, P>()), ...);
    }

    // Outputs of the 8H groups from m. Loads bound the step: each weight is loaded once
    // for the H blocks and each plane vector once for all phases.
    template <int H>
    static inline void step(int32_t* const* planes, int m, uint8_t* o) {
        const PairWeights<F>* weights = opaque(&kPairWeights<F>);
        Sums<H> s;
        for (int p = 0; p < P; ++p)
            for (int h = 0; h < H; ++h) s.acc[p][h] = _mm256_set1_epi32(1023);
        addOffsets<H>(s, planes, m, weights, std::make_integer_sequence<int, maxPairTap() - minTap() + 1>());
        // Per lane: phase 0 of its four groups, then phases 1, 2, 3; into group order.
        const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                               9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        for (int h = 0; h < H; ++h) {
            const __m256i a =
                _mm256_packs_epi32(_mm256_srai_epi32(s.acc[0][h], 11), _mm256_srai_epi32(s.acc[1][h], 11));
            const __m256i b =
                _mm256_packs_epi32(_mm256_srai_epi32(s.acc[2][h], 11), _mm256_srai_epi32(s.acc[3][h], 11));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32 * h),
                                _mm256_shuffle_epi8(_mm256_packus_epi16(a, b), order));
        }
    }

    static void run(uint8_t* line, int n, uint8_t* out) {
        extendEdges(line, n);
        const int groups = n / G;
        // Lines longer than the plane storage (never passed by the sinks) take the scalar path.
        const int vecGroups = groups <= kMaxGroups ? groups / 8 * 8 : 0;
        if (vecGroups) {
            alignas(64) int32_t storage[3][kPlane];
            int32_t* const planes[3] = {storage[0] + kLead, storage[1] + kLead, storage[2] + kLead};
            // Entries kMinQ .. vecGroups - 1 + kMaxQ (the last step's reach); eight at a time
            // while their loads stay inside the margin after the line (bytes up to
            // 3*j0 + 4G + 15 <= n + 15), the rest one by one (bytes up to
            // 3*(vecGroups - 1 + kMaxQ) + 3 <= n + 3*kMaxQ).
            static_assert(G * kMaxQ < 16, "plane entries reach past the margin");
            const int last = vecGroups + kMaxQ;
            int j = kMinQ;
            for (; j < last && G * j + 4 * G + 15 <= n + 15; j += 8) build(line, j, planes);
            for (; j < last; ++j)
                for (int c = 0; c < G; ++c)
                    planes[c][j] = line[G * j + c] | static_cast<int32_t>(line[G * j + c + 1]) << 16;
            int m = 0;
            for (; m + 16 <= vecGroups; m += 16) step<2>(planes, m, out + P * m);
            if (m < vecGroups) step<1>(planes, m, out + P * m);
        }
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

    template <int c, int p>
    static inline void addPair(Sums& s, __m256i d0, __m256i d1, const PairWeights<F>* weights) {
        if constexpr (pairAt(p, c) >= 0) {
            __m256i w = weights->load(p, pairAt(p, c));
            keep(w);  // one load for both blocks
            s.acc[p][0] = _mm256_add_epi32(s.acc[p][0], _mm256_madd_epi16(d0, w));
            s.acc[p][1] = _mm256_add_epi32(s.acc[p][1], _mm256_madd_epi16(d1, w));
            keep(s.acc[p][0]);
            keep(s.acc[p][1]);
        }
    }

    // Every phase's pair at tap offset c: the pairs are loaded once for all phases.
    template <int c, int... ps>
    static inline void addOffset(Sums& s, const int16_t* wide, int m, const PairWeights<F>* weights,
                                 std::integer_sequence<int, ps...>) {
        __m256i d0 = pairs<c>(wide, m), d1 = pairs<c>(wide, m + 8);
        keep(d0);  // one load for every phase with a pair at c
        keep(d1);
        (addPair<c, ps>(s, d0, d1, weights), ...);
    }

    template <int... ks>
    static inline void addOffsets(Sums& s, const int16_t* wide, int m, const PairWeights<F>* weights,
                                  std::integer_sequence<int, ks...>) {
        (addOffset<minTap() + ks>(s, wide, m, weights, std::make_integer_sequence<int, P>()), ...);
    }

    // Phase p of the sums as 16-bit results: groups m..m+3, m+8..m+11 in the low lane and
    // m+4..m+7, m+12..m+15 in the high one (the lane order of packs).
    template <int p>
    static inline __m256i finish(const Sums& s) {
        return _mm256_packs_epi32(_mm256_srai_epi32(s.acc[p][0], 11), _mm256_srai_epi32(s.acc[p][1], 11));
    }

    // Outputs of the sixteen groups from m.
    static inline void step(const int16_t* wide, int m, uint8_t* o) {
        const PairWeights<F>* weights = opaque(&kPairWeights<F>);
        Sums s;
        for (int p = 0; p < P; ++p) s.acc[p][0] = s.acc[p][1] = _mm256_set1_epi32(1023);
        addOffsets(s, wide, m, weights, std::make_integer_sequence<int, maxPairTap() - minTap() + 1>());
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

void resample_3to4_avx2(uint8_t* line, int n, uint8_t* out) { PlaneKernel<DVFilter3to4>::run(line, n, out); }
void resample_2to3_avx2(uint8_t* line, int n, uint8_t* out) { PairKernel<DVFilter2to3>::run(line, n, out); }

}  // namespace

void DVResampleDspInit_avx2(DVResampleDsp* dsp) {
    dsp->resample3to4 = resample_3to4_avx2;
    dsp->resample2to3 = resample_2to3_avx2;
}

}  // namespace difkit
