// SPDX-License-Identifier: BSD-2-Clause
// Full-size 4:1:1 straight into a packed 4:2:2 destination (UYVY, YUY2) on one thread:
// each macroblock is packed into its 32 x 8 pixels at once, with no band buffer. The
// last chroma mean of a macroblock line needs the first sample of the right-hand
// neighbour: the put writes a stand-in and mends it when the neighbour is there (or
// mends the left neighbour's); Finish paints the macroblocks never put black and mends
// the seams beside them. The bytes are those of the band path (band411.cpp).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/converter.h"
#include "sink/block_rows.h"
#include "sink/place_yuv.h"
#include "sink/sink.h"

namespace difkit {

namespace {

constexpr int kChunks = DV_BAND_CHUNKS;

// Byte offset of Cb in a pixel pair (Cr two bytes on).
inline int cbAt(const DVOutputSink* s) { return DVKernelSetOf(s->format) == DV_KSET_YUY2 ? 1 : 0; }

inline uint8_t* bandLine(const DVOutputSink* s, int32_t band, int r) {
    return s->origin + static_cast<ptrdiff_t>(band * 8 + r) * s->pitch;
}

// Pair 15 of chunk c (c < 22) in every line of the band: its chroma the mean of sample 7
// (pair 14) and the first sample of chunk c + 1.
void mendSeam(const DVOutputSink* s, int32_t band, int c) {
    const int u = cbAt(s);
    for (int r = 0; r < 8; ++r) {
        uint8_t* p = bandLine(s, band, r) + 64 * c;
        p[60 + u] = static_cast<uint8_t>((p[56 + u] + p[64 + u] + 1) >> 1);
        p[62 + u] = static_cast<uint8_t>((p[58 + u] + p[66 + u] + 1) >> 1);
    }
}

// Both seams of chunk c, where the neighbour was put.
void mendAround(const DVOutputSink* s, int32_t band, int c) {
    const uint8_t* map = s->chunkMap + static_cast<ptrdiff_t>(band) * kChunks;
    if (c + 1 < kChunks && map[c + 1]) mendSeam(s, band, c);
    if (c > 0 && map[c - 1]) mendSeam(s, band, c - 1);
}

// The edge chunk's 16 pixels of 8 lines: luma rows of blocks a and b, chroma columns
// k..k + 3 of blocks 5 and 4 (the fourth sample repeated past it).
void putEdge(const DVOutputSink* s, int32_t band, const uint8_t* blocks, int a, int b, int k) {
    const int u = cbAt(s);
    for (int r = 0; r < 8; ++r) {
        const uint8_t* cb = DVBlockRow(blocks, 5, r) + k;
        const uint8_t* cr = DVBlockRow(blocks, 4, r) + k;
        const uint8_t* ya = DVBlockRow(blocks, a, r);
        const uint8_t* yb = DVBlockRow(blocks, b, r);
        uint8_t* p = bandLine(s, band, r) + 64 * 22;
        for (int i = 0; i < 8; ++i) {
            const int j = i / 2, n = j < 3 ? j + 1 : 3;
            const uint8_t* y = i < 4 ? ya + 2 * i : yb + 2 * (i - 4);
            uint8_t* q = p + 4 * i;
            q[u] = i & 1 ? static_cast<uint8_t>((cb[j] + cb[n] + 1) >> 1) : cb[j];
            q[u + 2] = i & 1 ? static_cast<uint8_t>((cr[j] + cr[n] + 1) >> 1) : cr[j];
            q[1 - u] = y[0];
            q[3 - u] = y[1];
        }
    }
}

}  // namespace

int32_t DVSinkBegin411Direct(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width, int32_t height) {
    const int32_t lines = DVSinkPictureLines(s->dvType, 0);
    const int32_t offset = DVSinkOriginOffset(height, s->dvType, s->wide, lines);
    if (DVSinkCheckDestination(dst, pitch, width, height, offset, lines, 720, s->bytesPerPixel) != DV_SINK_READY)
        return DV_SINK_BAD_DESTINATION;
    const int32_t r = DVSinkBegin(s, dst, pitch, width, height);
    if (r != DV_SINK_READY) return r;
    const int32_t bands = lines / 8;
    const size_t mapBytes = static_cast<size_t>(bands) * kChunks;
    void* alloc = DVSinkAllocBuffer(s, mapBytes);
    if (!alloc) return DV_SINK_NO_MEMORY;
    s->chunkMap = static_cast<uint8_t*>(alloc);
    std::memset(s->chunkMap, 0, mapBytes);
    s->bandCount = bands;
    s->limitX = 720;
    s->limitY = bands * 8;
    return DV_SINK_READY;
}

void DVPut411Direct(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks) {
    if (x < 0 || y < 0 || thread < 0 || thread >= s->threadCount) return;
    const DVPackedPlace* packed = DVPackedPlaceFor(s->converters[thread]);
    if (!packed) return;
    const int32_t band = y / 8;
    uint8_t* map = s->chunkMap + static_cast<ptrdiff_t>(band) * kChunks;
    if (x < 704) {
        if (band >= s->bandCount) return;
        const int c = x / 32;
        packed->put411(bandLine(s, band, 0) + 64 * c, s->pitch, blocks);
        map[c] = 1;
        mendAround(s, band, c);
        return;
    }
    // Edge macroblock, 16x16: upper half in this band, lower half in the next.
    if (x > 704 || band + 1 >= s->bandCount) return;
    putEdge(s, band, blocks, 0, 1, 0);
    putEdge(s, band + 1, blocks, 2, 3, 4);
    map[22] = 1;
    map[22 + kChunks] = 1;
    mendAround(s, band, 22);
    mendAround(s, band + 1, 22);
}

void DVFinish411Direct(DVOutputSink* s) {
    const int u = cbAt(s);
    uint8_t black[64];
    for (int i = 0; i < 64; i += 2) black[i + u] = 128, black[i + 1 - u] = 16;
    for (int32_t band = 0; band < s->bandCount; ++band) {
        const uint8_t* map = s->chunkMap + static_cast<ptrdiff_t>(band) * kChunks;
        bool whole = true;
        for (int c = 0; c < kChunks; ++c) {
            if (map[c]) continue;
            whole = false;
            for (int r = 0; r < 8; ++r) std::memcpy(bandLine(s, band, r) + 64 * c, black, c < 22 ? 64 : 32);
        }
        if (whole) continue;
        for (int c = 0; c + 1 < kChunks; ++c)
            if (!map[c] || !map[c + 1]) mendSeam(s, band, c);
    }
}

}  // namespace difkit
