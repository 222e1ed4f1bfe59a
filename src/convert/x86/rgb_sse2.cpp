// SPDX-License-Identifier: BSD-2-Clause
// YUV to RGB kernels, SSE2, 16 pixels per step. Each step forms the same 32-bit sums
// as the scalar twin: chroma terms with pmaddwd over interleaved (u, v) pairs, the
// full-range luma term as a 16 x 16 -> 32-bit product, then an arithmetic shift by 14
// and signed/unsigned saturation, which is exactly the clamp to 0..255. Half-width
// chroma is converted once per sample and the results are duplicated for both pixels.
// Pixels after the last whole step go through the scalar row converter.
#include <emmintrin.h>

#include "convert/x86/rgb_kernel.h"

namespace difkit {

namespace {

DV_INLINE __m128i loadRow(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Four vectors covering 16 pixels, or 16 chroma samples, four 32-bit lanes each.
struct Quad {
    __m128i q0, q1, q2, q3;
};

// (u, v) pairs of one 16-pixel step as 16-bit lanes. Half width: p0, p1 hold chroma
// samples 0..3 and 4..7; full width: p0..p3 hold samples 0..3, 4..7, 8..11, 12..15.
template <int Shift>
struct Chroma {
    __m128i p0, p1, p2, p3;

    DV_INLINE Chroma(const uint8_t* cb, const uint8_t* cr, __m128i off) {
        const __m128i z = _mm_setzero_si128();
        if constexpr (Shift) {
            const __m128i u = _mm_sub_epi16(_mm_unpacklo_epi8(load8(cb), z), off);
            const __m128i v = _mm_sub_epi16(_mm_unpacklo_epi8(load8(cr), z), off);
            p0 = _mm_unpacklo_epi16(u, v);
            p1 = _mm_unpackhi_epi16(u, v);
            p2 = p3 = z;
        } else {
            const __m128i b = load16(cb), r = load16(cr);
            const __m128i u0 = _mm_sub_epi16(_mm_unpacklo_epi8(b, z), off);
            const __m128i u1 = _mm_sub_epi16(_mm_unpackhi_epi8(b, z), off);
            const __m128i v0 = _mm_sub_epi16(_mm_unpacklo_epi8(r, z), off);
            const __m128i v1 = _mm_sub_epi16(_mm_unpackhi_epi8(r, z), off);
            p0 = _mm_unpacklo_epi16(u0, v0);
            p1 = _mm_unpackhi_epi16(u0, v0);
            p2 = _mm_unpacklo_epi16(u1, v1);
            p3 = _mm_unpackhi_epi16(u1, v1);
        }
    }

    DV_INLINE void twice() {
        p0 = _mm_add_epi16(p0, p0);
        p1 = _mm_add_epi16(p1, p1);
        if constexpr (!Shift) {
            p2 = _mm_add_epi16(p2, p2);
            p3 = _mm_add_epi16(p3, p3);
        }
    }

    // 32-bit chroma term k . (u, v) of every pixel, pixels 4j..4j+3 in q_j.
    DV_INLINE Quad pixelTerms(__m128i k) const {
        if constexpr (Shift) {
            const __m128i a = _mm_madd_epi16(p0, k), b = _mm_madd_epi16(p1, k);
            return {_mm_unpacklo_epi32(a, a), _mm_unpackhi_epi32(a, a), _mm_unpacklo_epi32(b, b),
                    _mm_unpackhi_epi32(b, b)};
        } else {
            return {_mm_madd_epi16(p0, k), _mm_madd_epi16(p1, k), _mm_madd_epi16(p2, k), _mm_madd_epi16(p3, k)};
        }
    }

    // 16-bit term sat((k . (u, v) + rnd) >> 14) of pixels 0..7 in lo, 8..15 in hi.
    DV_INLINE void roundedTerms(__m128i k, __m128i rnd, __m128i& lo, __m128i& hi) const {
        const __m128i s0 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(p0, k), rnd), 14);
        const __m128i s1 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(p1, k), rnd), 14);
        if constexpr (Shift) {
            const __m128i t = _mm_packs_epi32(s0, s1);
            lo = _mm_unpacklo_epi16(t, t);
            hi = _mm_unpackhi_epi16(t, t);
        } else {
            const __m128i s2 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(p2, k), rnd), 14);
            const __m128i s3 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(p3, k), rnd), 14);
            lo = _mm_packs_epi32(s0, s1);
            hi = _mm_packs_epi32(s2, s3);
        }
    }
};

