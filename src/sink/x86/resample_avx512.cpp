// AVX-512 resamplers (this file alone is built with AVX-512 F, BW, VBMI and VNNI enabled;
// it is used only when the processor and the system have them all).
//
// Sixteen groups per step, one in each 32-bit lane. One masked load takes the bytes all
// taps of the sixteen groups reach; per tap offset t one vpermb spreads the pairs
// (x[G*m + t], x[G*m + t + 1]) of the sixteen groups into zero-extended 16-bit pairs,
// and vpdpwssd adds their weighted sums into the phase's 32-bit sums, exactly as the
// scalar twin sums them.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the deliberately undefined pass-through operand of the unmasked AVX-512
// intrinsics for a read of an uninitialised value.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstdint>
#include <utility>

#include "sink/resample.h"

namespace difkit {

namespace {

template <const DVResampleFilter& F>
struct Kernel512 {
    static constexpr int G = F.groupIn;
    static constexpr int P = F.groupOut;
    static constexpr int kPairs = 11;  // enough for 21 taps

    static constexpr int minTap() {
        int t = 0;
        for (int p = 0; p < P; ++p) t = F.firstTap[p] < t ? F.firstTap[p] : t;
        return t;
    }
    static constexpr int maxPairTap() {
        int t = 0;
        for (int p = 0; p < P; ++p) {
            const int last = F.firstTap[p] + 2 * ((F.tapCount[p] + 1) / 2) - 2;
            t = last > t ? last : t;
        }
        return t;
    }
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
                for (int k = 0; k < 16; ++k) t.weight[p][j][k] = static_cast<int32_t>(a | (static_cast<uint32_t>(b) << 16));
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
        if constexpr (P == 4) {
            const __m512i a = _mm512_packs_epi32(phase<0>(bytes, tables), phase<1>(bytes, tables));
            const __m512i b = _mm512_packs_epi32(phase<2>(bytes, tables), phase<3>(bytes, tables));
            // Per 128-bit lane: phase 0 of its four groups, then phases 1, 2, 3.
            const __m512i order = _mm512_set4_epi32(0x0F0B0703, 0x0E0A0602, 0x0D090501, 0x0C080400);
            _mm512_storeu_si512(o, _mm512_shuffle_epi8(_mm512_packus_epi16(a, b), order));
        } else {
            const __m512i p2 = phase<2>(bytes, tables);
            const __m512i a = _mm512_packs_epi32(phase<0>(bytes, tables), phase<1>(bytes, tables));
            const __m512i b = _mm512_packs_epi32(p2, p2);
            // Per 128-bit lane bytes 4p + g of phase p, group g; out 3g + p of all lanes.
            alignas(64) static constexpr uint8_t kOrder[64] = {
                0,  4,  8,  1,  5,  9,  2,  6,  10, 3,  7,  11, 16, 20, 24, 17, 21, 25, 18, 22, 26, 19,
                23, 27, 32, 36, 40, 33, 37, 41, 34, 38, 42, 35, 39, 43, 48, 52, 56, 49, 53, 57, 50, 54,
                58, 51, 55, 59, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
            const __m512i v = _mm512_permutexvar_epi8(_mm512_load_si512(kOrder), _mm512_packus_epi16(a, b));
            _mm512_mask_storeu_epi8(o, (1ull << 48) - 1, v);
        }
    }

    static void run(uint8_t* line, int n, uint8_t* out) {
        const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + n - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line - 16), _mm_shuffle_epi8(head, reverse));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + n), _mm_shuffle_epi8(tail, reverse));
        const int groups = n / G;
        const int vecGroups = groups / 16 * 16;
        int m = 0;
        const Tables* tables = &kTables;
#if defined(__GNUC__) || defined(__clang__)
        // Seen as constants, the weights would be rebuilt from immediates in every step.
        __asm__("" : "+r"(tables));
#endif
        for (; m < vecGroups; m += 16) step(line + G * m, out + P * m, tables);
        for (; m < groups; ++m) {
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

void resample_3to4_avx512(uint8_t* line, int n, uint8_t* out) { Kernel512<DVFilter3to4>::run(line, n, out); }
void resample_2to3_avx512(uint8_t* line, int n, uint8_t* out) { Kernel512<DVFilter2to3>::run(line, n, out); }

}  // namespace

void DVResampleDspInitAVX512(DVResampleDsp* dsp) {
    dsp->resample3to4 = resample_3to4_avx512;
    dsp->resample2to3 = resample_2to3_avx512;
}

}  // namespace difkit
