// SPDX-License-Identifier: BSD-2-Clause
// Stream reader: any bytes as a DIF stream, fed in chunks whose sizes come from the
// input's last 4 bytes; the frames and records must not depend on the chunking nor on
// whether the frames' bytes are read in place or taken by swapping buffers, every frame
// must be whole and its records consistent.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/damage.h"
#include "stream/stream_reader.h"

namespace {

// A digest of what the reader reports, to compare two readings.
struct Digest {
    uint64_t value = 1469598103934665603ull;
    void Add(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) value = (value ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void AddValue(T v) {
        Add(&v, sizeof v);
    }
};

void check(const difkit::DVStreamFrame& f, const uint8_t* data, Digest* d) {
    uint32_t filled = 0;
    for (uint32_t i = 0; i < f.blocks; ++i) filled += f.blockState[i] == difkit::DV_BLOCK_FILLED;
    if (f.bytes != f.blocks * 80u || filled != f.missing || f.present + f.missing != f.blocks ||
        f.present + f.stray < 149)
        std::abort();
    difkit::DVScanDamage(data, f.bytes, f.type);  // reads the whole frame as the decoder would
    d->Add(data, f.bytes);
    d->Add(f.blockState, f.blocks);
    for (const uint64_t v : {uint64_t(f.type), f.offset, f.end, f.junkBefore, uint64_t(f.lostBefore),
                             uint64_t(f.repeated), uint64_t(f.wrongId), uint64_t(f.stray), uint64_t(f.junkCount)})
        d->AddValue(v);
}

// With `take`, every frame's bytes are taken into one of two buffers in turn (the other
// one, holding the frame before, is overwritten only by the next take).
uint64_t readAll(const uint8_t* data, size_t size, uint32_t seed, bool take) {
    difkit::DVStreamReader reader;
    Digest d;
    std::vector<uint8_t> taken[2];
    size_t turn = 0;
    const auto use = [&](const difkit::DVStreamFrame& f) {
        if (!take) return check(f, f.data, &d);
        std::vector<uint8_t>& into = taken[turn++ % 2];
        std::fill(into.begin(), into.end(), uint8_t{0xA5});  // junk where the reader goes on
        if (!reader.TakeFrameBytes(&into) || into.size() != f.bytes || f.data) std::abort();
        check(f, into.data(), &d);
    };
    size_t pos = 0;
    while (pos < size) {
        seed = seed * 1103515245u + 12345u;
        size_t n = seed == 0 ? size : 1 + (seed >> 8) % ((seed & 1) ? 97 : 40000);
        if (n > size - pos) n = size - pos;
        const uint8_t* p = data + pos;
        pos += n;
        while (n > 0) {
            const size_t used = reader.Feed(p, n);
            p += used;
            n -= used;
            while (const difkit::DVStreamFrame* f = reader.Next()) use(*f);
        }
    }
    reader.Finish();
    while (const difkit::DVStreamFrame* f = reader.Next()) use(*f);
    const difkit::DVStreamSummary& s = reader.Summary();
    if (s.bytes != size) std::abort();
    for (const uint64_t v : {s.frames, s.junkSpans, s.junkBytes, s.lostFrames, s.fragments, s.trailingJunk})
        d.AddValue(v);
    return d.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t seed;
    std::memcpy(&seed, data + size - 4, 4);
    // An exact-size heap copy, so that reading past the input shows.
    std::vector<uint8_t> bytes(data, data + size - 4);
    const uint8_t* p = bytes.empty() ? nullptr : bytes.data();
    const uint64_t whole = readAll(p, bytes.size(), 0, false);
    if (readAll(p, bytes.size(), seed, false) != whole || readAll(p, bytes.size(), seed, true) != whole) std::abort();
    return 0;
}
