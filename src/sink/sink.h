// Output sink: the per-frame object that receives decoded macroblocks and writes the
// destination picture. Three placement strategies sit behind one table of operations:
// direct placement (SD 4:2:0, 4:2:2, 4:1:1 at half size, HD at coded width), the 4:1:1
// band buffer (full-size 4:1:1), and HD planes with horizontal resampling.
//
// Order per frame: constructor, Begin, PutMacroblock from every decoding thread, then
// ConvertRows per thread (when present) or Finish once, then End and Destroy.
#pragma once

#include <cstdint>

#include "convert/converter.h"

namespace difkit {

struct DVOutputSink;

using DVSinkBeginFn = int32_t (*)(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width,
                                  int32_t height);
using DVSinkPutFn = void (*)(DVOutputSink* s, int32_t thread, int32_t x, int32_t y,
                             const uint8_t* blocks);
using DVSinkFinishFn = void (*)(DVOutputSink* s);
using DVSinkConvertRowsFn = void (*)(DVOutputSink* s, int32_t thread, uint32_t first,
                                     uint32_t count);
using DVSinkEndFn = int32_t (*)(DVOutputSink* s);
using DVSinkDestroyFn = void (*)(DVOutputSink* s);

// Begin results.
constexpr int32_t DV_SINK_READY = 0;
constexpr int32_t DV_SINK_NO_MEMORY = 1;
constexpr int32_t DV_SINK_BAD_DESTINATION = 2;  // refused before anything is written

struct DVOutputSink {
    DVSinkBeginFn Begin;
    DVSinkPutFn PutMacroblock;
    DVSinkFinishFn Finish;
    DVSinkConvertRowsFn ConvertRows;  // null when absent
    DVSinkEndFn End;
    DVSinkDestroyFn Destroy;
    DVConverter* converters[8];  // entry i < threadCount: thread i's record
    int32_t threadCount;
    int32_t pitch;
    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
    int32_t rightHalfStep;  // (pitch - 2 * bytesPerPixel) * 8
    int32_t dvType;
    int32_t halfSize;
    int32_t wide;
    uint32_t format;        // the DVOutFormat the sink was built for
    uint8_t* origin;        // the picture's top-left pixel
    uint8_t* buffer;        // 16-byte aligned work buffer (band buffer or planes)
    void* bufferAlloc;      // the allocation holding buffer
    uint8_t* planeY;
    uint8_t* planeCr;
    uint8_t* planeCb;
    int32_t codedWidth;
    int32_t codedChromaWidth;
    int32_t codedLines;
    int32_t strideY;
    int32_t strideC;
};

// Builds the sink for `format` (core/out_format.h); null when out of memory or the
// format is unsupported. threads 1..8; dvType the type byte; half 0 or 1.
DVOutputSink* DVNewSink(uint32_t format, int threads, int dvType, int half, int wide);

// The common binding every Begin performs first: pitch, width, height, rightHalfStep,
// origin offset and origin.
int32_t DVSinkBegin(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width, int32_t height);
int32_t DVSinkEnd(DVOutputSink* s);
void DVSinkDestroy(DVOutputSink* s);
void DVSinkNothing(DVOutputSink* s);

// High-definition operations (types 0x14, 0x15, 0x24, 0x25): sets Begin, PutMacroblock,
// Finish and ConvertRows of a freshly constructed HD sink.
void DVSinkChooseOpsHD(DVOutputSink* s);

}  // namespace difkit
