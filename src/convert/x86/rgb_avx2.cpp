// SPDX-License-Identifier: BSD-2-Clause
// YUV to RGB kernels, AVX2, 16 pixels per step: the sums of the SSE2 twin, with the
// luma and the chroma pairs widened to 256-bit vectors. The in-lane unpacks leave the
// 32-bit sums of pixels 0..3 | 8..11 in one vector and 4..7 | 12..15 in the other, so
// the chroma pairs are arranged the same way and the 32 -> 16-bit pack restores pixel
// order. The channels are then packed to bytes two at a time and interleaved in lanes.
// Pixels after the last whole step go through the scalar row converter.
#include <immintrin.h>

#include "convert/x86/rgb_kernel.h"

namespace difkit {

namespace {

DV_INLINE __m256i loadRow(const int16_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
DV_INLINE void store32(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// (u, v) pairs of one 16-pixel step as 16-bit lanes. Half width: p0 holds chroma samples
// 0..3 | 4..7; full width: p0 holds samples 0..3 | 8..11 and p1 4..7 | 12..15.
template <int Shift>
struct Chroma {
    __m256i p0, p1;

    DV_INLINE Chroma(const uint8_t* cb, const uint8_t* cr, __m256i off) {
        if constexpr (Shift) {
            p0 = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(load8(cb), load8(cr))), off);
            p1 = p0;
        } else {
            const __m128i b = load16(cb), r = load16(cr);
            const __m128i lo = _mm_unpacklo_epi8(b, r), hi = _mm_unpackhi_epi8(b, r);
            p0 = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi64(lo, hi)), off);
            p1 = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi64(lo, hi)), off);
        }
    }

    DV_INLINE void twice() {
        p0 = _mm256_add_epi16(p0, p0);
        if constexpr (!Shift) p1 = _mm256_add_epi16(p1, p1);
    }

    // 32-bit chroma term k . (u, v) of pixels 0..3 | 8..11 in t0, 4..7 | 12..15 in t1.
    DV_INLINE void pixelTerms(__m256i k, __m256i& t0, __m256i& t1) const {
        if constexpr (Shift) {
            const __m256i a = _mm256_madd_epi16(p0, k);
            t0 = _mm256_unpacklo_epi32(a, a);
            t1 = _mm256_unpackhi_epi32(a, a);
        } else {
            t0 = _mm256_madd_epi16(p0, k);
            t1 = _mm256_madd_epi16(p1, k);
        }
    }

    // 16-bit term sat((k . (u, v) + rnd) >> 14) of pixels 0..15 in order.
    DV_INLINE __m256i roundedTerms(__m256i k, __m256i rnd) const {
        const __m256i s0 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(p0, k), rnd), 14);
        if constexpr (Shift) {
            const __m256i t = _mm256_packs_epi32(s0, s0);
            return _mm256_unpacklo_epi16(t, t);
        } else {
            const __m256i s1 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(p1, k), rnd), 14);
            return _mm256_packs_epi32(s0, s1);
        }
    }
};

struct Rgb {
    __m256i r, g, b;  // 16 signed-saturated 16-bit lanes each, pixels in order
};

// L = gain * Y + lumaOffset; R, G, B = sat((L + term) >> 14).
struct FullRange {
    __m256i off, gain, lumaOffset, kG, kR, kB;
    explicit FullRange(Coeffs k)
        : off(loadRow(k[0])),
          gain(loadRow(k[1])),
          lumaOffset(loadRow(k[2])),
          kG(loadRow(k[3])),
          kR(loadRow(k[4])),
          kB(loadRow(k[5])) {}

    template <int Shift>
    static DV_INLINE __m256i channel(__m256i l0, __m256i l1, const Chroma<Shift>& ch, __m256i k) {
        __m256i t0, t1;
        ch.pixelTerms(k, t0, t1);
        const __m256i s0 = _mm256_srai_epi32(_mm256_add_epi32(l0, t0), 14);
        const __m256i s1 = _mm256_srai_epi32(_mm256_add_epi32(l1, t1), 14);
        return _mm256_packs_epi32(s0, s1);
    }

    template <int Shift>
    DV_INLINE Rgb convert(const uint8_t* y, const uint8_t* cb, const uint8_t* cr) const {
        const __m256i yv = _mm256_cvtepu8_epi16(load16(y));
        const __m256i lo = _mm256_mullo_epi16(yv, gain), hi = _mm256_mulhi_epi16(yv, gain);
        const __m256i l0 = _mm256_add_epi32(_mm256_unpacklo_epi16(lo, hi), lumaOffset);
        const __m256i l1 = _mm256_add_epi32(_mm256_unpackhi_epi16(lo, hi), lumaOffset);
        Chroma<Shift> ch(cb, cr, off);
        Rgb out;
        out.r = channel(l0, l1, ch, kR);
        out.g = channel(l0, l1, ch, kG);
        ch.twice();  // row 5 holds half of kB: applied to 2u, 2v
        out.b = channel(l0, l1, ch, kB);
        return out;
    }
};

