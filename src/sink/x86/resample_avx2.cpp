// AVX2 resamplers (this file alone is built with AVX2 enabled; it is used only when the
// processor and the system have it).
//
// Sixteen groups per step, one in each 32-bit lane of two vectors. The tap pairs
// (x[G*m + c], x[G*m + c + 1]) that pmaddwd needs are laid out once per line as 16-bit
// pairs, so that the pairs of eight consecutive groups at any tap offset c are one vector
// load: for 2 inputs per group the line widened to 16 bits is such a layout already (at
// 2m + c); for 3, one pair plane per c mod 3 holds (x[3i + r], x[3i + r + 1]) at i. Each
// pair is then one pmaddwd with a broadcast weight pair and one 32-bit add, summed exactly
// as the scalar twin sums them; the filter is a compile-time constant, so every loop over
// taps unrolls.
#include <immintrin.h>

#include <cstdint>
#include <utility>

#include "sink/resample.h"

namespace difkit {

namespace {

constexpr int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

template <const DVResampleFilter& F>
struct PairKernel {
    static constexpr int G = F.groupIn;
    static constexpr int P = F.groupOut;
    static constexpr int kMaxGroups = 1920 / G;  // longest supported line: 1920 samples
    static constexpr int kLead = 8;              // pair entries (G = 3) or samples (G = 2) before 0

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
    static_assert(G == 2 || G == 3, "pair layout for 2 or 3 inputs per group");

    static constexpr int32_t pairWeight(int p, int j) {
        const uint16_t a = static_cast<uint16_t>(F.taps[p][2 * j]);
        const uint16_t b = 2 * j + 1 < F.tapCount[p] ? static_cast<uint16_t>(F.taps[p][2 * j + 1]) : 0;
        return static_cast<int32_t>(a | (static_cast<uint32_t>(b) << 16));
    }

