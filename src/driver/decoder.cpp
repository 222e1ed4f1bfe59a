// SPDX-License-Identifier: BSD-2-Clause
// The frame decode driver: type and geometry, sink, division of the work among the
// threads, and the decode status.
#include <atomic>
#include <new>

#include <difkit/difkit.h>

#include "driver/conceal.h"
#include "base/cpu_features.h"
#include "base/frame_trace.h"
#include "driver/driver.h"
#include "base/dv_type.h"
#include "driver/segment_loop.h"
#include "decode/block.h"
#include "decode/tables_init.h"
#include "sink/sink.h"

namespace difkit {
namespace {

std::atomic<int> g_threadOverride{0};

// Geometry used until the frame's own type is known.
int initialTypeByte(int32_t height) {
    switch (height) {
        case 240:
        case 480: return 0x03;
        case 720: return 0x15;
        case 1080: return 0x25;
        default: return 0x00;
    }
}

bool isHalfSize(int32_t width, int32_t height) {
    if (width == 360) return true;
    if (height == 360) return width == 480 || width == 640 || width == 720;
    if (height == 540) return width == 640 || width == 720 || width == 960;
    return false;
}

int threadCount(uint32_t flags, const ::DVDecHandle* handle) {
    if (flags & DVDEC_SINGLE_THREAD) return 1;
    const int forced = g_threadOverride.load();
    if (forced >= 1 && forced <= DV_MAX_THREADS) return forced;
    if (handle && handle->threadCount >= 1 && handle->threadCount <= DV_MAX_THREADS) return handle->threadCount;
    const int n = DVGetProcessorCount();
    return n < 1 ? 1 : (n > DV_MAX_THREADS ? DV_MAX_THREADS : n);
}

// Chunk sizes of the work queue: segment claims of two segments from the home range (one
// thread: all at once), and row chunks of whole 8-line bands, about four per thread.
int32_t segmentChunk(int32_t segments, int threads) {
    return threads == 1 || segments < 1 ? (segments < 1 ? 1 : segments) : 2;
}

int32_t rowChunk(int32_t rows, int threads) {
    const int32_t parts = 4 * threads;
    const int32_t chunk = (rows + parts - 1) / parts;
    return threads == 1 ? rows : (chunk + 7) / 8 * 8;
}

}  // namespace

void DVSetThreadCountOverride(int n) { g_threadOverride.store(n); }

void DVSetHandleThreadCount(::DVDecHandle* handle, int n) {
    if (handle) handle->threadCount = n >= 1 && n <= DV_MAX_THREADS ? n : 0;
}

CDVDecoder::~CDVDecoder() {
    if (!handle) delete[] threadSlots;
}

bool CDVDecoder::Plan(const uint8_t* frame, uint32_t frameSize, int32_t width, int32_t height, uint32_t flags,
                      FramePlan* plan) {
    DVTypeCode type = DVDetectType(frame, frameSize, height);
    if ((height == 240 || height == 480) && !(type & 1)) {
        DVDebugMessage("DV: Unknown type \r\n");
        type = (type & ~0xFFu) | 0x03;
    }
    // A type byte without geometry of its own (a 60 Hz frame of undetermined
    // compression) is decoded with the geometry of the destination height; the sink and
    // the dequantisation follow that geometry, so that placements and sink always agree.
    const int typeByte = DVGeometryTypeByte(type, initialTypeByte(height));
    SetType(static_cast<uint32_t>(typeByte));
    plan->typeByte = typeByte;
    plan->wide = ((type & DVTYPE_WIDE) && !(flags & DVDEC_NO_WIDE)) ? 1 : 0;
    plan->half = isHalfSize(width, height) ? 1 : 0;
    plan->flags = flags;
    const bool fullSequences = (type & DVTYPE_FULL_SEQUENCES) != 0;
    plan->difOffsets = fullSequences ? DVDifOffsets150 : DVDifOffsets149;
    // Only complete DIF sequences of a standard-definition frame are decoded; the
    // macroblocks of missing ones count as damaged. Without one there is nothing to decode.
    plan->usableBytes = DVUsableFrameBytes(frameSize, typeByte, fullSequences);
    if (plan->usableBytes == 0) return false;
    hdDequant = nullptr;
    if (DVTypeIsHD(typeByte)) {
        if (frameSize < DVMinimumFrameBytesHD(typeByte)) return false;
        if (typeByte == 0x14 || typeByte == 0x15) {
            hdDequant = DVDequantHD720Set();
            plan->flags &= ~DVDEC_SWAP_FIELDS;
        } else {
            hdDequant = DVDequantHD1080Set();
        }
    }
    plan->table = DVFramePlacements(typeByte, frame, frameSize);
    return true;
}

void CDVDecoder::ShareWork(const FramePlan& plan, const uint8_t* frame, DVOutputSink* sink, DVDecodeTrack* track, int n,
                           int32_t height, DVWorkQueue* queue) {
    const int32_t segments = macroblocks / 5;
    const int32_t per = segments / n;
    queue->rangeCount = n;
    queue->segmentChunk = segmentChunk(segments, n);
    queue->rows = height;
    queue->rowChunk = rowChunk(height, n);
    for (int i = 0; i < n; ++i) {
        const int32_t first = per * i;
        const int32_t end = i == n - 1 ? segments : first + per;
        queue->ranges[i].span.store(DVPackSegmentRange(first, end), std::memory_order_relaxed);
        DVThreadSlot& slot = threadSlots[i];
        // A high-definition Begin may choose half size from the destination width; the
        // blocks must then be decoded at half size too, whatever the size table said.
        slot.halfSize = sink->halfSize;
        slot.flags = plan.flags;
        slot.mbTable = plan.table;
        slot.difOffsets = plan.difOffsets;
        slot.frame = frame;
        slot.frameSize = plan.usableBytes;
        slot.sink = sink;
        slot.hdDequant = hdDequant;
        slot.track = track;
        slot.damaged = 0;
        slot.threadIndex = i;
        slot.queue = queue;
    }
}

// Slots 1..n-1 go to workers; a slot whose worker could not be created is run on this
// thread. Segments first, then (for sinks that convert rows) every thread's rows.
void CDVDecoder::RunThreads(int n, DVOutputSink* sink) {
    bool launched[DV_MAX_THREADS] = {};
    const bool persistent = handle != nullptr;
    DV_TRACE(0, SetupEnd);
    for (int i = 1; i < n; ++i) launched[i] = DVWorkerLaunch(&threadSlots[i], persistent);
    DV_TRACE(0, WakeSent);

    DVDecodeSegments(&threadSlots[0]);
    for (int i = 1; i < n; ++i) {
        if (!launched[i]) DVDecodeSegments(&threadSlots[i]);
    }
    DV_TRACE(0, WaitStart);
    for (int i = 1; i < n; ++i) {
        if (launched[i]) DVWorkerWaitDecoded(&threadSlots[i]);
    }
    DV_TRACE(0, WaitEnd);
    if (sink->ConvertRows) {
        if (sink->PrepareRows) sink->PrepareRows(sink);
        for (int i = 1; i < n; ++i) {
            if (launched[i]) DVWorkerReleaseConvert(&threadSlots[i]);
        }
        DVConvertSlotRows(&threadSlots[0]);
        for (int i = 1; i < n; ++i) {
            if (!launched[i]) DVConvertSlotRows(&threadSlots[i]);
        }
    }
    for (int i = 1; i < n; ++i) {
        if (launched[i]) DVWorkerWaitFrame(&threadSlots[i]);
    }
}

int32_t CDVDecoder::Decode(const uint8_t* frame, uint32_t frameSize, uint8_t* dst, int32_t pitch, int32_t width,
                           int32_t height, uint32_t flags, uint32_t format) {
    if (!(DVGetCPUFeatures() & DV_CPU_SSE2)) return 0;
    DV_TRACE(0, FrameStart);
    DVInitTables();
    FramePlan plan;
    if (!Plan(frame, frameSize, width, height, flags, &plan)) return 0;

    const int n = threadCount(flags, handle);
    DVOutputSink* sink = DVNewSink(format, n, plan.typeByte, plan.half, plan.wide);
    if (!sink) return 0;
    if (handle) sink->workBuffer = &handle->workBuffer;
    if (sink->Begin(sink, dst, pitch, width, height) != 0) {
        sink->Destroy(sink);
        return 0;
    }

    // Damage map and concealment of the handle, when it has either.
    DVDecodeTrack track;
    const bool tracked = DVTrackBegin(handle, &track, plan.typeByte, plan.table, sink->halfSize != 0,
                                      (plan.flags & DVDEC_SWAP_FIELDS) && !sink->halfSize);
    DVWorkQueue queue;
    ShareWork(plan, frame, sink, tracked ? &track : nullptr, n, height, &queue);
    RunThreads(n, sink);

    int32_t damaged = 0;
    for (int i = 0; i < n; ++i) damaged += threadSlots[i].damaged;

    if (!sink->ConvertRows) {
        DV_TRACE(0, ConvertStart);
        sink->Finish(sink);
        DV_TRACE(0, ConvertEnd);
    }
    sink->End(sink);
    sink->Destroy(sink);
    if (tracked) DVTrackEnd(&track, true);
    DV_TRACE(0, FrameEnd);

    if (damaged == 0) return 1;
    // Nothing decoded: every macroblock of the picture damaged (the geometries of the
    // 50 Hz high-definition types leave whole segments out of the picture).
    if (damaged == DVPictureMacroblocks(plan.table, macroblocks)) return 0;
    return 2;
}

int32_t DVDecodeFrame(::DVDecHandle* handle, const uint8_t* frame, uint32_t frameSize, uint8_t* dst, int32_t pitch,
                      int32_t width, int32_t height, uint32_t flags, uint32_t format) {
    DVTrackForget(handle);  // the handle's damage map describes this decode only
    CDVDecoder* decoder = new (std::nothrow) CDVDecoder(handle);
    if (!decoder) return 0;
    decoder->threadSlots = handle ? handle->threadSlots : new (std::nothrow) DVThreadSlot[DV_MAX_THREADS]();
    if (!decoder->threadSlots) {
        delete decoder;
        return 0;
    }
    const int32_t result = decoder->Decode(frame, frameSize, dst, pitch, width, height, flags, format);
    delete decoder;
    return result;
}

}  // namespace difkit
