// Placeholder until the frame decoder lands: every frame fails with status 0.
#include "core/driver.h"

namespace difkit {

int32_t DVDecodeFrame(::DVDecHandle*, const uint8_t*, uint32_t, uint8_t*, int32_t, int32_t, int32_t,
                      uint32_t, uint32_t) {
    return 0;
}

void DVStopWorkers(DVThreadSlot*) {}

}  // namespace difkit
