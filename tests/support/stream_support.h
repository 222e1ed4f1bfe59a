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
    // ReadHandingOver: takes that went wrong (refused, the record's data still set, other
    // bytes than the record showed, a second take of one frame allowed) and frames whose
    // bytes changed while the caller held them.
    int badTakes = 0;
    int changedAfterTake = 0;
};

// Feeds `bytes` in chunks of `chunk` bytes (the last one shorter), then finishes.
ReadStream ReadInChunks(const std::vector<uint8_t>& bytes, size_t chunk);

// The same, taking every frame's bytes with TakeFrameBytes. Each frame's bytes are held
// for a few frames (then compared with a copy made at the take), then filled with junk
// and handed back as the storage of a later take; the first takes hand in storage of
// odd sizes (none, one byte, more than the largest frame).
ReadStream ReadHandingOver(const std::vector<uint8_t>& bytes, size_t chunk);

}  // namespace difkit_test
