// SPDX-License-Identifier: BSD-2-Clause
// AVX2 line assembly of the 4:1:1 band buffer (this file alone is built with AVX2 enabled;
// it is used only when the processor and the system have it; scalar twins in
// sink/assemble411.cpp). Two chunks per step: the low 128-bit lane holds chunk g, the high
// lane chunk g + 1, as the in-lane packs and unpacks want it; where the output of one
// chunk must be contiguous, one lane permute at the store puts it in line order. The
// edge chunk 22 is done with 128-bit vectors. All loads and stores are unaligned.
#include <immintrin.h>

#include <cstring>

#include "sink/assemble411.h"
#include "sink/sink.h"

namespace difkit {

namespace {

constexpr int kChunk = DV_BAND_CHUNK_BYTES;
constexpr int kChunks = DV_BAND_CHUNKS;
constexpr int kCbAt = DV_BAND_CB_AT;
constexpr int kCrAt = DV_BAND_CR_AT;
constexpr int kEdge = kChunks - 1;  // the edge chunk, 16 luma samples

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m256i load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
// 16 bytes at lo in the low lane, 16 bytes at hi in the high lane.
inline __m256i load2x16(const uint8_t* lo, const uint8_t* hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load16(lo)), load16(hi), 1);
}
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void store32(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

inline void copyLuma(const uint8_t* row, uint8_t* lineY) {
    for (int c = 0; c < kChunks; ++c) store32(lineY + 32 * c, load32(row + kChunk * c));
}

// The chroma bytes of chunks c and c + 1 (Cb s0..s7, then Cr, per lane) and their means
// with the following sample, (a + b + 1) >> 1: each 64-bit half shifted down by one
// sample and topped with the first sample of the next chunk.
inline __m256i meanRight(__m256i s, __m256i next) {
    const __m256i right = _mm256_or_si256(_mm256_srli_epi64(s, 8), _mm256_slli_epi64(next, 56));
    return _mm256_avg_epu8(s, right);
}

// The edge chunk: no following chunk, and its last mean reaches no pixel (0 there, as the
// scalar twin writes it).
inline __m128i edgeMean(__m128i s) { return _mm_avg_epu8(s, _mm_srli_epi64(s, 8)); }

void assemble411_422_avx2(const uint8_t* row, uint8_t* lineY, uint8_t* lineCb, uint8_t* lineCr) {
    copyLuma(row, lineY);
    const uint8_t* src = row + kCbAt;
    for (int c = 0; c < kEdge; c += 2) {
        const __m256i s = load2x16(src + kChunk * c, src + kChunk * (c + 1));
        const __m256i mean = meanRight(s, load2x16(src + kChunk * (c + 1), src + kChunk * (c + 2)));
        // Per lane the 16 half-width samples of one chunk: the two lanes are in line order.
        store32(lineCb + 16 * c, _mm256_unpacklo_epi8(s, mean));
        store32(lineCr + 16 * c, _mm256_unpackhi_epi8(s, mean));
    }
    const __m128i s = load16(src + kChunk * kEdge);
    const __m128i mean = edgeMean(s);
    store16(lineCb + 16 * kEdge, _mm_unpacklo_epi8(s, mean));
    store16(lineCr + 16 * kEdge, _mm_unpackhi_epi8(s, mean));
}

// Pixel pairs of chroma (Cb Cr per pair) and luma: Cb Y Cr Y (UYVY) or Y Cb Y Cr (YUY2).
template <bool Uyvy>
inline __m256i pairs(__m256i uv, __m256i y, bool high) {
    if (Uyvy) return high ? _mm256_unpackhi_epi8(uv, y) : _mm256_unpacklo_epi8(uv, y);
    return high ? _mm256_unpackhi_epi8(y, uv) : _mm256_unpacklo_epi8(y, uv);
}
template <bool Uyvy>
inline __m128i pairs(__m128i uv, __m128i y, bool high) {
    if (Uyvy) return high ? _mm_unpackhi_epi8(uv, y) : _mm_unpacklo_epi8(uv, y);
    return high ? _mm_unpackhi_epi8(y, uv) : _mm_unpacklo_epi8(y, uv);
}

template <bool Uyvy>
void pack411_avx2(const uint8_t* row, uint8_t* dst) {
    for (int c = 0; c < kEdge; c += 2) {
        const uint8_t* src = row + kChunk * c;
        const __m256i s = load2x16(src + kCbAt, src + kChunk + kCbAt);
        const __m256i mean = meanRight(s, load2x16(src + kChunk + kCbAt, src + 2 * kChunk + kCbAt));
        const __m256i cb = _mm256_unpacklo_epi8(s, mean);
        const __m256i cr = _mm256_unpackhi_epi8(s, mean);
        const __m256i uv0 = _mm256_unpacklo_epi8(cb, cr);  // pairs 0..7 of each chunk
        const __m256i uv1 = _mm256_unpackhi_epi8(cb, cr);  // pairs 8..15
        const __m256i y0 = load2x16(src, src + kChunk);
        const __m256i y1 = load2x16(src + 16, src + kChunk + 16);
        // Per lane pairs 0..3, 4..7, 8..11, 12..15 of its chunk.
        const __m256i p0 = pairs<Uyvy>(uv0, y0, false);
        const __m256i p1 = pairs<Uyvy>(uv0, y0, true);
        const __m256i p2 = pairs<Uyvy>(uv1, y1, false);
        const __m256i p3 = pairs<Uyvy>(uv1, y1, true);
        uint8_t* d = dst + 64 * c;
        store32(d, _mm256_permute2x128_si256(p0, p1, 0x20));
        store32(d + 32, _mm256_permute2x128_si256(p2, p3, 0x20));
        store32(d + 64, _mm256_permute2x128_si256(p0, p1, 0x31));
        store32(d + 96, _mm256_permute2x128_si256(p2, p3, 0x31));
    }
    // The edge chunk: pairs 0..7 only.
    const uint8_t* src = row + kChunk * kEdge;
    const __m128i s = load16(src + kCbAt);
    const __m128i mean = edgeMean(s);
    const __m128i uv0 = _mm_unpacklo_epi8(_mm_unpacklo_epi8(s, mean), _mm_unpackhi_epi8(s, mean));
    const __m128i y0 = load16(src);
    store16(dst + 64 * kEdge, pairs<Uyvy>(uv0, y0, false));
    store16(dst + 64 * kEdge + 16, pairs<Uyvy>(uv0, y0, true));
}

// Values t, a, v, b of samples s with left neighbours p and right neighbours n, 16 bits per
// element.
struct Values256 {
    __m256i t, a, v, b;
};
struct Values128 {
    __m128i t, a, v, b;
};

inline Values256 interp(__m256i p, __m256i s, __m256i n) {
    const __m256i s2 = _mm256_add_epi16(s, s);
    const __m256i sharpen = _mm256_sub_epi16(_mm256_sub_epi16(s2, p), n);
    const __m256i t = _mm256_add_epi16(s, _mm256_srai_epi16(_mm256_mullo_epi16(sharpen, _mm256_set1_epi16(17)), 6));
    const __m256i u = _mm256_srli_epi16(_mm256_add_epi16(p, s), 1);
    const __m256i v = _mm256_srli_epi16(_mm256_add_epi16(s, n), 1);
    const __m256i seven = _mm256_set1_epi16(7);
    const __m256i base = _mm256_sub_epi16(s2, t);
    const __m256i a = _mm256_sub_epi16(base, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(u, t), seven), 4));
    const __m256i b = _mm256_sub_epi16(base, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(v, t), seven), 4));
    return {t, a, v, b};
}

