// SPDX-License-Identifier: BSD-2-Clause
// Output sink: the per-frame object that receives decoded macroblocks and writes the
// destination picture. Three placement strategies sit behind one table of operations:
// direct placement (SD 4:2:0, 4:2:2, 4:1:1 at half size, HD at coded width), the 4:1:1
// band buffer (full-size 4:1:1), and HD planes with horizontal resampling.
//
// Order per frame: constructor, Begin, PutMacroblock from every decoding thread, then
// ConvertRows per thread (when present) or Finish once, then End and Destroy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/thread_limit.h"
#include "convert/converter.h"

namespace difkit {

struct DVOutputSink;

// A work buffer that outlives the sinks using it: a decoder handle keeps one, so that the
// frames decoded on the handle reuse one allocation (grown when a frame needs more).
struct DVWorkBuffer {
    void* alloc = nullptr;
    size_t bytes = 0;
};
void DVWorkBufferRelease(DVWorkBuffer* wb);

using DVSinkBeginFn = int32_t (*)(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width, int32_t height);
using DVSinkPutFn = void (*)(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks);
using DVSinkFinishFn = void (*)(DVOutputSink* s);
using DVSinkConvertRowsFn = void (*)(DVOutputSink* s, int32_t thread, uint32_t first, uint32_t count);
using DVSinkEndFn = int32_t (*)(DVOutputSink* s);
using DVSinkDestroyFn = void (*)(DVOutputSink* s);

// Begin results.
constexpr int32_t DV_SINK_READY = 0;
constexpr int32_t DV_SINK_NO_MEMORY = 1;
constexpr int32_t DV_SINK_BAD_DESTINATION = 2;  // refused before anything is written

// Band path on one thread, per band and frame: the chunk puts, and whether the put
// completing the band converted it at once (a band converted so whose count ends at
// exactly DV_BAND_CHUNKS needs no conversion after the decode). Only a sink of one thread
// counts (on several the puts do not), so the count is a plain one.
struct DVBandState {
    int32_t puts;
    int32_t converted;
};

struct DVOutputSink {
    DVSinkBeginFn Begin;
    DVSinkPutFn PutMacroblock;
    DVSinkFinishFn Finish;
    DVSinkConvertRowsFn ConvertRows;  // null when absent
    // Null when absent: run once, on one thread, after the last PutMacroblock and before
    // the first ConvertRows (the driver calls it; ConvertRows and Finish run it
    // themselves when nobody did).
    DVSinkFinishFn PrepareRows;
    DVSinkEndFn End;
    DVSinkDestroyFn Destroy;
    DVConverter* converters[DV_MAX_THREADS];  // entry i < threadCount: thread i's record
    int32_t threadCount;
    int32_t pitch;
    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
    int32_t dvType;
    int32_t halfSize;
    int32_t wide;
    uint32_t format;           // the DVOutFormat the sink was built for
    uint8_t* origin;           // the picture's top-left pixel
    uint8_t* buffer;           // 16-byte aligned work buffer (band buffer or planes)
    void* bufferAlloc;         // the allocation holding buffer
    DVWorkBuffer* workBuffer;  // when set, bufferAlloc is borrowed from it and not freed
    // HD planes: in the work buffer, or staged in the destination lines themselves (see
    // hd_sink.h); tileMap the placement map.
    uint8_t* planeY;
    uint8_t* planeCr;  // null when packed
    uint8_t* planeCb;
    uint8_t* tileMap;
    int32_t packedPlanes;  // staged as one UYVY line per plane line
    int32_t codedWidth;
    int32_t codedChromaWidth;
    int32_t codedLines;
    int32_t strideY;
    int32_t strideC;
    // Region Begin validated, in output pixels and lines from `origin`: PutMacroblock skips
    // any macroblock whose area does not lie inside it.
    int32_t limitX;
    int32_t limitY;
    int32_t bandCount;     // band path: bands of the picture, held in the buffer and converted
    uint8_t* chunkMap;     // band path: 1 per chunk that a macroblock was put in
    int32_t blackPending;  // band path: chunks never put are still to be painted black
    DVBandState* bands;    // band path: one per band
};

// Builds the sink for `format` (base/out_format.h); null when out of memory, the format
// is unsupported or threads lies outside 1..DV_MAX_THREADS. dvType the type byte; half 0 or non-zero.
DVOutputSink* DVNewSink(uint32_t format, int threads, int dvType, int half, int wide);

// The common binding every Begin performs first: pitch, width, height,
// origin offset and origin. Refuses (DV_SINK_BAD_DESTINATION, nothing stored) a null
// dst or a width or height below 1; the size checks of each path come on top.
int32_t DVSinkBegin(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width, int32_t height);
int32_t DVSinkEnd(DVOutputSink* s);
// A work buffer of at least `bytes` bytes for the sink (any earlier one is let go first):
// the sink's workBuffer grown as needed, or a fresh allocation the sink owns. Becomes
// bufferAlloc; null when out of memory.
void* DVSinkAllocBuffer(DVOutputSink* s, size_t bytes);
void DVSinkDestroy(DVOutputSink* s);
void DVSinkNothing(DVOutputSink* s);

// Lines above the picture in a destination of `height` lines (4 for 486; 288 and 240
// centre or shift the half-size pictures). Given the picture's lines, a 16:9 shift that
// would push the picture past the destination's last line is dropped: the picture then
// starts where a 4:3 one would, whole and inside the destination.
int32_t DVSinkOriginOffset(int32_t height, int32_t dvType, int32_t wide, int32_t pictureLines = -1);

// Lines of the standard-definition picture of a type byte: 576 for 625/50 types, 480 for
// 525/60 ones; a type byte without geometry counts by its 60 Hz bit. Halved at half size.
int32_t DVSinkPictureLines(int32_t dvType, int32_t half);

// DV_SINK_READY when `height` lines of |pitch| bytes hold `offset` + `lines` lines of
// `pixels` pixels of `bpp` bytes and `width` >= `pixels`; else DV_SINK_BAD_DESTINATION.
int32_t DVSinkCheckDestination(const uint8_t* dst, int32_t pitch, int32_t width, int32_t height, int32_t offset,
                               int32_t lines, int32_t pixels, int32_t bpp);

// Begin of the direct standard-definition paths: checks the destination holds the
// picture (720 or 360 pixels wide), then DVSinkBegin and the placement region.
int32_t DVSinkBeginDirect(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width, int32_t height);

// Direct placement (standard definition): converts each macroblock into the destination.
void DVPut420(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks);
void DVPut420Half(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks);
void DVPut422(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks);
void DVPut422Half(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks);
void DVPut411Half(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks);

// Full-size 4:1:1: macroblocks go to a band buffer of 8-line bands (23 chunks of 8 rows of
// 48 bytes: 32 luma, 8 Cb, 8 Cr). On one thread the put that completes a band assembles,
// interpolates and converts its lines at once, while they are in cache; Finish converts
// the bands that were not (damaged or missing macroblocks, painted black). On several
// threads the puts do not count (a band's chunks come from most of the threads, and the
// count's cache line would move between them on nearly every put): after the decode,
// PrepareRows paints the chunks never put black and ConvertRows converts whole bands.
constexpr int32_t DV_BAND_CHUNK_BYTES = 384;
constexpr int32_t DV_BAND_CHUNKS = 23;
constexpr int32_t DV_BAND_BYTES = DV_BAND_CHUNK_BYTES * DV_BAND_CHUNKS;  // 8832
constexpr int32_t DV_BAND_ROW_BYTES = 48;                                // a chunk row: 32 luma bytes, then Cb, then Cr
constexpr int32_t DV_BAND_CB_AT = 32;
constexpr int32_t DV_BAND_CR_AT = 40;
int32_t DVSinkBegin411(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width, int32_t height);
void DVPut411Bands(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks);
// Paints the chunks no macroblock was put in black (Y 16, Cb Cr 128), so damaged
// macroblocks show black; the buffer is not cleared per frame.
void DVPrepare411Bands(DVOutputSink* s);
// Finish of the band path: the bands not converted as they were completed, half-width
// (UYVY, YUY2) or full-width chroma.
// ConvertRows of the band path on several threads: picture lines [first, first + count)
// (whole bands; lines past the picture are ignored), after DVPrepare411Bands.
void DVConvert411BandRows(DVOutputSink* s, int32_t thread, uint32_t first, uint32_t count);
void DVAssemble411To422(DVOutputSink* s);
void DVAssemble411To444(DVOutputSink* s);

// High-definition operations (types 0x14, 0x15, 0x24, 0x25): sets Begin, PutMacroblock,
// Finish and ConvertRows of a freshly constructed HD sink.
void DVSinkChooseOpsHD(DVOutputSink* s);

}  // namespace difkit
