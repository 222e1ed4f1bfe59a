// Frame boundaries in a raw DIF stream: where a frame starts and how many bytes a whole
// frame of its type has, from its first blocks alone. Readers of raw DV streams (the
// tool, host integrations) cut a stream into frames with these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace difkit {

// True when `p` (n bytes available; 80 or more for a reliable answer) looks like the
// first DIF block of a frame: a header block of DIF sequence 0 followed by a subcode
// block, or the subcode block that starts a frame without header blocks.
bool DVStartsFrame(const uint8_t* p, size_t n);

// Bytes of a whole frame whose first DIF block starts at `head` (n bytes available, at
// least 480 for a reliable answer): from the frame's type when its VAUX packs are there,
// else a 25 Mb/s frame of the system the header names. 0 when `head` does not start a
// frame. Reads nothing outside head[0, n).
uint32_t DVFrameBytesFromHeader(const uint8_t* head, size_t n);

}  // namespace difkit
