// SPDX-License-Identifier: BSD-2-Clause
// SSE2 line assembly of the 4:1:1 band buffer (scalar twins in sink/assemble411.cpp).
// All loads and stores are unaligned, so neither the band rows nor the lines need more
// than byte alignment.
#include <emmintrin.h>

#include <cstring>

#include "sink/assemble411.h"
#include "sink/sink.h"

namespace difkit {

namespace {

constexpr int kChunk = DV_BAND_CHUNK_BYTES;
constexpr int kChunks = DV_BAND_CHUNKS;
constexpr int kCbAt = DV_BAND_CB_AT;
constexpr int kCrAt = DV_BAND_CR_AT;

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline void copyLuma(const uint8_t* row, uint8_t* lineY) {
    for (int c = 0; c < kChunks; ++c) {
        const uint8_t* src = row + kChunk * c;
        store16(lineY + 32 * c, load16(src));
        store16(lineY + 32 * c + 16, load16(src + 16));
    }
}

void assemble411_422_sse2(const uint8_t* row, uint8_t* lineY, uint8_t* lineCb, uint8_t* lineCr) {
    copyLuma(row, lineY);
    for (int c = 0; c < kChunks; ++c) {
        // Low 64 bits Cb s0..s7, high 64 bits Cr; each lane shifted down by one sample
        // and topped with the first sample of the following chunk (none after the edge
        // chunk, whose last mean reaches no pixel).
        const uint8_t* src = row + kChunk * c + kCbAt;
        const __m128i s = load16(src);
        __m128i right = _mm_srli_epi64(s, 8);
        if (c + 1 < kChunks) right = _mm_or_si128(right, _mm_slli_epi64(load16(src + kChunk), 56));
        const __m128i mean = _mm_avg_epu8(s, right);  // (a + b + 1) >> 1
        store16(lineCb + 16 * c, _mm_unpacklo_epi8(s, mean));
        store16(lineCr + 16 * c, _mm_unpackhi_epi8(s, mean));
    }
}

// Pixel pairs of 8 Cb samples (low 64 bits of s) and 8 Cr samples (high), each followed by
// its mean with the next sample (`right`, s shifted down by one sample per lane), and
// 16 luma samples per 16 bytes of y: a pair is Cb Y Cr Y (UYVY) or Y Cb Y Cr (YUY2).
template <bool Uyvy>
inline __m128i pairs(__m128i uv, __m128i y, bool high) {
    if (Uyvy) return high ? _mm_unpackhi_epi8(uv, y) : _mm_unpacklo_epi8(uv, y);
    return high ? _mm_unpackhi_epi8(y, uv) : _mm_unpacklo_epi8(y, uv);
}

template <bool Uyvy>
void pack411_sse2(const uint8_t* row, uint8_t* dst) {
    for (int c = 0; c < kChunks; ++c) {
        const uint8_t* src = row + kChunk * c;
        const __m128i s = load16(src + kCbAt);
        __m128i right = _mm_srli_epi64(s, 8);
        // The edge chunk's pairs end before its last sample needs a neighbour.
        if (c + 1 < kChunks) right = _mm_or_si128(right, _mm_slli_epi64(load16(src + kChunk + kCbAt), 56));
        const __m128i mean = _mm_avg_epu8(s, right);  // (a + b + 1) >> 1
        const __m128i cb = _mm_unpacklo_epi8(s, mean);
        const __m128i cr = _mm_unpackhi_epi8(s, mean);
        const __m128i uv0 = _mm_unpacklo_epi8(cb, cr);
        const __m128i y0 = load16(src);
        uint8_t* d = dst + 64 * c;
        store16(d, pairs<Uyvy>(uv0, y0, false));
        store16(d + 16, pairs<Uyvy>(uv0, y0, true));
        if (c + 1 == kChunks) return;
        const __m128i uv1 = _mm_unpackhi_epi8(cb, cr);
        const __m128i y1 = load16(src + 16);
        store16(d + 32, pairs<Uyvy>(uv1, y1, false));
        store16(d + 48, pairs<Uyvy>(uv1, y1, true));
    }
}

// Values t, a, v, b of eight samples s with left neighbours p and right neighbours n,
// 16 bits per lane.
struct Values {
    __m128i t, a, v, b;
};

inline Values interp(__m128i p, __m128i s, __m128i n) {
    const __m128i s2 = _mm_add_epi16(s, s);
    const __m128i sharpen = _mm_sub_epi16(_mm_sub_epi16(s2, p), n);
    const __m128i t = _mm_add_epi16(s, _mm_srai_epi16(_mm_mullo_epi16(sharpen, _mm_set1_epi16(17)), 6));
    const __m128i u = _mm_srli_epi16(_mm_add_epi16(p, s), 1);
    const __m128i v = _mm_srli_epi16(_mm_add_epi16(s, n), 1);
    const __m128i seven = _mm_set1_epi16(7);
    const __m128i base = _mm_sub_epi16(s2, t);
    const __m128i a = _mm_sub_epi16(base, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(u, t), seven), 4));
    const __m128i b = _mm_sub_epi16(base, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(v, t), seven), 4));
    return Values{t, a, v, b};
}