struct Rgb {
    __m128i r, g, b;  // 16 saturated bytes each
};

// L = gain * Y + lumaOffset; R, G, B = sat((L + term) >> 14).
struct FullRange {
    __m128i off, gain, lumaOffset, kG, kR, kB;
    explicit FullRange(Coeffs k)
        : off(loadRow(k[0])),
          gain(loadRow(k[1])),
          lumaOffset(loadRow(k[2])),
          kG(loadRow(k[3])),
          kR(loadRow(k[4])),
          kB(loadRow(k[5])) {}

    static DV_INLINE __m128i channel(const Quad& l, const Quad& t) {
        const __m128i s0 = _mm_srai_epi32(_mm_add_epi32(l.q0, t.q0), 14);
        const __m128i s1 = _mm_srai_epi32(_mm_add_epi32(l.q1, t.q1), 14);
        const __m128i s2 = _mm_srai_epi32(_mm_add_epi32(l.q2, t.q2), 14);
        const __m128i s3 = _mm_srai_epi32(_mm_add_epi32(l.q3, t.q3), 14);
        return _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
    }

    template <int Shift>
    DV_INLINE Rgb convert(const uint8_t* y, const uint8_t* cb, const uint8_t* cr) const {
        const __m128i z = _mm_setzero_si128();
        const __m128i yv = load16(y);
        const __m128i y0 = _mm_unpacklo_epi8(yv, z), y1 = _mm_unpackhi_epi8(yv, z);
        const __m128i lo0 = _mm_mullo_epi16(y0, gain), hi0 = _mm_mulhi_epi16(y0, gain);
        const __m128i lo1 = _mm_mullo_epi16(y1, gain), hi1 = _mm_mulhi_epi16(y1, gain);
        const Quad l = {_mm_add_epi32(_mm_unpacklo_epi16(lo0, hi0), lumaOffset),
                        _mm_add_epi32(_mm_unpackhi_epi16(lo0, hi0), lumaOffset),
                        _mm_add_epi32(_mm_unpacklo_epi16(lo1, hi1), lumaOffset),
                        _mm_add_epi32(_mm_unpackhi_epi16(lo1, hi1), lumaOffset)};
        Chroma<Shift> ch(cb, cr, off);
        Rgb out;
        out.r = channel(l, ch.pixelTerms(kR));
        out.g = channel(l, ch.pixelTerms(kG));
        ch.twice();  // row 5 holds half of kB: applied to 2u, 2v
        out.b = channel(l, ch.pixelTerms(kB));
        return out;
    }
};

// R, G, B = sat(Y + ((term + round) >> 14)); the terms are formed per chroma sample,
// narrowed to 16 bits and then duplicated for half-width chroma.
struct LevelPreserving {
    __m128i off, kG, kR, kB, roundG, round;
    explicit LevelPreserving(Coeffs k) {
        const __m128i z = _mm_setzero_si128();
        const __m128i r1 = loadRow(k[1]);
        off = loadRow(k[0]);
        kG = _mm_unpacklo_epi16(loadRow(k[2]), loadRow(k[3]));  // (Cb->G, Cr->G)
        kB = _mm_unpacklo_epi16(loadRow(k[4]), z);              // (Cb->B, 0)
        kR = _mm_unpacklo_epi16(z, loadRow(k[5]));              // (0, Cr->R)
        roundG = _mm_srai_epi32(_mm_unpacklo_epi16(r1, r1), 16);
        round = _mm_set1_epi32(8192);
    }

    template <int Shift>
    static DV_INLINE __m128i channel(const Chroma<Shift>& ch, __m128i k, __m128i rnd, __m128i y0, __m128i y1) {
        __m128i t0, t1;
        ch.roundedTerms(k, rnd, t0, t1);
        return _mm_packus_epi16(_mm_adds_epi16(y0, t0), _mm_adds_epi16(y1, t1));
    }

