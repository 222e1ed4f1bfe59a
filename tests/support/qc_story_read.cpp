// SPDX-License-Identifier: BSD-2-Clause
// The stream reader over a constructed file, its frames and records kept.
#include "support/qc_story.h"
#include "support/stream_support.h"

namespace difkit_test {

std::vector<StoryRead> ReadStory(const std::vector<uint8_t>& bytes) {
    ReadStream read = ReadInChunks(bytes, 65536);
    std::vector<StoryRead> out;
    for (ReadFrame& f : read.frames) {
        StoryRead r;
        r.data = std::move(f.data);
        r.record = f.record;
        r.blockState = std::move(f.blockState);
        r.perSequence = std::move(f.perSequence);
        r.record.data = r.data.data();
        r.record.blockState = r.blockState.data();
        r.record.perSequence = r.perSequence.data();
        r.record.junk = nullptr;
        r.record.junkCount = 0;
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace difkit_test
