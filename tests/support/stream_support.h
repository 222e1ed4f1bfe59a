// SPDX-License-Identifier: BSD-2-Clause
// Test helpers for the stream reader: reading a whole byte run in chunks of a given size
// and keeping copies of every frame and record.
#pragma once

#include <cstdint>
#include <vector>

#include "stream/stream_reader.h"

namespace difkit_test {

struct ReadFrame {
    std::vector<uint8_t> data;
    difkit::DVStreamFrame record;  // its pointers are cleared; see the vectors
    std::vector<uint8_t> blockState;
    std::vector<difkit::DVSequenceBlocks> perSequence;
    std::vector<difkit::DVJunkSpan> junk;
};

struct ReadStream {
    std::vector<ReadFrame> frames;
    difkit::DVStreamSummary summary;
};

// Feeds `bytes` in chunks of `chunk` bytes (the last one shorter), then finishes.
ReadStream ReadInChunks(const std::vector<uint8_t>& bytes, size_t chunk);

}  // namespace difkit_test
