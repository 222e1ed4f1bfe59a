// SPDX-License-Identifier: BSD-2-Clause
// Packed-YUV kernels, SSE2: interleaving with unpack instructions, 16 pixels per step
// (32 in the line loop where the row allows). Pixels after the last whole step go
// through the scalar row converter, so nothing beyond the row is read or written.
#include <emmintrin.h>

#include "convert/kernels.h"
#include "convert/x86/simd_io.h"

namespace difkit {

namespace {

// Two 16-pixel halves of 4:2:2 output from 16 luma and 16 interleaved chroma bytes
// (Cb0 Cr0 Cb1 Cr1 ...): UYVY puts chroma first, YUY2 luma first.
template <bool Uyvy>
DV_INLINE void pack422(uint8_t* d, __m128i y, __m128i uv) {
    if constexpr (Uyvy) {
        store16(d, _mm_unpacklo_epi8(uv, y));
        store16(d + 16, _mm_unpackhi_epi8(uv, y));
    } else {
        store16(d, _mm_unpacklo_epi8(y, uv));
        store16(d + 16, _mm_unpackhi_epi8(y, uv));
    }
}

template <bool Uyvy>
DV_INLINE void step422(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr) {
    pack422<Uyvy>(d, load16(y), _mm_unpacklo_epi8(load8(cb), load8(cr)));
}

template <bool Uyvy>
void line422(const DVConverter* c) {
    const int n = c->pixelCount;
    uint8_t* d = c->dst;
    const uint8_t *y = c->srcY, *cb = c->srcCb, *cr = c->srcCr;
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m128i u = load16(cb + i / 2), v = load16(cr + i / 2);
        pack422<Uyvy>(d + 2 * i, load16(y + i), _mm_unpacklo_epi8(u, v));
        pack422<Uyvy>(d + 2 * i + 32, load16(y + i + 16), _mm_unpackhi_epi8(u, v));
    }
    if (i + 16 <= n) {
        step422<Uyvy>(d + 2 * i, y + i, cb + i / 2, cr + i / 2);
        i += 16;
    }
    if (i < n) DVPackRow_c(Uyvy ? DV_KSET_UYVY : DV_KSET_YUY2, d + 2 * i, y + i, cb + i / 2, cr + i / 2, n - i, 1);
}

// Four stores of four VUYA pixels: vu0/vu1 hold the (Cr, Cb) pairs of pixels 0..7 and
// 8..15, y the 16 luma samples.
DV_INLINE void packVuya(uint8_t* d, __m128i y, __m128i vu0, __m128i vu1) {
    const __m128i ff = _mm_set1_epi8(-1);
    const __m128i ya0 = _mm_unpacklo_epi8(y, ff), ya1 = _mm_unpackhi_epi8(y, ff);
    store16(d, _mm_unpacklo_epi16(vu0, ya0));
    store16(d + 16, _mm_unpackhi_epi16(vu0, ya0));
    store16(d + 32, _mm_unpacklo_epi16(vu1, ya1));
    store16(d + 48, _mm_unpackhi_epi16(vu1, ya1));
}

template <int Shift>
DV_INLINE void stepVuya(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr) {
    if constexpr (Shift) {
        const __m128i vu = _mm_unpacklo_epi8(load8(cr), load8(cb));  // one pair per two pixels
        packVuya(d, load16(y), _mm_unpacklo_epi16(vu, vu), _mm_unpackhi_epi16(vu, vu));
    } else {
        const __m128i v = load16(cr), u = load16(cb);
        packVuya(d, load16(y), _mm_unpacklo_epi8(v, u), _mm_unpackhi_epi8(v, u));
    }
}

template <int Shift>
void lineVuya(const DVConverter* c) {
    const int n = c->pixelCount;
    uint8_t* d = c->dst;
    const uint8_t *y = c->srcY, *cb = c->srcCb, *cr = c->srcCr;
    int i = 0;
    for (; i + 16 <= n; i += 16) stepVuya<Shift>(d + 4 * i, y + i, cb + (i >> Shift), cr + (i >> Shift));
    if (i < n) DVPackRow_c(DV_KSET_VUYA, d + 4 * i, y + i, cb + (i >> Shift), cr + (i >> Shift), n - i, Shift);
}

void uyvy_line_sse2(const DVConverter* c) { line422<true>(c); }
void uyvy_16_sse2(const DVConverter* c) { step422<true>(c->dst, c->srcY, c->srcCb, c->srcCr); }
void yuy2_line_sse2(const DVConverter* c) { line422<false>(c); }
void yuy2_16_sse2(const DVConverter* c) { step422<false>(c->dst, c->srcY, c->srcCb, c->srcCr); }
void vuya_line_sse2(const DVConverter* c) { lineVuya<1>(c); }
void vuya_16_sse2(const DVConverter* c) { stepVuya<1>(c->dst, c->srcY, c->srcCb, c->srcCr); }
void vuya_line_full_sse2(const DVConverter* c) { lineVuya<0>(c); }
void vuya_16_full_sse2(const DVConverter* c) { stepVuya<0>(c->dst, c->srcY, c->srcCb, c->srcCr); }

}  // namespace

void DVPackDspInit_sse2(DVConvertDsp* dsp) {
    dsp->set[DV_KSET_UYVY] = {uyvy_line_sse2, uyvy_16_sse2, nullptr, nullptr};
    dsp->set[DV_KSET_YUY2] = {yuy2_line_sse2, yuy2_16_sse2, nullptr, nullptr};
    dsp->set[DV_KSET_VUYA] = {vuya_line_sse2, vuya_16_sse2, vuya_line_full_sse2, vuya_16_full_sse2};
}

}  // namespace difkit
