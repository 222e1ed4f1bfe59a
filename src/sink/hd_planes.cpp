// Placeholder until the high-definition sink lands: its Begin refuses every destination.
#include "sink/sink.h"

namespace difkit {

namespace {
int32_t refuseBegin(DVOutputSink*, uint8_t*, int32_t, int32_t, int32_t) {
    return DV_SINK_BAD_DESTINATION;
}
}  // namespace

void DVSinkChooseOpsHD(DVOutputSink* s) { s->Begin = refuseBegin; }

}  // namespace difkit
