// SPDX-License-Identifier: BSD-2-Clause
// Reading whole byte runs through the stream reader.
#include "support/stream_support.h"

namespace difkit_test {
namespace {

ReadFrame copyFrame(const difkit::DVStreamFrame& f) {
    ReadFrame r;
    r.data.assign(f.data, f.data + f.bytes);
    r.blockState.assign(f.blockState, f.blockState + f.blocks);
    r.perSequence.assign(f.perSequence, f.perSequence + f.channels * f.sequencesPerChannel);
    r.junk.assign(f.junk, f.junk + f.junkCount);
    r.record = f;
    r.record.data = nullptr;
    r.record.blockState = nullptr;
    r.record.perSequence = nullptr;
    r.record.junk = nullptr;
    return r;
}

}  // namespace

ReadStream ReadInChunks(const std::vector<uint8_t>& bytes, size_t chunk) {
    difkit::DVStreamReader reader;
    ReadStream out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const uint8_t* p = bytes.data() + pos;
        size_t n = bytes.size() - pos < chunk ? bytes.size() - pos : chunk;
        pos += n;
        while (n > 0) {
            const size_t used = reader.Feed(p, n);
            p += used;
            n -= used;
            while (const difkit::DVStreamFrame* f = reader.Next()) out.frames.push_back(copyFrame(*f));
        }
    }
    reader.Finish();
    while (const difkit::DVStreamFrame* f = reader.Next()) out.frames.push_back(copyFrame(*f));
    out.summary = reader.Summary();
    return out;
}

}  // namespace difkit_test
