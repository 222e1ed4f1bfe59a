// SPDX-License-Identifier: BSD-2-Clause
// Direct placement of standard-definition macroblocks: every call converts its
// macroblock straight into the destination through the thread's 16-pixel kernel, which
// takes 16 luma samples and 8 Cb, 8 Cr samples (one per two pixels). 4:2:0 and 4:1:1
// chroma is brought into that layout by choosing or repeating samples, never by
// interpolation.
//
// Decoded blocks: block k at byte 64k, row r at byte 8r of its block; at half size the
// 4x4 samples sit in the first 4 bytes of the first 4 rows.
#include <cstddef>
#include <cstring>

#include "sink/block_rows.h"
#include "sink/place_yuv.h"
#include "sink/sink.h"

namespace difkit {

namespace {

// Staging area layout: a 16-byte luma row, the 8 Cb and 8 Cr samples, then room for the
// 16 converted pixels of the paths that copy them out in two pieces.
constexpr int kStageY = 0;
constexpr int kStageCb = 16;
constexpr int kStageCr = 24;
constexpr int kStageOut = 32;
static_assert(kStageOut + 16 * 4 <= static_cast<int>(sizeof(DVConverter::staging)), "staging area too small");

// The macroblock's output area (x0, y0 in output pixels, w x h) lies inside the region
// Begin validated. Positions come from the frame's table, which need not match the type
// the sink was built for; a macroblock that would fall outside is left out.
inline bool placeable(const DVOutputSink* s, int32_t x, int32_t y, int32_t w, int32_t h) {
    return x >= 0 && y >= 0 && x <= s->limitX - w && y <= s->limitY - h;
}

inline uint8_t* pixelAt(const DVOutputSink* s, int32_t x, int32_t y) {
    return s->origin + static_cast<ptrdiff_t>(y) * s->pitch + static_cast<ptrdiff_t>(x) * s->bytesPerPixel;
}

inline uint8_t* lineAt(uint8_t* top, const DVOutputSink* s, int32_t line) {
    return top + static_cast<ptrdiff_t>(line) * s->pitch;
}

// The kernels load the gathered rows as whole 8- and 16-byte words right after they are
// written. A word assembled from narrower stores cannot be forwarded from the store buffer
// and waits until those stores reach the cache (a stall of about a dozen cycles per
// row), so every gathered word is written with one store of its full width.
#if defined(__GNUC__)
typedef uint32_t DVQuad128 __attribute__((vector_size(16), aligned(16), may_alias));
#endif

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// 16-byte aligned `out` = 4 bytes from each of a, b, c, d.
inline void gather4x4(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d) {
#if defined(__GNUC__)
    *reinterpret_cast<DVQuad128*>(out) = DVQuad128{load32(a), load32(b), load32(c), load32(d)};
#else
    std::memcpy(out, a, 4);
    std::memcpy(out + 4, b, 4);
    std::memcpy(out + 8, c, 4);
    std::memcpy(out + 12, d, 4);
#endif
}

inline void store64(uint8_t* out, uint64_t v) { std::memcpy(out, &v, 8); }

// Two 4-sample rows side by side in 8 bytes.
inline void gather4x2(uint8_t* out, const uint8_t* a, const uint8_t* b) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    store64(out, uint64_t(load32(a)) | uint64_t(load32(b)) << 32);
#else
    std::memcpy(out, a, 4);
    std::memcpy(out + 4, b, 4);
#endif
}

// Four samples, each twice, written as one 8-byte word.
inline void double4(uint8_t* out, const uint8_t* in) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t v = load32(in);
    v = (v | v << 16) & 0x0000FFFF0000FFFFull;
    v = (v | v << 8) & 0x00FF00FF00FF00FFull;
    store64(out, v | v << 8);
#else
    for (int i = 0; i < 4; ++i) out[2 * i] = out[2 * i + 1] = in[i];
#endif
}

// One kernel call into the staging output, copied as 8 pixels to each of two lines.
inline void convertSplit(DVConverter* c, size_t eightPixels, uint8_t* first, uint8_t* second) {
    uint8_t* out = c->staging + kStageOut;
    c->dst = out;
    c->convert16(c);
    std::memcpy(first, out, eightPixels);
    std::memcpy(second, out + eightPixels, eightPixels);
}

}  // namespace

void DVPut420(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks) {
    if (!placeable(s, x, y, 16, 16)) return;
    DVConverter* c = s->converters[thread];
    uint8_t* top = pixelAt(s, x, y);
    // Packed 4:2:2 output only rearranges bytes: one packer call for the macroblock.
    if (const DVPackedPlace* packed = DVPackedPlaceFor(c)) {
        packed->put420(top, s->pitch, blocks);
        return;
    }
    uint8_t* luma = c->staging + kStageY;
    c->srcY = luma;
    for (int L = 0; L < 16; ++L) {
        const int b = L < 8 ? 0 : 2;
        DVGather8x2(luma, DVBlockRow(blocks, b, L & 7), DVBlockRow(blocks, b + 1, L & 7));
        // Chroma rows alternate between the fields: row 2(L div 4) + (L mod 2).
        const int k = 2 * (L >> 2) + (L & 1);
        c->srcCb = DVBlockRow(blocks, 5, k);
        c->srcCr = DVBlockRow(blocks, 4, k);
        c->dst = lineAt(top, s, L);
        c->convert16(c);
    }
}

