// AVX2 resamplers (this file alone is built with AVX2 enabled; it is used only when the
// processor and the system have it).
//
// Eight groups per step, four in each 128-bit lane. The tap pairs (x[G*m + t],
// x[G*m + t + 1]) that pmaddwd needs are taken straight from the line bytes: a few loads
// put bytes G*m + c.. in the low lane and G*(m + 4) + c.. in the high lane, and one pshufb
// per tap offset t spreads the pairs of the four groups of each lane into 32-bit lanes of
// zero-extended samples. Each pair is summed with its weights exactly as the scalar twin
// sums them; the filter is a compile-time constant, so every loop over taps unrolls.
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "sink/resample.h"
#include "sink/x86/resample_edges.h"

namespace difkit {

namespace {

template <const DVResampleFilter& F>
struct PairKernel {
    static constexpr int G = F.groupIn;
    static constexpr int P = F.groupOut;
    static constexpr int kPairs = 11;  // enough for 21 taps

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
                for (int k = 0; k < 8; ++k) t.weight[p][j][k] = static_cast<int32_t>(a | (static_cast<uint32_t>(b) << 16));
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
        if constexpr (P == 4) {
            const __m256i a = _mm256_packs_epi32(phase<0>(loads), phase<1>(loads));
            const __m256i b = _mm256_packs_epi32(phase<2>(loads), phase<3>(loads));
            // Per lane: phase 0 of its four groups, then phases 1, 2, 3; into group order.
            const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                                   0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
            const __m256i v = _mm256_shuffle_epi8(_mm256_packus_epi16(a, b), order);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
        } else {
            const __m256i p2 = phase<2>(loads);
            const __m256i a = _mm256_packs_epi32(phase<0>(loads), phase<1>(loads));
            const __m256i b = _mm256_packs_epi32(p2, p2);
            const __m256i order = _mm256_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1,
                                                   0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
            const __m256i v = _mm256_shuffle_epi8(_mm256_packus_epi16(a, b), order);
            // 12 bytes per lane: the 24 together, then stored as 16 + 8.
            const __m256i packed = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(packed, 1));
        }
    }

    static void run(uint8_t* line, int n, uint8_t* out) {
        extendEdges(line, n);
        const int groups = n / G;
        const int vecGroups = groups / 8 * 8;
        for (int m = 0; m < vecGroups; m += 8) step(line + G * m, out + P * m);
        DVResampleGroups(F, line, vecGroups, groups, out);
    }
};

void resample_3to4_avx2(uint8_t* line, int n, uint8_t* out) { PairKernel<DVFilter3to4>::run(line, n, out); }
void resample_2to3_avx2(uint8_t* line, int n, uint8_t* out) { PairKernel<DVFilter2to3>::run(line, n, out); }

}  // namespace

void DVResampleDspInit_avx2(DVResampleDsp* dsp) {
    dsp->resample3to4 = resample_3to4_avx2;
    dsp->resample2to3 = resample_2to3_avx2;
}

}  // namespace difkit