// R, G, B = sat(Y + ((term + round) >> 14)); the terms are formed per chroma sample,
// narrowed to 16 bits and then duplicated for half-width chroma.
struct LevelPreserving {
    __m256i off, kG, kR, kB, roundG, round;
    explicit LevelPreserving(Coeffs k) {
        const __m256i z = _mm256_setzero_si256();
        const __m256i r1 = loadRow(k[1]);
        off = loadRow(k[0]);
        kG = _mm256_unpacklo_epi16(loadRow(k[2]), loadRow(k[3]));  // (Cb->G, Cr->G)
        kB = _mm256_unpacklo_epi16(loadRow(k[4]), z);              // (Cb->B, 0)
        kR = _mm256_unpacklo_epi16(z, loadRow(k[5]));              // (0, Cr->R)
        roundG = _mm256_srai_epi32(_mm256_unpacklo_epi16(r1, r1), 16);
        round = _mm256_set1_epi32(8192);
    }

    template <int Shift>
    DV_INLINE Rgb convert(const uint8_t* y, const uint8_t* cb, const uint8_t* cr) const {
        const __m256i yv = _mm256_cvtepu8_epi16(load16(y));
        const Chroma<Shift> ch(cb, cr, off);
        return {_mm256_adds_epi16(yv, ch.roundedTerms(kR, round)), _mm256_adds_epi16(yv, ch.roundedTerms(kG, roundG)),
                _mm256_adds_epi16(yv, ch.roundedTerms(kB, round))};
    }
};

// B, G, R, A bytes of pixels 0..3 | 8..11 in q0 and 4..7 | 12..15 in q1; `a` holds the
// 16-bit alpha lanes.
DV_INLINE void bgra(const Rgb& p, __m256i a, __m256i& q0, __m256i& q1) {
    const __m256i br = _mm256_packus_epi16(p.b, p.r);  // b0..7 r0..7 | b8..15 r8..15
    const __m256i ga = _mm256_packus_epi16(p.g, a);
    const __m256i bg = _mm256_unpacklo_epi8(br, ga), ra = _mm256_unpackhi_epi8(br, ga);
    q0 = _mm256_unpacklo_epi16(bg, ra);
    q1 = _mm256_unpackhi_epi16(bg, ra);
}

// The low 5 (green of R565: 6) bits of each 16-bit word hold the top bits of the
// channel, clamped to 0..255 first.
template <Pack P>
DV_INLINE __m256i pack16(const Rgb& p) {
    const __m256i z = _mm256_setzero_si256(), max = _mm256_set1_epi16(255);
    const __m256i r = _mm256_min_epi16(_mm256_max_epi16(p.r, z), max);
    const __m256i g = _mm256_min_epi16(_mm256_max_epi16(p.g, z), max);
    const __m256i b = _mm256_min_epi16(_mm256_max_epi16(p.b, z), max);
    const __m256i top5 = _mm256_set1_epi16(0xF8);
    if constexpr (P == Pack::Rgb555)
        return _mm256_or_si256(_mm256_srli_epi16(b, 3),
                               _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(g, top5), 2),
                                               _mm256_slli_epi16(_mm256_and_si256(r, top5), 7)));
    else
        return _mm256_or_si256(_mm256_srli_epi16(b, 3),
                               _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(g, _mm256_set1_epi16(0xFC)), 3),
                                               _mm256_slli_epi16(_mm256_and_si256(r, top5), 8)));
}

template <Pack P>
DV_INLINE void store(uint8_t* d, const Rgb& p) {
    if constexpr (P == Pack::Bgr32) {
        __m256i q0, q1;
        bgra(p, _mm256_set1_epi16(255), q0, q1);
        store32(d, _mm256_permute2x128_si256(q0, q1, 0x20));
        store32(d + 32, _mm256_permute2x128_si256(q0, q1, 0x31));
    } else if constexpr (P == Pack::Bgr24) {
        __m256i q0, q1;
        bgra(p, _mm256_setzero_si256(), q0, q1);
        // Four pixels of each lane to 12 bytes, bytes 12..15 zero.
        const __m256i drop = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                                              8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        q0 = _mm256_shuffle_epi8(q0, drop);
        q1 = _mm256_shuffle_epi8(q1, drop);
        const __m128i a = _mm256_castsi256_si128(q0), b = _mm256_castsi256_si128(q1);
        const __m128i c = _mm256_extracti128_si256(q0, 1), e = _mm256_extracti128_si256(q1, 1);
        store16(d, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        store16(d + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        store16(d + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
    } else {
        store32(d, pack16<P>(p));
    }
}

// This file's instruction set, for the shared row loop.
struct Avx2 {
    using FullRange = difkit::FullRange;
    using LevelPreserving = difkit::LevelPreserving;
    template <Pack P>
    static DV_INLINE void store(uint8_t* d, const Rgb& p) {
        difkit::store<P>(d, p);
    }
};

}  // namespace

void DVRgbDspInit_avx2(DVConvertDsp* dsp) { RgbKernels<Avx2>::init(dsp); }

}  // namespace difkit
