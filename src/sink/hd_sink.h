// SPDX-License-Identifier: BSD-2-Clause
// High-definition output (types 0x14, 0x15: 720 lines; 0x24, 0x25: 1080 lines).
//
// When the destination is exactly the coded width, each macroblock is converted straight
// into it (direct path). Otherwise the macroblocks are copied into three planes at the
// coded resolution (Y, Cr, Cb; 4:2:2, full vertical chroma resolution), and after decoding
// every thread resamples (3:4, 2:3 or not at all) and converts its own band of destination
// lines. The planes are staged in the destination itself when every plane line fits in
// its destination line (2 bytes a pixel of the coded line): at full size packed, each
// plane line in UYVY order (one run of bytes per macroblock row, as the direct path
// writes), at half size Y, then Cr, then Cb. Converting line L reads only line L of the
// planes, copies it first and then overwrites it, so the frame touches no memory beyond
// the destination. Otherwise Begin allocates them (planes path).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sink/sink.h"

namespace difkit {

// Fixed geometry of one high-definition picture type.
struct DVHDGeometry {
    int32_t codedWidth;        // luma samples per coded line
    int32_t codedChromaWidth;  // samples per line of each chroma plane
    int32_t codedLines;
    int32_t strideY;  // plane line pitches: the samples plus a 64-byte margin
    int32_t strideC;
    uint32_t planeBytes;    // the plane allocation
    int32_t directWidth;    // destination width of the direct path
    int32_t halfWidths[2];  // destination widths that force half resolution
    int32_t copyWidth;      // half-resolution width converted without resampling
};

// The geometry of an HD type byte; null for any other.
const DVHDGeometry* DVHDGeometryOf(int32_t dvType);

// Begin of the HD sinks: the common binding, then the choice of path from `width`.
// DV_SINK_BAD_DESTINATION (nothing stored, written or allocated) when the destination
// cannot hold what the chosen path writes: direct path codedWidth x codedLines; planes
// path `width` pixels of the resampled line (at most its length) on each of `height`
// lines (at most the plane lines); |pitch| at least the bytes of one written line.
// DV_SINK_NO_MEMORY when the planes cannot be allocated.
int32_t DVSinkBegin720p(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width, int32_t height);
int32_t DVSinkBegin1080i50(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width, int32_t height);
int32_t DVSinkBegin1080i60(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width, int32_t height);

// Placement. Blocks: Y0-Y3, Cr (top, bottom), Cb (top, bottom), 64 bytes each, rows of
// 8 samples (half resolution: 4x4 in the first 4 bytes of the first 4 rows). On a
// 1080-line frame the row at y = 1072 holds 32x8 macroblocks: Y0-Y3 side by side, each
// chroma line the first block's row then the second's. A macroblock whose area would
// fall outside the planes (or the destination of the direct path) is left out.
void DVPutPlanes720p(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks);
void DVPutPlanes720pHalf(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks);
void DVPutPlanes1080i(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks);
void DVPutPlanes1080iHalf(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks);
void DVPutPacked720p(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks);
void DVPutPacked1080i(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks);
void DVPutDirect720p(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks);
void DVPutDirect1080i(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks);

// Line conversion of the planes path: destination lines [first, first + count) of the
// thread's band (lines past the validated height are skipped), `width` pixels each.
void DVConvertRowsCopy(DVOutputSink* s, int32_t thread, uint32_t first, uint32_t count);
void DVConvertRows3to4(DVOutputSink* s, int32_t thread, uint32_t first, uint32_t count);
void DVConvertRows2to3(DVOutputSink* s, int32_t thread, uint32_t first, uint32_t count);
// The whole picture on thread 0 through the sink's ConvertRows (nothing when absent).
void DVConvertAllRows(DVOutputSink* s);

// Placement map of the planes: one byte per 16x8 tile of the coded picture (in
// full-resolution units), in the work buffer. Begin clears it, the plane
// placement sets the tiles it fills, and ConvertRows paints every tile of its own lines
// that was never filled (a damaged macroblock) black before reading the line, so no
// converted sample is ever left-over memory. Positions must be multiples of 16 (x) and
// 8 (y) for the placement to accept them.
constexpr int32_t DV_HD_TILE_W = 16;
constexpr int32_t DV_HD_TILE_H = 8;
inline uint8_t* DVHDTileMap(const DVOutputSink* s) { return s->tileMap; }
inline int32_t DVHDTileColumns(const DVOutputSink* s) { return s->codedWidth / DV_HD_TILE_W; }
inline int32_t DVHDTileBytes(const DVOutputSink* s) { return DVHDTileColumns(s) * (s->codedLines / DV_HD_TILE_H); }

// Longest resampled line, in luma samples; the per-thread line areas hold one.
constexpr int32_t DV_HD_MAX_LINE = 1920;

}  // namespace difkit
