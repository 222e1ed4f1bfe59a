// SPDX-License-Identifier: BSD-2-Clause
// Per-thread work description of one frame decode and the worker threads that run it.
// Slot 0 is the calling thread's; slots 1..DV_MAX_THREADS-1 each get a worker thread and events.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/geometry.h"
#include "base/thread_limit.h"
#include "platform/platform.h"

namespace difkit {

struct DVOutputSink;
struct DVDequantHDSet;
struct DVDecodeTrack;

// The segments not yet claimed of one thread's home range, begin in the low and end in
// the high 32 bits of one word, so that the owner's claims from the front and other
// threads' claims from the back are single compare-and-swaps. A cache line of its own.
struct alignas(64) DVSegmentRange {
    std::atomic<uint64_t> span{0};
};

// Work shared by the threads of one frame: segments, then destination rows, handed out in
// chunks, so that a thread that starts late or is preempted does not hold up the frame
// (which thread decodes a segment or converts a row never changes a byte of the picture).
// Every thread has a home range of segments, the same part of the picture in every frame,
// so that the destination lines it writes are mostly still in its own cache from the
// frame before; it claims its range from the front, segmentChunk segments at a time, then
// moves half of what is left of another range (from its back) to its own, until nothing
// is left, so no thread holds more than segmentChunk segments that others cannot take. Rows
// come from one counter. Each counter has a cache line of its own.
struct DVWorkQueue {
    DVSegmentRange ranges[DV_MAX_THREADS];
    alignas(64) std::atomic<int32_t> nextRow{0};
    alignas(64) int32_t rangeCount = 0;  // ranges in use
    int32_t segmentChunk = 1;
    int32_t rows = 0;  // one past the last row
    int32_t rowChunk = 1;
};

// The packed range [begin, end).
inline uint64_t DVPackSegmentRange(int32_t begin, int32_t end) {
    return static_cast<uint64_t>(static_cast<uint32_t>(end)) << 32 | static_cast<uint32_t>(begin);
}

struct DVThreadSlot {
    int32_t halfSize;
    uint32_t flags;
    const DVPlacement* mbTable;
    const uint32_t* difOffsets;
    const uint8_t* frame;
    uint32_t frameSize;  // bytes readable at frame
    DVOutputSink* sink;
    int32_t threadIndex;
    DVThread* thread;
    int32_t persistent;
    int32_t started;
    int32_t quit;
    DVEvent* evDecodeDone;
    DVEvent* evConvertGo;
    DVEvent* evFrameDone;
    DVEvent* evWake;
    DVEvent* evExited;
    int32_t damaged;
    const DVDequantHDSet* hdDequant;
    DVWorkQueue* queue;          // the frame's segments and rows, shared by its threads
    const DVDecodeTrack* track;  // damage map and concealment; null when neither is on
};

// Frame hand-over with the worker of slot i >= 1. DVWorkerLaunch starts the worker
// (persistent: starts it on first use, else wakes it); false when its thread or events
// cannot be created, in which case no worker exists for the slot and the caller must run
// the slot's share itself. The other calls apply only to launched slots.
bool DVWorkerLaunch(DVThreadSlot* slot, bool persistent);
void DVWorkerWaitDecoded(DVThreadSlot* slot);     // segments decoded
void DVWorkerReleaseConvert(DVThreadSlot* slot);  // every thread decoded: convert now (only
                                                  // when the sink has ConvertRows)
void DVWorkerWaitFrame(DVThreadSlot* slot);       // frame finished (handle-less: thread ended, closed)

// Converts rows in chunks claimed from the slot's queue until none is left.
void DVConvertSlotRows(DVThreadSlot* slot);

// Stops and closes the persistent workers of a handle's slot array (slots 1 and up that
// were started). The array itself is not freed.
void DVStopWorkers(DVThreadSlot* slots);

}  // namespace difkit
