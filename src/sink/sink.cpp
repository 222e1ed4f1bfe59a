// SPDX-License-Identifier: BSD-2-Clause
// Sink construction, the operation table by DV type, the common destination binding and
// the release of the work buffer.
#include "sink/sink.h"

#include <cstddef>
#include <cstdlib>

#include "base/dv_type.h"
#include "base/out_format.h"

namespace difkit {

namespace {

// Converter records follow the sink's fields, each on a cache line of its own: every
// decoding thread writes its record for each kernel call, so records that shared a line
// with one another, or with the fields all threads read, would move that line between
// the cores on every write. The allocation itself is only guaranteed pointer-aligned, so
// the first record is placed by address.
constexpr size_t kAlign = 64;

size_t alignUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

constexpr size_t kConverterBytes = (sizeof(DVConverter) + kAlign - 1) & ~(kAlign - 1);
constexpr size_t kSinkBytes = sizeof(DVOutputSink) + kAlign - 1 + DV_MAX_THREADS * kConverterBytes;

void chooseOps(DVOutputSink* s) {
    const int t = s->dvType;
    if (DVTypeIsHD(t)) {
        DVSinkChooseOpsHD(s);
        return;
    }
    if (t == 0x00) {
        s->Begin = DVSinkBeginDirect;
        s->PutMacroblock = s->halfSize ? DVPut420Half : DVPut420;
    } else if (t == 0x04 || t == 0x05) {
        s->Begin = DVSinkBeginDirect;
        s->PutMacroblock = s->halfSize ? DVPut422Half : DVPut422;
    } else if (s->halfSize) {  // 4:1:1 and every type byte without a set of its own
        s->Begin = DVSinkBeginDirect;
        s->PutMacroblock = DVPut411Half;
    } else {
        s->Begin = DVSinkBegin411;
        s->PutMacroblock = DVPut411Bands;
        const bool full = s->converters[0]->convertLineFull != nullptr;
        // One thread: the bands convert as they are completed; Finish converts those left
        // incomplete. Several: every thread converts its share of the bands after the
        // decode (see DVConvert411BandRows).
        s->Finish = full ? DVAssemble411To444 : DVAssemble411To422;
        if (s->threadCount > 1) {
            s->ConvertRows = DVConvert411BandRows;
            s->PrepareRows = DVPrepare411Bands;
        }
    }
}

}  // namespace

DVOutputSink* DVNewSink(uint32_t format, int threads, int dvType, int half, int wide) {
    if (threads < 1 || threads > DV_MAX_THREADS || DVKernelSetOf(format) == DV_KSET_COUNT) return nullptr;
    auto* s = static_cast<DVOutputSink*>(std::calloc(1, kSinkBytes));
    if (!s) return nullptr;
    s->Begin = DVSinkBegin;
    s->Finish = DVSinkNothing;
    s->ConvertRows = nullptr;
    s->End = DVSinkEnd;
    s->Destroy = DVSinkDestroy;
    s->threadCount = threads;

    const uintptr_t fields = reinterpret_cast<uintptr_t>(s) + sizeof(DVOutputSink);
    uint8_t* first = reinterpret_cast<uint8_t*>(alignUp(fields));
    const DVConvertDsp& dsp = DVGetConvertDsp();
    for (int i = 0; i < threads; ++i) {
        auto* c = reinterpret_cast<DVConverter*>(first + i * kConverterBytes);
        DVConverterSetup(c, format, dvType, dsp);
        s->converters[i] = c;
    }

    s->dvType = dvType;
    s->halfSize = half ? 1 : 0;
    s->wide = wide;
    s->format = format;
    s->bytesPerPixel = static_cast<int32_t>(s->converters[0]->bytesPerPixel);
    chooseOps(s);
    return s;
}

namespace {
int32_t originOffsetTable(int32_t height, int32_t dvType, int32_t wide) {
    switch (height) {
        case 486: return 4;
        case 288:
            if (dvType == 3) return wide ? 39 : 24;
            return wide ? 36 : 0;
        case 240: return wide ? 15 : 0;
        default: return 0;
    }
}
}  // namespace

int32_t DVSinkOriginOffset(int32_t height, int32_t dvType, int32_t wide, int32_t pictureLines) {
    const int32_t offset = originOffsetTable(height, dvType, wide);
    if (wide && pictureLines >= 0 && static_cast<int64_t>(offset) + pictureLines > height)
        return originOffsetTable(height, dvType, 0);
    return offset;
}

int32_t DVSinkPictureLines(int32_t dvType, int32_t half) {
    int32_t lines;
    switch (dvType) {
        case 0x00:
        case 0x02:
        case 0x04: lines = 576; break;
        case 0x03:
        case 0x05: lines = 480; break;
        default: lines = (dvType & 1) ? 480 : 576; break;
    }
    return half ? lines / 2 : lines;
}

int32_t DVSinkCheckDestination(const uint8_t* dst, int32_t pitch, int32_t width, int32_t height, int32_t offset,
                               int32_t lines, int32_t pixels, int32_t bpp) {
    const int64_t absPitch = pitch < 0 ? -static_cast<int64_t>(pitch) : pitch;
    if (!dst || width < pixels || height < 1 || width < 1) return DV_SINK_BAD_DESTINATION;
    if (static_cast<int64_t>(height) < static_cast<int64_t>(offset) + lines) return DV_SINK_BAD_DESTINATION;
    if (absPitch < static_cast<int64_t>(pixels) * bpp) return DV_SINK_BAD_DESTINATION;
    return DV_SINK_READY;
}

int32_t DVSinkBegin(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width, int32_t height) {
    if (!dst || width < 1 || height < 1) return DV_SINK_BAD_DESTINATION;
    s->pitch = pitch;
    s->width = width;
    s->height = height;
    const int32_t offset = DVSinkOriginOffset(height, s->dvType, s->wide,
                                              DVTypeIsHD(s->dvType) ? -1 : DVSinkPictureLines(s->dvType, s->halfSize));
    s->origin = dst + static_cast<ptrdiff_t>(offset) * pitch;
    return DV_SINK_READY;
}

int32_t DVSinkBeginDirect(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width, int32_t height) {
    const int32_t lines = DVSinkPictureLines(s->dvType, s->halfSize);
    const int32_t offset = DVSinkOriginOffset(height, s->dvType, s->wide, lines);
    const int32_t pixels = s->halfSize ? 360 : 720;
    if (DVSinkCheckDestination(dst, pitch, width, height, offset, lines, pixels, s->bytesPerPixel) != DV_SINK_READY)
        return DV_SINK_BAD_DESTINATION;
    const int32_t r = DVSinkBegin(s, dst, pitch, width, height);
    if (r != DV_SINK_READY) return r;
    // Every placement lands inside the destination lines below the origin and the pixels
    // each line holds, whatever positions the frame's table gives.
    const int64_t absPitch = pitch < 0 ? -static_cast<int64_t>(pitch) : pitch;
    const int64_t linePixels = absPitch / s->bytesPerPixel;
    s->limitX = static_cast<int32_t>(linePixels < width ? linePixels : width);
    s->limitY = height - offset;
    return DV_SINK_READY;
}

void DVWorkBufferRelease(DVWorkBuffer* wb) {
    std::free(wb->alloc);
    wb->alloc = nullptr;
    wb->bytes = 0;
}

void* DVSinkAllocBuffer(DVOutputSink* s, size_t bytes) {
    DVSinkEnd(s);
    DVWorkBuffer* wb = s->workBuffer;
    if (!wb) {
        s->bufferAlloc = std::malloc(bytes);
        return s->bufferAlloc;
    }
    if (wb->bytes < bytes) {
        DVWorkBufferRelease(wb);
        wb->alloc = std::malloc(bytes);
        if (!wb->alloc) return nullptr;
        wb->bytes = bytes;
    }
    s->bufferAlloc = wb->alloc;
    return s->bufferAlloc;
}

int32_t DVSinkEnd(DVOutputSink* s) {
    if (s->bufferAlloc) {
        if (!s->workBuffer) std::free(s->bufferAlloc);
        s->bufferAlloc = nullptr;
        s->buffer = nullptr;
    }
    return 0;
}

void DVSinkDestroy(DVOutputSink* s) {
    if (!s) return;
    DVSinkEnd(s);
    std::free(s);
}

void DVSinkNothing(DVOutputSink*) {}

}  // namespace difkit
