// SPDX-License-Identifier: BSD-2-Clause
// SSE2 whole-macroblock packers: per line, the two 8-byte luma rows joined into one
// vector and the chroma rows interleaved, then two unpacks give the 32 output bytes. And
// the UYVY line unpacker.
#include <emmintrin.h>

#include "sink/place_yuv.h"

namespace difkit {

namespace {

inline __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

template <bool Uyvy>
inline void packLine(uint8_t* d, __m128i y, __m128i cb, __m128i cr) {
    const __m128i uv = _mm_unpacklo_epi8(cb, cr);
    if (Uyvy) {
        store16(d, _mm_unpacklo_epi8(uv, y));
        store16(d + 16, _mm_unpackhi_epi8(uv, y));
    } else {
        store16(d, _mm_unpacklo_epi8(y, uv));
        store16(d + 16, _mm_unpackhi_epi8(y, uv));
    }
}

// Rows r and r + 1 of blocks a and b (a block row pair is one 16-byte load).
template <bool Uyvy>
inline void lumaPair(uint8_t* d0, uint8_t* d1, const uint8_t* a, const uint8_t* b, __m128i cb0, __m128i cr0,
                     __m128i cb1, __m128i cr1) {
    const __m128i ra = load16(a), rb = load16(b);
    packLine<Uyvy>(d0, _mm_unpacklo_epi64(ra, rb), cb0, cr0);
    packLine<Uyvy>(d1, _mm_unpackhi_epi64(ra, rb), cb1, cr1);
}

template <bool Uyvy>
void put420_sse2(uint8_t* dst, ptrdiff_t pitch, const uint8_t* blocks) {
    const uint8_t* cb = blocks + 5 * 64;
    const uint8_t* cr = blocks + 4 * 64;
    for (int L = 0; L < 16; L += 2) {
        // Lines L and L + 1 take chroma rows k and k + 1, k = 2 (L div 4).
        const int k = 2 * (L >> 2);
        const uint8_t* a = blocks + (L < 8 ? 0 : 128) + 8 * (L & 7);
        lumaPair<Uyvy>(dst + L * pitch, dst + (L + 1) * pitch, a, a + 64, load8(cb + 8 * k), load8(cr + 8 * k),
                       load8(cb + 8 * k + 8), load8(cr + 8 * k + 8));
    }
}

template <bool Uyvy>
void put8_sse2(uint8_t* dst, ptrdiff_t pitch, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
               const uint8_t* cr) {
    for (int r = 0; r < 8; r += 2) {
        lumaPair<Uyvy>(dst + r * pitch, dst + (r + 1) * pitch, y0 + 8 * r, y1 + 8 * r, load8(cb + 8 * r),
                       load8(cr + 8 * r), load8(cb + 8 * r + 8), load8(cr + 8 * r + 8));
    }
}

// 16 pixels (32 bytes) per step: the bytes of each 16-bit lane split by mask and shift,
// packed back to bytes, then the chroma pairs split the same way.
void unpackUyvy_sse2(const uint8_t* src, int pixels, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    int i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const __m128i a = load16(src + 2 * i), b = load16(src + 2 * i + 16);
        store16(y + i, _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
        const __m128i c = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));  // cb cr cb cr ...
        const __m128i u = _mm_packus_epi16(_mm_and_si128(c, low), _mm_setzero_si128());
        const __m128i v = _mm_packus_epi16(_mm_srli_epi16(c, 8), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + i / 2), u);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + i / 2), v);
    }
    for (; i + 2 <= pixels; i += 2) {
        cb[i / 2] = src[2 * i];
        y[i] = src[2 * i + 1];
        cr[i / 2] = src[2 * i + 2];
        y[i + 1] = src[2 * i + 3];
    }
}

}  // namespace

void DVPlaceYuvDspInit_sse2(DVPlaceYuvDsp* dsp) {
    dsp->put420Uyvy = put420_sse2<true>;
    dsp->put420Yuy2 = put420_sse2<false>;
    dsp->put8Uyvy = put8_sse2<true>;
    dsp->put8Yuy2 = put8_sse2<false>;
    dsp->unpackUyvy = unpackUyvy_sse2;
}

}  // namespace difkit