void DVPut420Half(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks) {
    if (x < 0 || y < 0 || !placeable(s, x / 2, y / 2, 8, 8)) return;
    DVConverter* c = s->converters[thread];
    uint8_t* top = pixelAt(s, x / 2, y / 2);
    const size_t eight = static_cast<size_t>(8 * s->bytesPerPixel);
    c->srcY = c->staging + kStageY;
    c->srcCb = c->staging + kStageCb;
    c->srcCr = c->staging + kStageCr;
    for (int k = 0; k < 8; k += 2) {
        const int b = k < 4 ? 0 : 2;
        const int r = k & 3;
        gather4x4(c->staging + kStageY, DVBlockRow(blocks, b, r), DVBlockRow(blocks, b + 1, r),
                  DVBlockRow(blocks, b, r + 1), DVBlockRow(blocks, b + 1, r + 1));
        // Both lines of the pair share chroma row k div 2.
        gather4x2(c->staging + kStageCb, DVBlockRow(blocks, 5, k / 2), DVBlockRow(blocks, 5, k / 2));
        gather4x2(c->staging + kStageCr, DVBlockRow(blocks, 4, k / 2), DVBlockRow(blocks, 4, k / 2));
        convertSplit(c, eight, lineAt(top, s, k), lineAt(top, s, k + 1));
    }
}

void DVPut422(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks) {
    if (!placeable(s, x, y, 16, 8)) return;
    DVConverter* c = s->converters[thread];
    uint8_t* top = pixelAt(s, x, y);
    if (const DVPackedPlace* packed = DVPackedPlaceFor(c)) {
        packed->put8(top, s->pitch, DVBlockRow(blocks, 0, 0), DVBlockRow(blocks, 2, 0), DVBlockRow(blocks, 5, 0),
                     DVBlockRow(blocks, 4, 0));
        return;
    }
    uint8_t* luma = c->staging + kStageY;
    c->srcY = luma;
    for (int r = 0; r < 8; ++r) {
        DVGather8x2(luma, DVBlockRow(blocks, 0, r), DVBlockRow(blocks, 2, r));
        c->srcCb = DVBlockRow(blocks, 5, r);
        c->srcCr = DVBlockRow(blocks, 4, r);
        c->dst = lineAt(top, s, r);
        c->convert16(c);
    }
}

void DVPut422Half(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks) {
    if (x < 0 || y < 0 || !placeable(s, x / 2, y / 2, 8, 4)) return;
    DVConverter* c = s->converters[thread];
    uint8_t* top = pixelAt(s, x / 2, y / 2);
    const size_t eight = static_cast<size_t>(8 * s->bytesPerPixel);
    c->srcY = c->staging + kStageY;
    c->srcCb = c->staging + kStageCb;
    c->srcCr = c->staging + kStageCr;
    for (int k = 0; k < 4; k += 2) {
        gather4x4(c->staging + kStageY, DVBlockRow(blocks, 0, k), DVBlockRow(blocks, 2, k),
                  DVBlockRow(blocks, 0, k + 1), DVBlockRow(blocks, 2, k + 1));
        gather4x2(c->staging + kStageCb, DVBlockRow(blocks, 5, k), DVBlockRow(blocks, 5, k + 1));
        gather4x2(c->staging + kStageCr, DVBlockRow(blocks, 4, k), DVBlockRow(blocks, 4, k + 1));
        convertSplit(c, eight, lineAt(top, s, k), lineAt(top, s, k + 1));
    }
}

void DVPut411Half(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks) {
    if (x < 0 || y < 0) return;
    const bool edge = x >= 704;
    if (!placeable(s, x / 2, y / 2, edge ? 8 : 16, edge ? 8 : 4)) return;
    DVConverter* c = s->converters[thread];
    uint8_t* top = pixelAt(s, x / 2, y / 2);
    uint8_t* luma = c->staging + kStageY;
    c->srcY = luma;
    c->srcCb = c->staging + kStageCb;
    c->srcCr = c->staging + kStageCr;
    for (int k = 0; k < 4; ++k) {
        gather4x4(luma, DVBlockRow(blocks, 0, k), DVBlockRow(blocks, 1, k), DVBlockRow(blocks, 2, k),
                  DVBlockRow(blocks, 3, k));
        // One 4:1:1 sample covers four pixels: each goes in twice.
        double4(c->staging + kStageCb, DVBlockRow(blocks, 5, k));
        double4(c->staging + kStageCr, DVBlockRow(blocks, 4, k));
        if (!edge) {
            c->dst = lineAt(top, s, k);
            c->convert16(c);
        } else {
            // Blocks 0, 1 and chroma columns 0-1 are the upper half, blocks 2, 3 and
            // columns 2-3 the lower half, four lines further down.
            convertSplit(c, static_cast<size_t>(8 * s->bytesPerPixel), lineAt(top, s, k), lineAt(top, s, k + 4));
        }
    }
}

}  // namespace difkit
