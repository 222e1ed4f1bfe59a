// SPDX-License-Identifier: BSD-2-Clause
// High-definition sinks: the operations by type, Begin with its choice of path, the
// plane layout and the copying of macroblocks into the planes.
//
// Plane layout inside the 16-byte aligned buffer: planeY at buffer + 32, codedLines lines
// of strideY bytes; planeCr right after it and planeCb after that, lines of strideC
// bytes, each line followed by a 64-byte margin that placement never writes; then the
// placement map. Staged in the destination: plane line L of n samples at origin + L *
// pitch, as UYVY (full size) or Cr from n on and Cb from n + n/2 on (half size), strides
// the pitch; the buffer holds the map.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "sink/block_rows.h"
#include "sink/hd_sink.h"
#include "sink/place_yuv.h"

namespace difkit {

namespace {

constexpr DVHDGeometry kGeometry720 = {960, 480, 720, 1024, 544, 1520656, 960, {480, 640}, 480};
constexpr DVHDGeometry kGeometry1080_60 = {1280, 640, 1080, 1344, 704, 2972176, 1280, {640, 960}, 640};
constexpr DVHDGeometry kGeometry1080_50 = {1440, 720, 1080, 1504, 784, 3340816, 1440, {720, 960}, 720};

constexpr int32_t kLeadBytes = 32;  // before planeY

constexpr bool holdsPlanes(const DVHDGeometry& g) {
    // Aligning the allocation may cost 15 bytes; the resamplers write 16 bytes past the
    // last sample of planeCb.
    return static_cast<int64_t>(g.planeBytes) - 15 >= kLeadBytes + static_cast<int64_t>(g.strideY) * g.codedLines +
                                                          2 * static_cast<int64_t>(g.strideC) * (g.codedLines - 1) +
                                                          g.codedChromaWidth + 32;
}
// The placement map follows the chroma stride area inside the allocation.
constexpr bool holdsMap(const DVHDGeometry& g) {
    return 15 + kLeadBytes + static_cast<int64_t>(g.strideY + 2 * g.strideC) * g.codedLines <=
           static_cast<int64_t>(g.planeBytes) + 64;
}
static_assert(holdsMap(kGeometry720) && holdsMap(kGeometry1080_60) && holdsMap(kGeometry1080_50),
              "no room for the placement map");
static_assert(holdsPlanes(kGeometry720) && holdsPlanes(kGeometry1080_60) && holdsPlanes(kGeometry1080_50),
              "plane allocation too small");
static_assert(kGeometry1080_50.strideY - kGeometry1080_50.codedWidth == 64 &&
                  kGeometry1080_60.strideC - kGeometry1080_60.codedChromaWidth == 64 &&
                  kGeometry720.strideY % 16 == 0 && kGeometry720.strideC % 16 == 0,
              "plane lines need 64-byte margins and 16-byte alignment");

// Full-resolution macroblock of w x h at (x, y) inside the coded picture, on the tile
// grid of the placement map.
inline bool placeable(const DVOutputSink* s, int32_t x, int32_t y, int32_t w, int32_t h) {
    return static_cast<uint32_t>(x) <= static_cast<uint32_t>(s->codedWidth - w) &&
           static_cast<uint32_t>(y) <= static_cast<uint32_t>(s->codedLines - h) &&
           ((x % DV_HD_TILE_W) | (y % DV_HD_TILE_H)) == 0;
}

// Marks the two tiles of a 16x16 (below each other) or 32x8 (side by side) macroblock.
inline void markPlaced(const DVOutputSink* s, int32_t x, int32_t y, bool wide) {
    uint8_t* t = DVHDTileMap(s) + (y / DV_HD_TILE_H) * DVHDTileColumns(s) + x / DV_HD_TILE_W;
    t[0] = 1;
    t[wide ? 1 : DVHDTileColumns(s)] = 1;
}

inline uint8_t* lineY(const DVOutputSink* s, int32_t L) { return s->planeY + static_cast<ptrdiff_t>(L) * s->strideY; }
inline uint8_t* lineCr(const DVOutputSink* s, int32_t L) { return s->planeCr + static_cast<ptrdiff_t>(L) * s->strideC; }
inline uint8_t* lineCb(const DVOutputSink* s, int32_t L) { return s->planeCb + static_cast<ptrdiff_t>(L) * s->strideC; }

inline void copy8(uint8_t* d, const uint8_t* src) {
    uint64_t v;
    std::memcpy(&v, src, 8);
    std::memcpy(d, &v, 8);
}

void putFull(DVOutputSink* s, int32_t x, int32_t y, const uint8_t* blocks, bool bottomRow) {
    // Locals, so that the stores into the planes need not reload the sink's fields.
    const ptrdiff_t sy = s->strideY, sc = s->strideC;
    if (bottomRow) {
        if (!placeable(s, x, y, 32, 8)) return;
        markPlaced(s, x, y, true);
        uint8_t* py = lineY(s, y) + x;
        uint8_t* pr = lineCr(s, y) + x / 2;
        uint8_t* pb = lineCb(s, y) + x / 2;
        for (int r = 0; r < 8; ++r, py += sy, pr += sc, pb += sc) {
            for (int k = 0; k < 4; ++k) copy8(py + 8 * k, DVBlockRow(blocks, k, r));
            copy8(pr, DVBlockRow(blocks, 4, r));
            copy8(pr + 8, DVBlockRow(blocks, 5, r));
            copy8(pb, DVBlockRow(blocks, 6, r));
            copy8(pb + 8, DVBlockRow(blocks, 7, r));
        }
        return;
    }
    if (!placeable(s, x, y, 16, 16)) return;
    markPlaced(s, x, y, false);
    uint8_t* py = lineY(s, y) + x;
    uint8_t* pr = lineCr(s, y) + x / 2;
    uint8_t* pb = lineCb(s, y) + x / 2;
    for (int half = 0; half < 2; ++half) {  // upper, then lower pair of luma blocks
        const uint8_t* b = blocks + half * 128;
        const uint8_t* cr = blocks + (4 + half) * 64;
        const uint8_t* cb = blocks + (6 + half) * 64;
        for (int q = 0; q < 8; ++q, py += sy, pr += sc, pb += sc) {
            copy8(py, b + 8 * q);
            copy8(py + 8, b + 64 + 8 * q);
            copy8(pr, cr + 8 * q);
            copy8(pb, cb + 8 * q);
        }
    }
}

void putHalf(DVOutputSink* s, int32_t x, int32_t y, const uint8_t* blocks, bool bottomRow) {
    if (bottomRow) {
        if (!placeable(s, x, y, 32, 8)) return;
        markPlaced(s, x, y, true);
        const int32_t hx = x / 2, hy = y / 2;
        for (int r = 0; r < 4; ++r) {
            uint8_t* py = lineY(s, hy + r) + hx;
            for (int k = 0; k < 4; ++k) std::memcpy(py + 4 * k, DVBlockRow(blocks, k, r), 4);
            uint8_t* pr = lineCr(s, hy + r) + x / 4;
            std::memcpy(pr, DVBlockRow(blocks, 4, r), 4);
            std::memcpy(pr + 4, DVBlockRow(blocks, 5, r), 4);
            uint8_t* pb = lineCb(s, hy + r) + x / 4;
            std::memcpy(pb, DVBlockRow(blocks, 6, r), 4);
            std::memcpy(pb + 4, DVBlockRow(blocks, 7, r), 4);
        }
        return;
    }
    if (!placeable(s, x, y, 16, 16)) return;
    markPlaced(s, x, y, false);
    const int32_t hx = x / 2, hy = y / 2;
    for (int r = 0; r < 8; ++r) {
        const int b = r < 4 ? 0 : 2;
        const int q = r & 3;
        uint8_t* py = lineY(s, hy + r) + hx;
        std::memcpy(py, DVBlockRow(blocks, b, q), 4);
        std::memcpy(py + 4, DVBlockRow(blocks, b + 1, q), 4);
        std::memcpy(lineCr(s, hy + r) + x / 4, DVBlockRow(blocks, r < 4 ? 4 : 5, q), 4);
        std::memcpy(lineCb(s, hy + r) + x / 4, DVBlockRow(blocks, r < 4 ? 6 : 7, q), 4);
    }
}

// Packed staged planes: the two 8-line halves of the macroblock as UYVY, the lower half
// below the upper one or, on the 32x8 bottom row, to its right.
void putPacked(DVOutputSink* s, int32_t x, int32_t y, const uint8_t* blocks, bool bottomRow) {
    if (!placeable(s, x, y, bottomRow ? 32 : 16, bottomRow ? 8 : 16)) return;
    markPlaced(s, x, y, bottomRow);
    const ptrdiff_t pitch = s->strideY;
    uint8_t* const top = s->planeY + static_cast<ptrdiff_t>(y) * pitch + 2 * static_cast<ptrdiff_t>(x);
    uint8_t* const lower = bottomRow ? top + 32 : top + 8 * pitch;
    const DVPut8YuvFn put8 = DVGetPlaceYuvDsp().put8Uyvy;
    put8(top, pitch, DVBlockRow(blocks, 0, 0), DVBlockRow(blocks, 1, 0), DVBlockRow(blocks, 6, 0),
         DVBlockRow(blocks, 4, 0));
    put8(lower, pitch, DVBlockRow(blocks, 2, 0), DVBlockRow(blocks, 3, 0), DVBlockRow(blocks, 7, 0),
         DVBlockRow(blocks, 5, 0));
}

bool isHalfWidth(const DVHDGeometry& g, int32_t width) { return width == g.halfWidths[0] || width == g.halfWidths[1]; }

// Direct placement converts full-resolution blocks at the coded size.
int32_t beginDirect(DVOutputSink* s, const DVHDGeometry& g, uint8_t* dst, int32_t pitch, int32_t width, int32_t height,
                    int32_t offset) {
    if (s->halfSize || DVSinkCheckDestination(dst, pitch, width, height, offset, g.codedLines, g.codedWidth,
                                              s->bytesPerPixel) != DV_SINK_READY)
        return DV_SINK_BAD_DESTINATION;
    const int32_t r = DVSinkBegin(s, dst, pitch, width, height);
    if (r != DV_SINK_READY) return r;
    s->PutMacroblock = g.codedLines == 1080 ? DVPutDirect1080i : DVPutDirect720p;
    s->ConvertRows = nullptr;
    s->Finish = DVSinkNothing;
    s->buffer = nullptr;
    s->planeY = s->planeCr = s->planeCb = s->tileMap = nullptr;
    s->packedPlanes = 0;
    s->strideY = g.strideY;
    s->strideC = g.strideC;
    s->limitX = g.codedWidth;
    s->limitY = g.codedLines;
    return DV_SINK_READY;
}

// The planes of n samples a line and the placement map: staged in the destination (the
// buffer holds only the map), or allocated with the map after the chroma stride area.
void bindPlanes(DVOutputSink* s, const DVHDGeometry& g, int32_t n, bool staged) {
    s->packedPlanes = staged && !s->halfSize;
    if (staged) {
        s->planeY = s->origin;
        s->planeCr = s->halfSize ? s->origin + n : nullptr;
        s->planeCb = s->halfSize ? s->origin + n + n / 2 : nullptr;
        s->tileMap = s->buffer;
        s->strideY = s->strideC = s->pitch;
    } else {
        s->planeY = s->buffer + kLeadBytes;
        s->planeCr = s->planeY + static_cast<ptrdiff_t>(g.strideY) * g.codedLines;
        s->planeCb = s->planeCr + static_cast<ptrdiff_t>(g.strideC) * g.codedLines;
        s->tileMap = s->planeCb + static_cast<ptrdiff_t>(g.strideC) * g.codedLines;
        s->strideY = g.strideY;
        s->strideC = g.strideC;
    }
    if (s->halfSize) s->PutMacroblock = g.codedLines == 1080 ? DVPutPlanes1080iHalf : DVPutPlanes720pHalf;
    else if (s->packedPlanes) s->PutMacroblock = g.codedLines == 1080 ? DVPutPacked1080i : DVPutPacked720p;
    else s->PutMacroblock = g.codedLines == 1080 ? DVPutPlanes1080i : DVPutPlanes720p;
}

int32_t beginPlanes(DVOutputSink* s, const DVHDGeometry& g, uint8_t* dst, int32_t pitch, int32_t width, int32_t height,
                    int32_t offset) {
    const int32_t half = (s->halfSize || isHalfWidth(g, width)) ? 1 : 0;
    const int32_t n = g.codedWidth >> half;
    const int32_t planeLines = g.codedLines >> half;
    DVSinkConvertRowsFn rows;
    int32_t length;
    if (width == g.copyWidth) {
        rows = DVConvertRowsCopy;
        length = n;
    } else if (&g == &kGeometry1080_60 || (g.codedLines == 720 && (width == 720 || width == 1440))) {
        rows = DVConvertRows2to3;
        length = n * 3 / 2;
    } else {
        rows = DVConvertRows3to4;
        length = n * 4 / 3;
    }
    const int32_t bpp = s->bytesPerPixel;
    if (width > length || height > planeLines ||
        DVSinkCheckDestination(dst, pitch, width, height, offset, 0, width, bpp) != DV_SINK_READY || height <= offset)
        return DV_SINK_BAD_DESTINATION;

    // Staged in the destination when each plane line (2n bytes) fits in its line.
    const bool staged =
        2 * static_cast<int64_t>(n) <= static_cast<int64_t>(width) * bpp && height - offset >= planeLines;
    const size_t tiles = static_cast<size_t>(g.codedWidth / DV_HD_TILE_W) * (g.codedLines / DV_HD_TILE_H);
    void* alloc = DVSinkAllocBuffer(s, (staged ? 16 : g.planeBytes + 64) + tiles);
    if (!alloc) return DV_SINK_NO_MEMORY;
    const int32_t r = DVSinkBegin(s, dst, pitch, width, height);
    if (r != DV_SINK_READY) {
        DVSinkEnd(s);
        return r;
    }
    s->buffer = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(alloc) + 15) & ~uintptr_t{15});
    s->halfSize = half;
    bindPlanes(s, g, n, staged);
    s->ConvertRows = rows;
    s->Finish = DVConvertAllRows;
    s->limitX = width;
    s->limitY = height - offset;  // lines below the origin
    return DV_SINK_READY;
}

