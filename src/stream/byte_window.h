// SPDX-License-Identifier: BSD-2-Clause
// The bytes the reader has not consumed yet: what it kept from earlier input, then the
// caller's current chunk, seen as one run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace difkit {

struct DVByteWindow {
    const uint8_t* kept = nullptr;
    size_t keptBytes = 0;
    const uint8_t* chunk = nullptr;
    size_t chunkBytes = 0;

    size_t Size() const { return keptBytes + chunkBytes; }
    uint8_t At(size_t i) const { return i < keptBytes ? kept[i] : chunk[i - keptBytes]; }
    // n bytes from i (i + n <= Size()): a pointer into the window, or into `scratch` (n
    // bytes) when they straddle the kept bytes and the chunk.
    const uint8_t* Bytes(size_t i, size_t n, uint8_t* scratch) const {
        if (i >= keptBytes) return chunk + (i - keptBytes);
        if (i + n <= keptBytes) return kept + i;
        const size_t head = keptBytes - i;
        std::memcpy(scratch, kept + i, head);
        std::memcpy(scratch + head, chunk, n - head);
        return scratch;
    }
};

}  // namespace difkit
