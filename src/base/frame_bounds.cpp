// Frame boundaries in a raw DIF stream.
#include "base/frame_bounds.h"

#include "base/dv_type.h"
#include "base/geometry.h"
#include "base/packs.h"

namespace difkit {
namespace {

constexpr size_t kBlock = 80;

}  // namespace

bool DVStartsFrame(const uint8_t* p, size_t n) {
    if (!p || n < 3) return false;
    const bool header = (p[0] & 0xF0) == 0x10;  // SCT 0 (header), reserved bit set
    const bool subcode = p[0] == 0x3F;          // frames without header blocks
    if (!header && !subcode) return false;
    if ((p[1] & 0xF8) != 0 || p[2] != 0) return false;  // DIF sequence 0, first channel, block 0
    if (header && n >= kBlock + 1 && (p[kBlock] & 0xE0) != 0x20) return false;  // then subcode
    return true;
}

uint32_t DVFrameBytesFromHeader(const uint8_t* head, size_t n) {
    if (!DVStartsFrame(head, n)) return 0;
    const bool full = head[0] != 0x3F;
    if (DVFindVideoPacks(head, n, full).Found()) {
        const uint32_t size = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
        const int typeByte = DVGeometryTypeByte(DVDetectType(head, size, 0), 0x03);
        const uint32_t bytes = DVRequiredFrameBytes(typeByte, full);
        if (bytes) return bytes;
    }
    // No packs: a 25 Mb/s frame of the system the header's DSF names.
    const bool dsf50 = full && (head[3] & 0x80);
    return (dsf50 ? 12u : 10u) * DVSequenceBytes(full);
}

}  // namespace difkit
