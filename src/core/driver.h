// The frame decode entry shared by both decode exports.
#pragma once

#include <cstdint>

#include "core/thread_slot.h"
#include "platform/platform.h"

// Record behind the public handle: its persistent worker slots and its lock.
struct DVDecHandle {
    difkit::DVThreadSlot* threadSlots;  // 8 slots, zero-filled at creation
    difkit::DVLock* lock;               // held for the whole of every decode on the handle
};

namespace difkit {

// Decodes one frame; handle may be null (handle-less call). format is a DVOutFormat.
// Returns 0 (failed), 1 (clean) or 2 (some macroblocks damaged).
int32_t DVDecodeFrame(::DVDecHandle* handle, const uint8_t* frame, uint32_t frameSize,
                      uint8_t* dst, int32_t pitch, int32_t width, int32_t height, uint32_t flags,
                      uint32_t format);

}  // namespace difkit
