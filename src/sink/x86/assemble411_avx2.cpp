// SPDX-License-Identifier: BSD-2-Clause
// AVX2 line assembly of the 4:1:1 band buffer (this file alone is built with AVX2 enabled;
// it is used only when the processor and the system have it; scalar twins in
// sink/assemble411.cpp). The packs and unpacks work within 128-bit lanes, so each kernel
// lays its lanes out for them: to422 two chunks per step (chunk g low, g + 1 high), to444
// one chunk per step with Cb low and Cr high, the packers one chunk per step with each
// lane holding the quarters of the pixel pairs one store takes. All loads and stores are
// unaligned.
#include <immintrin.h>

#include "sink/assemble411.h"
#include "sink/sink.h"

namespace difkit {

namespace {

constexpr int kChunk = DV_BAND_CHUNK_BYTES;
constexpr int kChunks = DV_BAND_CHUNKS;
constexpr int kCbAt = DV_BAND_CB_AT;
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

// The means (a + b + 1) >> 1 of chroma bytes s (Cb s0..s7, then Cr, per lane) with the
// following sample: each 64-bit half shifted down by one sample and topped with the first
// sample of `next`, the chroma of the lane's following chunk.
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

// One chunk per step, its 16 pixel pairs in two stores: the low unpacks give pairs 0..3
// (low lane) and 4..7 (high lane), the high unpacks 8..11 and 12..15. So the luma goes to
// the lanes as y[0..7] y[16..23] | y[8..15] y[24..31], and the pairs' chroma likewise:
// pairs 0..3 and 8..11 in the low lane, 4..7 and 12..15 in the high. Pair i's chroma is
// sample i / 2 (i even) or its mean with the next (i odd), Cb then Cr; each lane picks
// them with pshufb from copies of the chunk's 16 chroma bytes and of their means.
constexpr uint8_t Z = 0x80;  // pshufb: a zero byte
alignas(32) constexpr uint8_t kPickSamples[32] = {0, 8,  Z, Z, 1, 9,  Z, Z, 4, 12, Z, Z, 5, 13, Z, Z,
                                                  2, 10, Z, Z, 3, 11, Z, Z, 6, 14, Z, Z, 7, 15, Z, Z};
alignas(32) constexpr uint8_t kPickMeans[32] = {Z, Z, 0, 8,  Z, Z, 1, 9,  Z, Z, 4, 12, Z, Z, 5, 13,
                                                Z, Z, 2, 10, Z, Z, 3, 11, Z, Z, 6, 14, Z, Z, 7, 15};

inline __m256i broadcast16(const uint8_t* p) { return _mm256_broadcastsi128_si256(load16(p)); }

inline __m256i pairChroma(__m256i s, __m256i mean) {
    const __m256i pickS = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPickSamples));
    const __m256i pickM = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPickMeans));
    return _mm256_or_si256(_mm256_shuffle_epi8(s, pickS), _mm256_shuffle_epi8(mean, pickM));
}

template <bool Uyvy>
inline __m256i pairs(__m256i uv, __m256i y, bool high) {
    if (Uyvy) return high ? _mm256_unpackhi_epi8(uv, y) : _mm256_unpacklo_epi8(uv, y);
    return high ? _mm256_unpackhi_epi8(y, uv) : _mm256_unpacklo_epi8(y, uv);
}

inline __m256i lumaQuarters(const uint8_t* chunk) { return _mm256_permute4x64_epi64(load32(chunk), 0xD8); }

template <bool Uyvy>
void pack411_avx2(const uint8_t* row, uint8_t* dst) {
    __m256i s = broadcast16(row + kCbAt);
    for (int c = 0; c < kEdge; ++c) {
        const uint8_t* src = row + kChunk * c;
        const __m256i next = broadcast16(src + kChunk + kCbAt);
        const __m256i uv = pairChroma(s, meanRight(s, next));
        const __m256i y = lumaQuarters(src);
        store32(dst + 64 * c, pairs<Uyvy>(uv, y, false));
        store32(dst + 64 * c + 32, pairs<Uyvy>(uv, y, true));
        s = next;
    }
    // The edge chunk: pairs 0..7 only.
    const __m256i uv = pairChroma(s, _mm256_avg_epu8(s, _mm256_srli_epi64(s, 8)));
    store32(dst + 64 * kEdge, pairs<Uyvy>(uv, lumaQuarters(row + kChunk * kEdge), false));
}

// Values t, a, v, b of samples s with left neighbours p and right neighbours n, 16 bits per
// element. (x * 17) >> 6 and (x * 7) >> 4 are the high halves of x * (17 << 10) and
// x * (7 << 12): the same floor, one instruction fewer (|x| stays below 520, so neither
// product leaves 32 bits nor the factors 16).
struct Values {
    __m256i t, a, v, b;
};

