// SPDX-License-Identifier: BSD-2-Clause
// The horizontal resampler kernels of the SSE2 file. The line is
// widened once into G phase planes of 16-bit samples (plane r holds x[G*i + r]), so that
// tap t of eight consecutive groups m..m+7 is one vector load from plane (t mod G) at
// m + floor(t / G). Taps are taken in pairs and summed with pmaddwd into 32-bit sums,
// exactly as the scalar twin sums them; the filter is a compile-time constant, so every
// tap loop unrolls.
#pragma once

#include <emmintrin.h>

#include <cstring>
#include <utility>

#include "sink/resample.h"

namespace difkit {

namespace {

constexpr int kMaxGroups = 1920 / 2;  // longest supported line: 1920 samples
constexpr int kPad = 8;               // plane entries kept before group 0
constexpr int kWideLead = 16;         // widened samples kept before sample 0 (2:3)

constexpr int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

template <const DVResampleFilter& F>
struct Kernel {
    static constexpr int G = F.groupIn;
    static constexpr int P = F.groupOut;

    static constexpr int minOffset() {
        int q = 0;
        for (int p = 0; p < P; ++p) q = floorDiv(F.firstTap[p], G) < q ? floorDiv(F.firstTap[p], G) : q;
        return q;
    }
    static constexpr int maxOffset() {
        int q = 0;
        for (int p = 0; p < P; ++p) {
            int last = floorDiv(F.firstTap[p] + F.tapCount[p] - 1, G);
            q = last > q ? last : q;
        }
        return q;
    }

    // (w[t], w[t+1]) of phase p, pair j, as a 32-bit lane pattern.
    static constexpr int pairWeight(int p, int j) {
        const int16_t a = F.taps[p][2 * j];
        const int16_t b = 2 * j + 1 < F.tapCount[p] ? F.taps[p][2 * j + 1] : 0;
        return static_cast<int>(static_cast<uint16_t>(a) | (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16));
    }