int32_t beginHD(DVOutputSink* s, const DVHDGeometry& g, uint8_t* dst, int32_t pitch, int32_t width, int32_t height) {
    if (s->bufferAlloc) DVSinkEnd(s);  // a second Begin on the same sink
    const int32_t offset = DVSinkOriginOffset(height, s->dvType, s->wide);
    const int32_t r = width == g.directWidth ? beginDirect(s, g, dst, pitch, width, height, offset)
                                             : beginPlanes(s, g, dst, pitch, width, height, offset);
    if (r != DV_SINK_READY) return r;
    s->codedWidth = g.codedWidth;
    s->codedChromaWidth = g.codedChromaWidth;
    s->codedLines = g.codedLines;
    if (s->planeY) std::memset(DVHDTileMap(s), 0, static_cast<size_t>(DVHDTileBytes(s)));
    return DV_SINK_READY;
}

}  // namespace

const DVHDGeometry* DVHDGeometryOf(int32_t dvType) {
    switch (dvType) {
        case 0x14:
        case 0x15: return &kGeometry720;
        case 0x24: return &kGeometry1080_50;
        case 0x25: return &kGeometry1080_60;
        default: return nullptr;
    }
}

int32_t DVSinkBegin720p(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width, int32_t height) {
    return beginHD(s, kGeometry720, dst, pitch, width, height);
}

