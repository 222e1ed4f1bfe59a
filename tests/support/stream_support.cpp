// SPDX-License-Identifier: BSD-2-Clause
// Reading whole byte runs through the stream reader.
#include "support/stream_support.h"

#include <algorithm>
#include <deque>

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

// Feeds `bytes` in chunks and gives every frame to `take`.
template <class Take>
difkit::DVStreamSummary readAll(difkit::DVStreamReader& reader, const std::vector<uint8_t>& bytes, size_t chunk,
                                Take take) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        const uint8_t* p = bytes.data() + pos;
        size_t n = bytes.size() - pos < chunk ? bytes.size() - pos : chunk;
        pos += n;
        while (n > 0) {
            const size_t used = reader.Feed(p, n);
            p += used;
            n -= used;
            while (const difkit::DVStreamFrame* f = reader.Next()) take(*f);
        }
    }
    reader.Finish();
    while (const difkit::DVStreamFrame* f = reader.Next()) take(*f);
    return reader.Summary();
}

}  // namespace

ReadStream ReadHandingOver(const std::vector<uint8_t>& bytes, size_t chunk) {
    constexpr size_t kHeld = 3;
    constexpr uint8_t kJunk = 0x5A;
    difkit::DVStreamReader reader;
    ReadStream out;
    struct Held {
        std::vector<uint8_t> bytes;
        size_t frame;
    };
    std::deque<Held> held;
    const size_t firstSizes[] = {0, 1, 700000};
    out.summary = readAll(reader, bytes, chunk, [&](const difkit::DVStreamFrame& f) {
        std::vector<uint8_t> storage;
        if (held.size() >= kHeld) {
            Held& h = held.front();
            if (h.bytes != out.frames[h.frame].data) ++out.changedAfterTake;
            storage.swap(h.bytes);
            held.pop_front();
            std::fill(storage.begin(), storage.end(), kJunk);
        } else {
            storage.assign(firstSizes[out.frames.size() % 3], kJunk);
        }
        ReadFrame r = copyFrame(f);  // its bytes as the record showed them
        const bool took = reader.TakeFrameBytes(&storage);
        if (!took || f.data || storage != r.data || reader.TakeFrameBytes(&storage)) ++out.badTakes;
        held.push_back({std::move(storage), out.frames.size()});
        out.frames.push_back(std::move(r));
    });
    for (const Held& h : held)
        if (h.bytes != out.frames[h.frame].data) ++out.changedAfterTake;
    return out;
}

ReadStream ReadInChunks(const std::vector<uint8_t>& bytes, size_t chunk) {
    difkit::DVStreamReader reader;
    ReadStream out;
    out.summary =
        readAll(reader, bytes, chunk, [&](const difkit::DVStreamFrame& f) { out.frames.push_back(copyFrame(f)); });
    return out;
}

}  // namespace difkit_test