inline Values128 interp(__m128i p, __m128i s, __m128i n) {
    const __m128i s2 = _mm_add_epi16(s, s);
    const __m128i sharpen = _mm_sub_epi16(_mm_sub_epi16(s2, p), n);
    const __m128i t = _mm_add_epi16(s, _mm_srai_epi16(_mm_mullo_epi16(sharpen, _mm_set1_epi16(17)), 6));
    const __m128i u = _mm_srli_epi16(_mm_add_epi16(p, s), 1);
    const __m128i v = _mm_srli_epi16(_mm_add_epi16(s, n), 1);
    const __m128i seven = _mm_set1_epi16(7);
    const __m128i base = _mm_sub_epi16(s2, t);
    const __m128i a = _mm_sub_epi16(base, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(u, t), seven), 4));
    const __m128i b = _mm_sub_epi16(base, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(v, t), seven), 4));
    return {t, a, v, b};
}

inline __m256i widen16(const uint8_t* p) { return _mm256_cvtepu8_epi16(load16(p)); }
inline __m128i widen8(const uint8_t* p) {
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// 16 samples from arr[1 + j0] on (arr[j] = left neighbour of sample j): 64 output bytes,
// pixel 4j..4j+3 = t_j, a_j, v_j, b_(j+1), clamped by the saturating packs.
inline void interpStep(const uint8_t* arr, int j0, uint8_t* out) {
    const __m256i s = widen16(arr + j0 + 1);
    const __m256i n = widen16(arr + j0 + 2);
    const Values256 cur = interp(widen16(arr + j0), s, n);
    const __m256i nextB = interp(s, n, widen16(arr + j0 + 3)).b;
    // Per lane (samples j..j+7): t and v, a and b as bytes; then t a per sample and v b per
    // sample; then t a v b per sample, four samples per lane.
    const __m256i tv = _mm256_packus_epi16(cur.t, cur.v);
    const __m256i ab = _mm256_packus_epi16(cur.a, nextB);
    const __m256i ta = _mm256_unpacklo_epi8(tv, ab);
    const __m256i vb = _mm256_unpackhi_epi8(tv, ab);
    const __m256i q0 = _mm256_unpacklo_epi16(ta, vb);  // samples j0..j0+3 | j0+8..j0+11
    const __m256i q1 = _mm256_unpackhi_epi16(ta, vb);  // samples j0+4..j0+7 | j0+12..j0+15
    store32(out, _mm256_permute2x128_si256(q0, q1, 0x20));
    store32(out + 32, _mm256_permute2x128_si256(q0, q1, 0x31));
}

// The last four samples (176..179): 16 output bytes.
inline void interpTail(const uint8_t* arr, uint8_t* out) {
    const __m128i s = widen8(arr + 177);
    const __m128i n = widen8(arr + 178);
    const Values128 cur = interp(widen8(arr + 176), s, n);
    const __m128i nextB = interp(s, n, widen8(arr + 179)).b;
    const __m128i tv = _mm_packus_epi16(cur.t, cur.v);
    const __m128i ab = _mm_packus_epi16(cur.a, nextB);
    store16(out, _mm_unpacklo_epi16(_mm_unpacklo_epi8(tv, ab), _mm_unpackhi_epi8(tv, ab)));
}

void fullWidth(const uint8_t* row, int at, uint8_t* line) {
    // arr[0] is sample 0 again (its own left neighbour), arr[1 + j] sample j.
    alignas(32) uint8_t arr[192];
    for (int c = 0; c < kChunks; ++c) std::memcpy(arr + 1 + 8 * c, row + kChunk * c + at, 8);
    arr[0] = arr[1];
    std::memset(arr + 1 + 8 * kChunks, 0, sizeof arr - 1 - 8 * kChunks);
    // Samples 0..175 in 11 steps (704 pixels), then 176..179 (16 pixels).
    for (int k = 0; k < 11; ++k) interpStep(arr, 16 * k, line + 64 * k);
    interpTail(arr, line + 704);
}

void assemble411_444_avx2(const uint8_t* row, uint8_t* lineY, uint8_t* lineCb, uint8_t* lineCr) {
    copyLuma(row, lineY);
    fullWidth(row, kCbAt, lineCb);
    fullWidth(row, kCrAt, lineCr);
}

}  // namespace

void DVAssemble411DspInit_avx2(DVAssemble411Dsp* dsp) {
    dsp->to422 = assemble411_422_avx2;
    dsp->to444 = assemble411_444_avx2;
    dsp->packUyvy = pack411_avx2<true>;
    dsp->packYuy2 = pack411_avx2<false>;
}

}  // namespace difkit
