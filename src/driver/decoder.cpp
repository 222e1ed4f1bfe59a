// The frame decode driver: type and geometry, sink, division of the work among the
// threads, and the decode status.
#include <atomic>
#include <new>

#include <difkit/difkit.h>

#include "driver/conceal.h"
#include "base/cpu_features.h"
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
        case 480:
            return 0x03;
        case 720:
            return 0x15;
        case 1080:
            return 0x25;
        default:
            return 0x00;
    }
}

bool isHalfSize(int32_t width, int32_t height) {
    if (width == 360) return true;
    if (height == 360) return width == 480 || width == 640 || width == 720;
    if (height == 540) return width == 640 || width == 720 || width == 960;
    return false;
}

uint32_t hdMinimumBytes(int typeByte) {
    switch (typeByte) {
        case 0x14:
            return 288000;
        case 0x15:
            return 240000;
        case 0x24:
            return 576000;
        case 0x25:
            return 480000;
        default:
            return 0;
    }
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

int CDVDecoder::SetGeometry(uint32_t type) {
    if (!SetType(type)) return 0;
    geometryType = DVTypeByte(type);
    return 1;
}

int32_t CDVDecoder::Decode(const uint8_t* frame, uint32_t frameSize, uint8_t* dst, int32_t pitch,
                           int32_t width, int32_t height, uint32_t flags, uint32_t format) {
    if (!frame || !dst || width <= 0 || height <= 0) return 0;
    if (!(DVGetCPUFeatures() & DV_CPU_SSE2)) return 0;
    DVInitTables();
    if (!typeSet) return 0;

    DVTypeCode type = DVDetectType(frame, frameSize, height);
    if ((height == 240 || height == 480) && !(type & 1)) {
        DVDebugMessage("DV: Unknown type \r\n");
        type = (type & ~0xFFu) | 0x03;
    }
    const int wide = ((type & DVTYPE_WIDE) && !(flags & DVDEC_NO_WIDE)) ? 1 : 0;
    SetGeometry(type);
    // A type byte without geometry of its own (a 60 Hz frame of undetermined
    // compression) is decoded with the geometry of the destination height; the sink and
    // the dequantisation follow that geometry, so that placements and sink always agree.
    const int typeByte = geometryType;
    const bool fullSequences = (type & DVTYPE_FULL_SEQUENCES) != 0;
    const uint32_t* difOffsets = fullSequences ? DVDifOffsets150 : DVDifOffsets149;

    uint32_t workFlags = flags;
    // Only complete DIF sequences of a standard-definition frame are decoded; the
    // macroblocks of missing ones count as damaged. Without one there is nothing to decode.
    const uint32_t usableBytes = DVUsableFrameBytes(frameSize, typeByte, fullSequences);
    if (usableBytes == 0) return 0;
    if (DVTypeIsHD(typeByte)) {
        if (frameSize < hdMinimumBytes(typeByte)) return 0;
        if (typeByte == 0x14 || typeByte == 0x15) {
            hdDequant = DVDequantHD720Set();
            workFlags &= ~DVDEC_SWAP_FIELDS;
        } else {
            hdDequant = DVDequantHD1080Set();
        }
    } else {
        hdDequant = nullptr;
    }

    const int half = isHalfSize(width, height) ? 1 : 0;
    const int n = threadCount(flags, handle);

    DVOutputSink* sink = DVNewSink(format, n, typeByte, half, wide);
    if (!sink) return 0;
    if (handle) sink->workBuffer = &handle->workBuffer;
    if (sink->Begin(sink, dst, pitch, width, height) != 0) {
        sink->Destroy(sink);
        return 0;
    }

    const DVPlacement* table = mbTable;
    if ((typeByte == 0x14 || typeByte == 0x15) && !(frame[1] & 0x04)) table += macroblocks;

    // Damage map and concealment of the handle, when it has either.
    DVDecodeTrack track;
    const bool tracked = DVTrackBegin(handle, &track, typeByte, table, sink->halfSize != 0,
                                      (workFlags & DVDEC_SWAP_FIELDS) && !sink->halfSize);

    const int32_t segments = macroblocks / 5;
    const int32_t per = segments / n;
    const uint32_t rows = static_cast<uint32_t>(height) / static_cast<uint32_t>(n);
    const uint32_t extra = static_cast<uint32_t>(height) % static_cast<uint32_t>(n);
    int32_t nextSegment = 0;
    int32_t nextRow = 0;
    DVWorkQueue queue;
    queue.rangeCount = n;
    queue.segmentChunk = segmentChunk(segments, n);
    queue.rows = height;
    queue.rowChunk = rowChunk(height, n);
    for (int i = 0; i < n; ++i) {
        DVThreadSlot& slot = threadSlots[i];
        slot.firstSegment = nextSegment;
        slot.endSegment = i == n - 1 ? segments : nextSegment + per;
        nextSegment = slot.endSegment;
        queue.ranges[i].span.store(DVPackSegmentRange(slot.firstSegment, slot.endSegment), std::memory_order_relaxed);
        slot.rowCount = static_cast<int32_t>(rows + ((i >= 1 && static_cast<uint32_t>(i) <= extra) ? 1 : 0));
        slot.firstRow = nextRow;
        nextRow += slot.rowCount;
        // A high-definition Begin may choose half size from the destination width; the
        // blocks must then be decoded at half size too, whatever the size table said.
        slot.halfSize = sink->halfSize;
        slot.flags = workFlags;
        slot.mbTable = table;
        slot.difOffsets = difOffsets;
        slot.frame = frame;
        slot.frameSize = usableBytes;
        slot.sink = sink;
        slot.hdDequant = hdDequant;
        slot.track = tracked ? &track : nullptr;
        slot.damaged = 0;
        slot.threadIndex = i;
        slot.queue = &queue;
    }

    // Slots whose worker could not be created are run on this thread.
    bool launched[DV_MAX_THREADS] = {};
    const bool persistent = handle != nullptr;
    for (int i = 1; i < n; ++i) launched[i] = DVWorkerLaunch(&threadSlots[i], persistent);

    DVDecodeSegments(&threadSlots[0]);
    for (int i = 1; i < n; ++i) {
        if (!launched[i]) DVDecodeSegments(&threadSlots[i]);
    }
    for (int i = 1; i < n; ++i) {
        if (launched[i]) DVWorkerWaitDecoded(&threadSlots[i]);
    }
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

    int32_t damaged = 0;
    for (int i = 0; i < n; ++i) damaged += threadSlots[i].damaged;

    if (!sink->ConvertRows) sink->Finish(sink);
    sink->End(sink);
    sink->Destroy(sink);
    if (tracked) DVTrackEnd(&track, true);

    if (damaged == 0) return 1;
    // Nothing decoded: every macroblock of the picture damaged (the geometries of the
    // 50 Hz high-definition types leave whole segments out of the picture).
    if (damaged == DVPictureMacroblocks(table, macroblocks)) return 0;
    return 2;
}

int32_t DVDecodeFrame(::DVDecHandle* handle, const uint8_t* frame, uint32_t frameSize, uint8_t* dst,
                      int32_t pitch, int32_t width, int32_t height, uint32_t flags, uint32_t format) {
    DVTrackForget(handle);  // the handle's damage map describes this decode only
    if (!frame || !dst || width <= 0 || height <= 0) return 0;
    if (handle && !handle->threadSlots) return 0;
    CDVDecoder* decoder = new (std::nothrow) CDVDecoder(handle);
    if (!decoder) return 0;
    decoder->threadSlots =
        handle ? handle->threadSlots : new (std::nothrow) DVThreadSlot[DV_MAX_THREADS]();
    if (!decoder->threadSlots) {
        delete decoder;
        return 0;
    }
    decoder->SetGeometry(static_cast<uint32_t>(initialTypeByte(height)));
    const int32_t result = decoder->Decode(frame, frameSize, dst, pitch, width, height, flags, format);
    delete decoder;
    return result;
}

}  // namespace difkit