    template <int p, int j>
    static inline void pair(const int16_t* const* planes, int m, __m128i& lo, __m128i& hi) {
        constexpr int ta = F.firstTap[p] + 2 * j;
        constexpr int tb = ta + 1;
        constexpr int qa = floorDiv(ta, G), ra = ta - qa * G;
        constexpr int qb = floorDiv(tb, G), rb = tb - qb * G;
        constexpr int wp = pairWeight(p, j);
        const __m128i w = _mm_set1_epi32(wp);
        if constexpr (G == 3) {
            // planes[r] holds the pairs (x[3i + r], x[3i + r + 1]) as 32-bit lanes.
            const int16_t* q = planes[ra] + 2 * (m + qa);
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), w));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 8)), w));
            return;
        }
        if constexpr (G == 2) {
            // planes[0] is the whole line widened: the pairs (x[2m + ta], x[2m + ta + 1])
            // of four consecutive groups are four consecutive 32-bit lanes.
            const int16_t* x = planes[0] + 2 * m + ta;
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)), w));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 8)), w));
            return;
        }
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[ra] + m + qa));
        __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[rb] + m + qb));
        lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(va, vb), w));
        hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(va, vb), w));
    }

    template <int p, int... js>
    static inline __m128i phase(const int16_t* const* planes, int m, std::integer_sequence<int, js...>) {
        __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
        (pair<p, js>(planes, m, lo, hi), ...);
        const __m128i bias = _mm_set1_epi32(1023);
        lo = _mm_srai_epi32(_mm_add_epi32(lo, bias), 11);
        hi = _mm_srai_epi32(_mm_add_epi32(hi, bias), 11);
        return _mm_packs_epi32(lo, hi);  // the final clamp to 0..255 is packus below
    }

    template <int p>
    static inline __m128i phase(const int16_t* const* planes, int m) {
        return phase<p>(planes, m, std::make_integer_sequence<int, (F.tapCount[p] + 1) / 2>());
    }

    // Lowest tap, and one past the highest widened sample the pair loads of the last
    // block of eight groups reach, relative to 2 * (the number of vector groups).
    static constexpr int minTap() { return DVResampleMinTap(F); }
    static constexpr int maxTapReach() { return DVResampleMaxPairTap(F); }

    // w[k] = line[k] for k in [lo, hi), reading no byte outside line[lo, hi).
    static void widenLine(const uint8_t* line, int lo, int hi, int16_t* w) {
        const __m128i zero = _mm_setzero_si128();
        int k = lo;
        for (; k + 16 <= hi; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + k), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + k + 8), _mm_unpackhi_epi8(v, zero));
        }
        for (; k < hi; ++k) w[k] = line[k];
    }

    // Four 3-byte groups at p (12 bytes; 16 are read) spread into 32-bit lanes
    // x0 | x1 << 8 | x2 << 16.
    static inline __m128i spread3(const uint8_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i w = _mm_unpacklo_epi64(v, _mm_srli_si128(v, 6));  // bytes 0-7, 6-13
        const __m128i lo = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
        const __m128i hi = _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0);
        return _mm_or_si128(_mm_and_si128(w, lo), _mm_and_si128(_mm_slli_epi64(w, 8), hi));
    }

    // Phase planes pl[r][i] = line[G*i + r] for i in [lo, hi), reading no byte outside
    // line[G*lo, G*hi).
    static void widen(const uint8_t* line, int lo, int hi, int16_t* const* pl) {
        int i = lo;
        if constexpr (G == 2) {
            const __m128i low = _mm_set1_epi16(0x00FF);
            for (; i + 8 <= hi; i += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 2 * i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pl[0] + i), _mm_and_si128(v, low));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pl[1] + i), _mm_srli_epi16(v, 8));
            }
        } else if constexpr (G == 3) {
            // Eight groups read bytes [3i, 3i + 28).
            const __m128i m8 = _mm_set1_epi32(0xFF);
            for (; i + 10 <= hi; i += 8) {
                const __m128i a = spread3(line + 3 * i), b = spread3(line + 3 * i + 12);
                for (int r = 0; r < 3; ++r) {
                    const __m128i sa = _mm_and_si128(_mm_srl_epi32(a, _mm_cvtsi32_si128(8 * r)), m8);
                    const __m128i sb = _mm_and_si128(_mm_srl_epi32(b, _mm_cvtsi32_si128(8 * r)), m8);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(pl[r] + i), _mm_packs_epi32(sa, sb));
                }
            }
        }
        for (; i < hi; ++i)
            for (int r = 0; r < G; ++r) pl[r][i] = line[G * i + r];
    }

    // Highest pair index the vector blocks read from pair plane r, relative to the last
    // group; the plane built for r = 2 ends one entry before the others.
    static constexpr bool pairsInSpan() {
        for (int p = 0; p < P; ++p)
            for (int j = 0; 2 * j < F.tapCount[p]; ++j) {
                const int ta = F.firstTap[p] + 2 * j;
                const int qa = floorDiv(ta, G), ra = ta - qa * G;
                if (qa < minOffset() || qa > maxOffset() - (ra == G - 1 ? 1 : 0)) return false;
            }
        return true;
    }

    // Pair planes q[r][2i], q[r][2i + 1] = pl[r][i], pl[r + 1][i] (r = 2: pl[0][i + 1]) for
    // i in [lo, hi), [lo, hi - 1) for r = 2, reading pl only inside [lo, hi).
    static void pairUp(int16_t* const* pl, int lo, int hi, int16_t (*q)[2 * (kPad + kMaxGroups + 16)]) {
        static_assert(G != 3 || pairsInSpan(), "tap pairs reach beyond the pair planes");
        for (int r = 0; r < G; ++r) {
            const int16_t* a = pl[r];
            const int16_t* b = r + 1 < G ? pl[r + 1] : pl[0] + 1;
            const int end = r + 1 < G ? hi : hi - 1;
            int16_t* d = q[r] + 2 * kPad;
            int i = lo;
            for (; i + 8 <= end; i += 8) {
                const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
                const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_unpacklo_epi16(va, vb));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 8), _mm_unpackhi_epi16(va, vb));
            }
            for (; i < end; ++i) {
                d[2 * i] = a[i];
                d[2 * i + 1] = b[i];
            }
        }
    }

    // 24 output bytes o[3i + p] = clamp(p_p[i]) of three phases of eight groups.
    static inline void store3(uint8_t* o, __m128i p0, __m128i p1, __m128i p2) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i b01 = _mm_packus_epi16(p0, p1);  // p0[0..7], p1[0..7]
        const __m128i b2 = _mm_unpacklo_epi8(_mm_packus_epi16(p2, p2), zero);
        const __m128i pairs = _mm_unpacklo_epi8(b01, _mm_srli_si128(b01, 8));
        const __m128i quads[2] = {_mm_unpacklo_epi16(pairs, b2), _mm_unpackhi_epi16(pairs, b2)};
        const __m128i lo = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
        const __m128i hi =
            _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000), 0x0000FFFF, static_cast<int>(0xFF000000));
        for (int h = 0; h < 2; ++h) {
            // Four (x0, x1, x2, 0) lanes to 12 bytes: two 6-byte runs per 64-bit lane,
            // then the second run moved up against the first.
            const __m128i q = quads[h];
            const __m128i six = _mm_or_si128(_mm_and_si128(q, lo), _mm_and_si128(_mm_srli_epi64(q, 8), hi));
            const __m128i twelve = _mm_or_si128(_mm_move_epi64(six), _mm_slli_si128(_mm_srli_si128(six, 8), 6));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 12 * h), twelve);
            const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(twelve, 8));
            std::memcpy(o + 12 * h + 8, &tail, 4);
        }
    }

    static void run(uint8_t* line, int n, uint8_t* out) {
        DVResampleExtendEdges(line, n);
        const int groups = n / G;
        // Lines longer than the plane storage (never passed by the sinks) take the scalar path.
        const int vecGroups = groups <= kMaxGroups ? groups / 8 * 8 : 0;
        alignas(16) int16_t storage[G][kPad + kMaxGroups + 16];
        const int16_t* planes[G];
        int16_t* pl[G];
        for (int r = 0; r < G; ++r) planes[r] = pl[r] = storage[r] + kPad;
        // Exactly the span the taps of the vector blocks reach; it stays inside the line's
        // 16-byte mirror margins.
        alignas(16) int16_t wideLine[G == 2 ? kWideLead + 2 * kMaxGroups + 32 : 1];
        alignas(16) int16_t pairStore[G == 3 ? 3 : 1][G == 3 ? 2 * (kPad + kMaxGroups + 16) : 1];
        if constexpr (G == 2) {
            planes[0] = wideLine + kWideLead;
            if (vecGroups) widenLine(line, minTap(), 2 * vecGroups + maxTapReach(), wideLine + kWideLead);
        } else if (vecGroups) {
            widen(line, minOffset(), vecGroups + maxOffset(), pl);
            if constexpr (G == 3) {
                pairUp(pl, minOffset(), vecGroups + maxOffset(), pairStore);
                for (int r = 0; r < G; ++r) planes[r] = pairStore[r] + 2 * kPad;
            }
        }
        for (int m = 0; m < vecGroups; m += 8) {
            uint8_t* o = out + P * m;
            if constexpr (P == 4) {
                __m128i p0 = phase<0>(planes, m), p1 = phase<1>(planes, m);
                __m128i p2 = phase<2>(planes, m), p3 = phase<3>(planes, m);
                __m128i a = _mm_unpacklo_epi16(p0, p1), c = _mm_unpackhi_epi16(p0, p1);
                __m128i b = _mm_unpacklo_epi16(p2, p3), d = _mm_unpackhi_epi16(p2, p3);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                                 _mm_packus_epi16(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16),
                                 _mm_packus_epi16(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d)));
            } else {
                store3(o, phase<0>(planes, m), phase<1>(planes, m), phase<2>(planes, m));
            }
        }
        DVResampleGroups(F, line, vecGroups, groups, out);
    }
};

}  // namespace

}  // namespace difkit