int32_t DVSinkBegin1080i50(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width, int32_t height) {
    return beginHD(s, kGeometry1080_50, dst, pitch, width, height);
}

int32_t DVSinkBegin1080i60(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width, int32_t height) {
    return beginHD(s, kGeometry1080_60, dst, pitch, width, height);
}

void DVSinkChooseOpsHD(DVOutputSink* s) {
    switch (s->dvType) {
        case 0x14:
        case 0x15:
            s->Begin = DVSinkBegin720p;
            s->PutMacroblock = s->halfSize ? DVPutPlanes720pHalf : DVPutPlanes720p;
            s->ConvertRows = DVConvertRows3to4;
            break;
        case 0x24:
            s->Begin = DVSinkBegin1080i50;
            s->PutMacroblock = DVPutPlanes1080i;
            s->ConvertRows = DVConvertRows3to4;
            break;
        default:  // 0x25
            s->Begin = DVSinkBegin1080i60;
            s->PutMacroblock = DVPutPlanes1080i;
            s->ConvertRows = DVConvertRows2to3;
            break;
    }
    s->Finish = DVConvertAllRows;
}

void DVPutPlanes720p(DVOutputSink* s, int32_t, int32_t x, int32_t y, const uint8_t* blocks) {
    putFull(s, x, y, blocks, false);
}

void DVPutPlanes720pHalf(DVOutputSink* s, int32_t, int32_t x, int32_t y, const uint8_t* blocks) {
    putHalf(s, x, y, blocks, false);
}

void DVPutPlanes1080i(DVOutputSink* s, int32_t, int32_t x, int32_t y, const uint8_t* blocks) {
    putFull(s, x, y, blocks, y == 1072);
}

void DVPutPlanes1080iHalf(DVOutputSink* s, int32_t, int32_t x, int32_t y, const uint8_t* blocks) {
    putHalf(s, x, y, blocks, y == 1072);
}

void DVPutPacked720p(DVOutputSink* s, int32_t, int32_t x, int32_t y, const uint8_t* blocks) {
    putPacked(s, x, y, blocks, false);
}

void DVPutPacked1080i(DVOutputSink* s, int32_t, int32_t x, int32_t y, const uint8_t* blocks) {
    putPacked(s, x, y, blocks, y == 1072);
}

}  // namespace difkit