inline __m128i widen(const uint8_t* p) { return _mm_unpacklo_epi8(load8(p), _mm_setzero_si128()); }

// 8 samples from arr[1 + j0] on (arr[j] = left neighbour of sample j): 32 output bytes,
// pixel 4j..4j+3 = t_j, a_j, v_j, b_(j+1), clamped by the saturating packs.
inline void interpGroup(const uint8_t* arr, int j0, uint8_t* out) {
    const __m128i p = widen(arr + j0);
    const __m128i s = widen(arr + j0 + 1);
    const __m128i n = widen(arr + j0 + 2);
    const __m128i n2 = widen(arr + j0 + 3);
    const Values cur = interp(p, s, n);
    const Values next = interp(s, n, n2);
    const __m128i ta = _mm_unpacklo_epi8(_mm_packus_epi16(cur.t, cur.t), _mm_packus_epi16(cur.a, cur.a));
    const __m128i vb = _mm_unpacklo_epi8(_mm_packus_epi16(cur.v, cur.v), _mm_packus_epi16(next.b, next.b));
    store16(out, _mm_unpacklo_epi16(ta, vb));
    store16(out + 16, _mm_unpackhi_epi16(ta, vb));
}

void fullWidth(const uint8_t* row, int at, uint8_t* line) {
    // arr[0] is sample 0 again (its own left neighbour), arr[1 + j] sample j.
    alignas(16) uint8_t arr[192];
    for (int c = 0; c < kChunks; ++c) std::memcpy(arr + 1 + 8 * c, row + kChunk * c + at, 8);
    arr[0] = arr[1];
    std::memset(arr + 1 + 8 * kChunks, 0, sizeof arr - 1 - 8 * kChunks);
    // Samples 0..175 in 22 groups (704 pixels), then 176..179 (16 pixels) via a copy.
    for (int g = 0; g < 22; ++g) interpGroup(arr, 8 * g, line + 32 * g);
    alignas(16) uint8_t last[32];
    interpGroup(arr, 176, last);
    std::memcpy(line + 704, last, 16);
}

void assemble411_444_sse2(const uint8_t* row, uint8_t* lineY, uint8_t* lineCb, uint8_t* lineCr) {
    copyLuma(row, lineY);
    fullWidth(row, kCbAt, lineCb);
    fullWidth(row, kCrAt, lineCr);
}

}  // namespace

void DVAssemble411DspInit_sse2(DVAssemble411Dsp* dsp) {
    dsp->to422 = assemble411_422_sse2;
    dsp->to444 = assemble411_444_sse2;
    dsp->packUyvy = pack411_sse2<true>;
    dsp->packYuy2 = pack411_sse2<false>;
}

}  // namespace difkit
