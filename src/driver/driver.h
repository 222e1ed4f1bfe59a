// SPDX-License-Identifier: BSD-2-Clause
// The frame decode entry shared by both decode exports.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "driver/thread_slot.h"
#include "sink/sink.h"
#include "platform/platform.h"

namespace difkit {
struct DVHandleDamage;
struct DVDecodeTrack;
}  // namespace difkit

// Record behind the public handle: its persistent worker slots, its lock, the work
// buffer its frames reuse and its damage map and concealment state.
struct DVDecHandle {
    difkit::DVThreadSlot* threadSlots;  // DV_MAX_THREADS slots, zero-filled at creation
    difkit::DVLock* lock;               // held for the whole of every decode on the handle
    difkit::DVWorkBuffer workBuffer;    // band buffer or planes of the sinks, kept between frames
    difkit::DVHandleDamage* damage;     // damage map and concealment (driver/conceal.h); null
                                        // until either is set
    int32_t threadCount;                // 1..DV_MAX_THREADS: threads of every decode; 0: the
                                        // processor count
};

namespace difkit {

// Decodes one frame; handle may be null (handle-less call). format is a DVOutFormat.
// Returns 0 (failed), 1 (clean) or 2 (some macroblocks damaged). The exports have
// checked the arguments: frame and dst are not null, width and height positive, and a
// handle has its slots and lock.
int32_t DVDecodeFrame(::DVDecHandle* handle, const uint8_t* frame, uint32_t frameSize, uint8_t* dst, int32_t pitch,
                      int32_t width, int32_t height, uint32_t flags, uint32_t format);

// What the driver chose for one frame before the threads start.
struct FramePlan {
    int typeByte = 0;                      // the geometry decoded with
    int wide = 0;                          // 16:9 picture for the sink
    int half = 0;                          // half-size destination
    uint32_t flags = 0;                    // the caller's flags, less those the type ignores
    uint32_t usableBytes = 0;              // bytes of the frame the segment loop reads
    const uint32_t* difOffsets = nullptr;  // 150- or 149-block sequence offsets
    const DVPlacement* table = nullptr;    // placements (720-line types: the frame's half)
};

// The per-decode object: the geometry of the frame's type plus what the driver chose
// for this frame. One object per decode call.
class CDVDecoder : public CDVCoder {
public:
    explicit CDVDecoder(::DVDecHandle* h) : handle(h) {}
    ~CDVDecoder() override;
    CDVDecoder(const CDVDecoder&) = delete;
    CDVDecoder& operator=(const CDVDecoder&) = delete;

    int32_t Decode(const uint8_t* frame, uint32_t frameSize, uint8_t* dst, int32_t pitch, int32_t width, int32_t height,
                   uint32_t flags, uint32_t format);

    const DVDequantHDSet* hdDequant = nullptr;
    ::DVDecHandle* handle;
    DVThreadSlot* threadSlots = nullptr;  // the handle's array, or owned when handle is null

private:
    // Type, geometry and what is read of the frame; false when nothing can be decoded.
    bool Plan(const uint8_t* frame, uint32_t frameSize, int32_t width, int32_t height, uint32_t flags, FramePlan* plan);
    // Fills slots 0..n-1 and the queue: home ranges of segments, rows in chunks.
    void ShareWork(const FramePlan& plan, const uint8_t* frame, DVOutputSink* sink, DVDecodeTrack* track, int n,
                   int32_t height, DVWorkQueue* queue);
    void RunThreads(int n, DVOutputSink* sink);
};

// Makes every later decode on `handle` without DVDEC_SINGLE_THREAD use n threads
// (1..DV_MAX_THREADS; 0 returns to the processor count, at most DV_MAX_THREADS). Must not be called while a decode on
// the handle runs.
void DVSetHandleThreadCount(::DVDecHandle* handle, int n);

// Test hook (the tests' way to force a thread count on handle-less decodes): n = 1..
// DV_MAX_THREADS makes every decode without DVDEC_SINGLE_THREAD use n threads; 0 returns
// to the processor count.
void DVSetThreadCountOverride(int n);

}  // namespace difkit