// 2s - t - ((m - t) * 7) >> 4: a with m = u, b with m = v.
inline __m256i quarter(__m256i s2, __m256i t, __m256i m) {
    return _mm256_sub_epi16(_mm256_sub_epi16(s2, t),
                            _mm256_mulhi_epi16(_mm256_sub_epi16(m, t), _mm256_set1_epi16(7 << 12)));
}

// The values of chunk `cur` (Cb samples in the low lane, Cr in the high, 16 bits each),
// the neighbours of its first and last sample taken from the chunks before and after.
inline Values chunkValues(__m256i prev, __m256i cur, __m256i next) {
    const __m256i p = _mm256_alignr_epi8(cur, prev, 14);
    const __m256i n = _mm256_alignr_epi8(next, cur, 2);
    const __m256i s2 = _mm256_add_epi16(cur, cur);
    const __m256i sharpen = _mm256_sub_epi16(_mm256_sub_epi16(s2, p), n);
    const __m256i t = _mm256_add_epi16(cur, _mm256_mulhi_epi16(sharpen, _mm256_set1_epi16(17 << 10)));
    const __m256i u = _mm256_srli_epi16(_mm256_add_epi16(p, cur), 1);
    const __m256i v = _mm256_srli_epi16(_mm256_add_epi16(cur, n), 1);
    return {t, quarter(s2, t, u), v, quarter(s2, t, v)};
}

inline __m256i chunkChroma(const uint8_t* chunk) { return _mm256_cvtepu8_epi16(load16(chunk + kCbAt)); }

// Pixel 4j..4j+3 = t_j, a_j, v_j, b_(j+1) of one chunk (b of the following chunk's first
// sample from `after`), clamped by the saturating packs. Per lane 32 bytes in two halves:
// q0 samples 0..3, q1 samples 4..7.
inline void pixels(const Values& val, __m256i afterB, __m256i& q0, __m256i& q1) {
    const __m256i tv = _mm256_packus_epi16(val.t, val.v);
    const __m256i ab = _mm256_packus_epi16(val.a, _mm256_alignr_epi8(afterB, val.b, 2));
    const __m256i ta = _mm256_unpacklo_epi8(tv, ab);
    const __m256i vb = _mm256_unpackhi_epi8(tv, ab);
    q0 = _mm256_unpacklo_epi16(ta, vb);
    q1 = _mm256_unpackhi_epi16(ta, vb);
}

// Cb and Cr at once, the values of each chunk computed one step ahead for the b of its
// first sample: 22 chunks of 32 pixels, then the edge chunk's 16 (samples 176..179, whose
// neighbours 180 and 181 are in that chunk; no chunk follows it).
void fullWidth(const uint8_t* row, uint8_t* lineCb, uint8_t* lineCr) {
    __m256i cur = chunkChroma(row);
    __m256i next = chunkChroma(row + kChunk);
    Values val = chunkValues(_mm256_bslli_epi128(cur, 14), cur, next);  // sample 0: own left neighbour
    __m256i q0, q1;
    for (int c = 0; c < kEdge; ++c) {
        const __m256i after = c + 2 < kChunks ? chunkChroma(row + kChunk * (c + 2)) : _mm256_setzero_si256();
        const Values nextVal = chunkValues(cur, next, after);
        pixels(val, nextVal.b, q0, q1);
        store32(lineCb + 32 * c, _mm256_permute2x128_si256(q0, q1, 0x20));
        store32(lineCr + 32 * c, _mm256_permute2x128_si256(q0, q1, 0x31));
        cur = next;
        next = after;
        val = nextVal;
    }
    pixels(val, _mm256_setzero_si256(), q0, q1);
    store16(lineCb + 32 * kEdge, _mm256_castsi256_si128(q0));
    store16(lineCr + 32 * kEdge, _mm256_extracti128_si256(q0, 1));
}

void assemble411_444_avx2(const uint8_t* row, uint8_t* lineY, uint8_t* lineCb, uint8_t* lineCr) {
    copyLuma(row, lineY);
    fullWidth(row, lineCb, lineCr);
}

}  // namespace

void DVAssemble411DspInit_avx2(DVAssemble411Dsp* dsp) {
    dsp->to422 = assemble411_422_avx2;
    dsp->to444 = assemble411_444_avx2;
    dsp->packUyvy = pack411_avx2<true>;
    dsp->packYuy2 = pack411_avx2<false>;
}

}  // namespace difkit