    // The pairs at tap offset c of the eight groups from m.
    template <int c>
    static inline __m256i pairs(const int16_t* const* pl, int m) {
        if constexpr (G == 2) {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pl[0] + 2 * m + c));
        } else {
            constexpr int q = floorDiv(c, G), r = c - q * G;
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pl[r] + 2 * (m + q)));
        }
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
    static inline void addOffset(Sums& s, const int16_t* const* pl, int m, std::integer_sequence<int, ps...>) {
        const __m256i d0 = pairs<c>(pl, m), d1 = pairs<c>(pl, m + 8);
        (addPair<c, ps>(s, d0, d1), ...);
    }

    template <int... ks>
    static inline void addOffsets(Sums& s, const int16_t* const* pl, int m, std::integer_sequence<int, ks...>) {
        (addOffset<minTap() + ks>(s, pl, m, std::make_integer_sequence<int, P>()), ...);
    }

    // Phase p of the sums as 16-bit results: groups m..m+3, m+8..m+11 in the low lane and
    // m+4..m+7, m+12..m+15 in the high one (the lane order of packs).
    template <int p>
    static inline __m256i finish(const Sums& s) {
        return _mm256_packs_epi32(_mm256_srai_epi32(s.acc[p][0], 11), _mm256_srai_epi32(s.acc[p][1], 11));
    }

    // Outputs of the sixteen groups from m.
    static inline void step(const int16_t* const* pl, int m, uint8_t* o) {
        Sums s;
        for (int p = 0; p < P; ++p) s.acc[p][0] = s.acc[p][1] = _mm256_set1_epi32(1023);
        addOffsets(s, pl, m, std::make_integer_sequence<int, maxPairTap() - minTap() + 1>());
        if constexpr (P == 4) {
            // Per lane, bytes: phase 0 of groups a..a+3 and b..b+3, then phase 1 (v23: 2, 3).
            const __m256i v01 = _mm256_packus_epi16(finish<0>(s), finish<1>(s));
            const __m256i v23 = _mm256_packus_epi16(finish<2>(s), finish<3>(s));
            // Per lane: (p0 p1) pairs of eight groups, then (p2 p3) pairs; into group order.
            const __m256i lo = _mm256_unpacklo_epi8(v01, _mm256_srli_si256(v01, 8));
            const __m256i hi = _mm256_unpacklo_epi8(v23, _mm256_srli_si256(v23, 8));
            // Groups m..m+3 | m+4..m+7, then m+8..m+11 | m+12..m+15: output order already.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_unpacklo_epi16(lo, hi));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), _mm256_unpackhi_epi16(lo, hi));
        } else {
            const __m256i v01 = _mm256_packus_epi16(finish<0>(s), finish<1>(s));
            const __m256i p2 = finish<2>(s);
            const __m256i v2 = _mm256_packus_epi16(p2, p2);
            // Per lane: 8 groups (a..a+3, b..b+3) of phases 0, 1 and 2 as 24 bytes.
            const __m256i pairs01 = _mm256_unpacklo_epi8(v01, _mm256_srli_si256(v01, 8));
            const __m256i z = _mm256_setzero_si256();
            const __m256i q2 = _mm256_unpacklo_epi8(v2, z);
            const __m256i quadA = _mm256_unpacklo_epi16(pairs01, q2);  // (p0 p1 p2 0) of a..a+3
            const __m256i quadB = _mm256_unpackhi_epi16(pairs01, q2);  // of b..b+3
            const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                                     0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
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

    // Pair planes q[r][2i], q[r][2i + 1] = line[3i + r], line[3i + r + 1] for i in
    // [lo, hi), reading no byte outside the line's margins.
    static void pairUp(const uint8_t* line, int n, int lo, int hi, int16_t* const* q) {
        __m256i mask[3];
        for (int r = 0; r < 3; ++r) {
            alignas(32) uint8_t b[32];
            for (int lane = 0; lane < 2; ++lane)
                for (int g = 0; g < 4; ++g) {
                    uint8_t* e = b + 16 * lane + 4 * g;
                    e[0] = static_cast<uint8_t>(3 * g + r);
                    e[1] = 0x80;
                    e[2] = static_cast<uint8_t>(3 * g + r + 1);
                    e[3] = 0x80;
                }
            mask[r] = _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
        }
        int i = lo;
        // Eight groups read bytes [3i, 3i + 28).
        for (; i + 8 <= hi && 3 * i + 28 <= n + 16; i += 8) {
            const __m256i v = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 3 * i))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 3 * i + 12)), 1);
            for (int r = 0; r < 3; ++r)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(q[r] + 2 * i), _mm256_shuffle_epi8(v, mask[r]));
        }
        for (; i < hi; ++i)
            for (int r = 0; r < 3; ++r) {
                q[r][2 * i] = line[3 * i + r];
                q[r][2 * i + 1] = line[3 * i + r + 1];
            }
    }

    static void run(uint8_t* line, int n, uint8_t* out) {
        extendEdges(line, n);
        const int groups = n / G;
        // Lines longer than the pair storage (never passed by the sinks) take the scalar path.
        const int vecGroups = groups <= kMaxGroups ? groups / 16 * 16 : 0;
        if (vecGroups) {
            if constexpr (G == 2) {
                alignas(32) int16_t wide[2 * kMaxGroups + 64];
                const int16_t* pl[1] = {wide + 16};
                widen(line, n, wide + 16);
                for (int m = 0; m < vecGroups; m += 16) step(pl, m, out + P * m);
            } else {
                // Entries i in [floor(minTap / 3), vecGroups + 8 + ceil(maxReach / 3)).
                alignas(32) int16_t store[3][2 * (kLead + kMaxGroups + 16)];
                int16_t* q[3] = {store[0] + 2 * kLead, store[1] + 2 * kLead, store[2] + 2 * kLead};
                pairUp(line, n, floorDiv(minTap(), 3), vecGroups + (maxReach() + 2) / 3, q);
                const int16_t* pl[3] = {q[0], q[1], q[2]};
                for (int m = 0; m < vecGroups; m += 16) step(pl, m, out + P * m);
            }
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

void resample_3to4_avx2(uint8_t* line, int n, uint8_t* out) { PairKernel<DVFilter3to4>::run(line, n, out); }
void resample_2to3_avx2(uint8_t* line, int n, uint8_t* out) { PairKernel<DVFilter2to3>::run(line, n, out); }

}  // namespace

void DVResampleDspInitAVX2(DVResampleDsp* dsp) {
    dsp->resample3to4 = resample_3to4_avx2;
    dsp->resample2to3 = resample_2to3_avx2;
}

}  // namespace difkit
