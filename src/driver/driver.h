// The frame decode entry shared by both decode exports.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "driver/thread_slot.h"
#include "sink/sink.h"
#include "platform/platform.h"

namespace difkit {
struct DVHandleDamage;
}

// Record behind the public handle: its persistent worker slots, its lock, the work
// buffer its frames reuse and its damage map and concealment state.
struct DVDecHandle {
    difkit::DVThreadSlot* threadSlots;  // 8 slots, zero-filled at creation
    difkit::DVLock* lock;               // held for the whole of every decode on the handle
    difkit::DVWorkBuffer workBuffer;    // band buffer or planes of the sinks, kept between frames
    difkit::DVHandleDamage* damage;     // damage map and concealment (driver/conceal.h); null
                                        // until either is set
    int32_t threadCount;                // 1..8: threads of every decode; 0: the processor count
};

namespace difkit {

// Decodes one frame; handle may be null (handle-less call). format is a DVOutFormat.
// Returns 0 (failed), 1 (clean) or 2 (some macroblocks damaged).
int32_t DVDecodeFrame(::DVDecHandle* handle, const uint8_t* frame, uint32_t frameSize,
                      uint8_t* dst, int32_t pitch, int32_t width, int32_t height, uint32_t flags,
                      uint32_t format);

// The per-decode object: the geometry of the frame's type plus what the driver chose
// for this frame. One object per decode call.
class CDVDecoder : public CDVCoder {
public:
    explicit CDVDecoder(::DVDecHandle* h) : handle(h) {}
    ~CDVDecoder() override;
    CDVDecoder(const CDVDecoder&) = delete;
    CDVDecoder& operator=(const CDVDecoder&) = delete;

    // Sets the geometry of `type` and remembers its type byte; 0 (unchanged) for a type
    // byte without geometry.
    int SetGeometry(uint32_t type);

    int32_t Decode(const uint8_t* frame, uint32_t frameSize, uint8_t* dst, int32_t pitch,
                   int32_t width, int32_t height, uint32_t flags, uint32_t format);

    const DVDequantHDSet* hdDequant = nullptr;
    ::DVDecHandle* handle;
    DVThreadSlot* threadSlots = nullptr;  // the handle's array, or owned when handle is null
    int32_t geometryType = -1;            // type byte whose geometry is set
};

// Makes every later decode on `handle` without DVDEC_SINGLE_THREAD use n threads (1..8;
// 0 returns to the processor count, at most 8). Must not be called while a decode on the
// handle runs.
void DVSetHandleThreadCount(::DVDecHandle* handle, int n);

// Test hook: n = 1..8 makes every decode without DVDEC_SINGLE_THREAD use n threads;
// 0 returns to the processor count.
void DVSetThreadCountOverride(int n);

}  // namespace difkit
