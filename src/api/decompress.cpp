// SPDX-License-Identifier: BSD-2-Clause
// The two decode exports: argument checks, the FourCC mapping and, with a handle, the
// handle's lock around the whole decode.
#include <difkit/difkit.h>

#include "driver/conceal.h"
#include "driver/driver.h"
#include "base/out_format.h"

namespace {

// Holds a handle's lock for one scope, so that every return path leaves it.
class LockScope {
public:
    explicit LockScope(difkit::DVLock* lock) : lock_(lock) { difkit::DVLockEnter(lock_); }
    ~LockScope() { difkit::DVLockLeave(lock_); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    difkit::DVLock* lock_;
};

// Arguments that no decode can use: refused before the decoder sees them. Destination
// size and pitch against the picture are checked by the sink.
bool argumentsUsable(const uint8_t* frame, const uint8_t* dst, int32_t width, int32_t height) {
    return frame && dst && width > 0 && height > 0;
}

// The decode itself; every failure, including a failed allocation, is status 0.
int32_t decode(DVDecHandle* handle, const uint8_t* frame, uint32_t frameSize, uint8_t* dst, int32_t pitch,
               int32_t width, int32_t height, uint32_t flags, uint32_t fourcc) {
    const difkit::DVOutFormat format = difkit::DVFormatFromFourCC(fourcc);
    if (format == difkit::DVOutNone) return DVDEC_STATUS_FAILED;
    try {
        return difkit::DVDecodeFrame(handle, frame, frameSize, dst, pitch, width, height, flags, format);
    } catch (...) {
        return DVDEC_STATUS_FAILED;
    }
}

}  // namespace

extern "C" {

DIFKIT_API int32_t DVDecompressBuffer(DVDecHandle* handle, const uint8_t* frame, uint32_t frameSize, uint8_t* dst,
                                      int32_t pitch, int32_t width, int32_t height, uint32_t flags, uint32_t fourcc,
                                      int32_t /*reserved*/, void* /*reservedPtr*/) {
    if (!handle || !handle->lock || !handle->threadSlots) return DVDEC_STATUS_FAILED;
    LockScope scope(handle->lock);
    difkit::DVTrackForget(handle);  // a refused frame leaves the handle's damage map empty
    if (!argumentsUsable(frame, dst, width, height)) return DVDEC_STATUS_FAILED;
    return decode(handle, frame, frameSize, dst, pitch, width, height, flags, fourcc);
}

DIFKIT_API int32_t DecompressBuffer_DV(const uint8_t* frame, uint32_t frameSize, uint8_t* dst, int32_t pitch,
                                       int32_t width, int32_t height, uint32_t flags, uint32_t fourcc,
                                       int32_t /*reserved*/, void* /*reservedPtr*/) {
    if (!argumentsUsable(frame, dst, width, height)) return DVDEC_STATUS_FAILED;
    return decode(nullptr, frame, frameSize, dst, pitch, width, height, flags, fourcc);
}

}  // extern "C"