    template <int Shift>
    DV_INLINE Rgb convert(const uint8_t* y, const uint8_t* cb, const uint8_t* cr) const {
        const __m128i z = _mm_setzero_si128();
        const __m128i yv = load16(y);
        const __m128i y0 = _mm_unpacklo_epi8(yv, z), y1 = _mm_unpackhi_epi8(yv, z);
        const Chroma<Shift> ch(cb, cr, off);
        return {channel(ch, kR, round, y0, y1), channel(ch, kG, roundG, y0, y1), channel(ch, kB, round, y0, y1)};
    }
};

// Four vectors of four B, G, R, A pixels.
DV_INLINE Quad bgra(const Rgb& p, __m128i a) {
    const __m128i bg0 = _mm_unpacklo_epi8(p.b, p.g), bg1 = _mm_unpackhi_epi8(p.b, p.g);
    const __m128i ra0 = _mm_unpacklo_epi8(p.r, a), ra1 = _mm_unpackhi_epi8(p.r, a);
    return {_mm_unpacklo_epi16(bg0, ra0), _mm_unpackhi_epi16(bg0, ra0), _mm_unpacklo_epi16(bg1, ra1),
            _mm_unpackhi_epi16(bg1, ra1)};
}

// Four BGRA pixels to 12 BGR bytes (bytes 12..15 zero): first within each 64-bit half
// (pixel 1 moves down by one byte), then the upper half moves down by two bytes.
DV_INLINE __m128i squeeze(__m128i x) {
    const __m128i keep0 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i keep1 =
        _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF, static_cast<int>(0xFF000000u));
    const __m128i t = _mm_or_si128(_mm_and_si128(x, keep0), _mm_and_si128(_mm_srli_epi64(x, 8), keep1));
    const __m128i low6 = _mm_set_epi32(0, 0, 0x0000FFFF, -1);
    return _mm_or_si128(_mm_and_si128(t, low6), _mm_andnot_si128(low6, _mm_srli_si128(t, 2)));
}

// Eight 15- or 16-bit words from 16-bit lanes of R, G, B (0..255): the top 5 (green
// of R565: 6) bits of each.
template <Pack P>
DV_INLINE __m128i pack16(__m128i r, __m128i g, __m128i b) {
    const __m128i top5 = _mm_set1_epi16(0xF8);
    if constexpr (P == Pack::Rgb555)
        return _mm_or_si128(_mm_srli_epi16(b, 3), _mm_or_si128(_mm_slli_epi16(_mm_and_si128(g, top5), 2),
                                                               _mm_slli_epi16(_mm_and_si128(r, top5), 7)));
    else
        return _mm_or_si128(_mm_srli_epi16(b, 3),
                            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(g, _mm_set1_epi16(0xFC)), 3),
                                         _mm_slli_epi16(_mm_and_si128(r, top5), 8)));
}

template <Pack P>
DV_INLINE void store(uint8_t* d, const Rgb& p) {
    if constexpr (P == Pack::Bgr32) {
        const Quad q = bgra(p, _mm_set1_epi8(-1));
        store16(d, q.q0);
        store16(d + 16, q.q1);
        store16(d + 32, q.q2);
        store16(d + 48, q.q3);
    } else if constexpr (P == Pack::Bgr24) {
        const Quad q = bgra(p, _mm_setzero_si128());
        const __m128i a = squeeze(q.q0), b = squeeze(q.q1), c = squeeze(q.q2), e = squeeze(q.q3);
        store16(d, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        store16(d + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        store16(d + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
    } else {
        const __m128i z = _mm_setzero_si128();
        store16(d, pack16<P>(_mm_unpacklo_epi8(p.r, z), _mm_unpacklo_epi8(p.g, z), _mm_unpacklo_epi8(p.b, z)));
        store16(d + 16, pack16<P>(_mm_unpackhi_epi8(p.r, z), _mm_unpackhi_epi8(p.g, z), _mm_unpackhi_epi8(p.b, z)));
    }
}

// This file's instruction set, for the shared row loop.
struct Sse2 {
    using FullRange = difkit::FullRange;
    using LevelPreserving = difkit::LevelPreserving;
    template <Pack P>
    static DV_INLINE void store(uint8_t* d, const Rgb& p) {
        difkit::store<P>(d, p);
    }
};

}  // namespace

void DVRgbDspInit_sse2(DVConvertDsp* dsp) { RgbKernels<Sse2>::init(dsp); }

}  // namespace difkit
