// SPDX-License-Identifier: BSD-2-Clause
// Merger: any bytes as the first take of a tape; the other takes (two to four in all) are
// copies of it with bytes scribbled over, cut out or repeated as the input's last 4 bytes
// say, each read by the stream reader and merged. The merged frames must be whole and
// their records consistent, the output must not depend on the judging threads, and a take
// whose read throws must end the merge with that exception.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "merge/merger.h"
#include "stream/stream_reader.h"

namespace {

struct Rng {
    uint32_t state;
    uint32_t Next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
};

struct TakeFrame {
    std::vector<uint8_t> data, blockState;
    difkit::DVStreamFrame record;
};

std::vector<TakeFrame> ReadTake(const std::vector<uint8_t>& bytes) {
    std::vector<TakeFrame> frames;
    difkit::DVStreamReader reader;
    auto take = [&] {
        while (const difkit::DVStreamFrame* f = reader.Next()) {
            TakeFrame t;
            t.data.assign(f->data, f->data + f->bytes);
            t.blockState.assign(f->blockState, f->blockState + f->blocks);
            t.record = *f;
            t.record.junk = nullptr, t.record.junkCount = 0, t.record.perSequence = nullptr;
            frames.push_back(std::move(t));
        }
    };
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
        const size_t used = reader.Feed(p, n);
        p += used, n -= used;
        take();
    }
    reader.Finish();
    take();
    return frames;
}

// The take: the first one's bytes with a few runs scribbled over, cut out or repeated.
std::vector<uint8_t> Damage(std::vector<uint8_t> b, Rng* rng) {
    const uint32_t edits = 1 + rng->Next() % 4;
    for (uint32_t e = 0; e < edits && !b.empty(); ++e) {
        const size_t at = rng->Next() % b.size();
        const size_t len = std::min<size_t>(1 + rng->Next() % 4000, b.size() - at);
        switch (rng->Next() % 3) {
            case 0: {
                const uint8_t x = static_cast<uint8_t>(1 + rng->Next() % 255);
                for (size_t i = at; i < at + len; ++i) b[i] ^= x;
                break;
            }
            case 1: b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + len)); break;
            default: {
                const std::vector<uint8_t> run(b.begin() + static_cast<long>(at),
                                               b.begin() + static_cast<long>(at + len));
                b.insert(b.begin() + static_cast<long>(at), run.begin(), run.end());
            }
        }
    }
    return b;
}

struct Digest {
    uint64_t value = 1469598103934665603ull;
    void Add(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) value = (value ^ b[i]) * 1099511628211ull;
    }
};

// Merges the takes; the read of frame `throwFrame` of take `throwTake` throws (-1: none).
uint64_t Merge(const std::vector<std::vector<TakeFrame>>& takes, int threads, size_t window, bool unionAll,
               int throwTake, size_t throwFrame) {
    const int n = static_cast<int>(takes.size());
    std::vector<size_t> next(takes.size(), 0);
    difkit::DVMergeOptions options;
    options.threads = threads;
    options.window = window;
    options.unionAll = unionAll;
    difkit::DVMerger merger(
        n,
        [&](int t, difkit::DVMergeInput* f) {
            size_t& i = next[static_cast<size_t>(t)];
            const auto& take = takes[static_cast<size_t>(t)];
            if (t == throwTake && i == throwFrame) throw 7;
            if (i == take.size()) return false;
            f->data = take[i].data;
            f->blockState = take[i].blockState;
            f->record = take[i].record;
            ++i;
            return true;
        },
        options);
    size_t total = 0;
    for (const auto& t : takes) total += t.size();
    Digest d;
    uint64_t frames = 0;
    try {
        while (const difkit::DVMergedFrame* f = merger.Next()) {
            const difkit::DVMergeFrameResult& r = f->result;
            uint64_t supplied = 0;
            for (int t = 0; t < n; ++t) supplied += f->supplied[t];
            if (f->leader < 0 || f->leader >= n || f->takeFrame[f->leader] < 0 || f->index != frames ||
                supplied != r.blocks || r.faultsLeft > r.blocks || r.repaired > r.blocks ||
                r.blocks * 80ull > f->bytes || r.conflictList.size() > r.conflicts || r.fault.size() != r.blocks)
                std::abort();
            d.Add(f->data, f->bytes);  // reads every merged byte
            d.Add(r.fault.data(), r.fault.size());
            d.Add(f->takeFrame, sizeof f->takeFrame);
            if (++frames > total) std::abort();
        }
    } catch (int) {
        if (throwTake < 0) std::abort();
        return 0;
    }
    const difkit::DVMergeTotals& totals = merger.Totals();
    if (totals.frames != frames || totals.faultsLeft > totals.frames * 7200 || totals.take.size() != takes.size())
        std::abort();
    for (size_t t = 0; t < takes.size(); ++t) {
        const difkit::DVMergeTakeTotals& tt = totals.take[t];
        if (tt.framesRead > takes[t].size() || tt.framesUsed + tt.framesLeftOut > tt.framesRead) std::abort();
    }
    const int refused = merger.Refused(nullptr);
    if (throwTake >= 0 && refused < 0) std::abort();  // every take was read to its end
    d.Add(&refused, sizeof refused);
    d.Add(&frames, sizeof frames);
    return d.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t seed;
    std::memcpy(&seed, data + size - 4, 4);
    Rng rng{seed};
    const std::vector<uint8_t> first(data, data + size - 4);
    const int count = 2 + static_cast<int>(rng.Next() % 3);
    std::vector<std::vector<TakeFrame>> takes;
    takes.push_back(ReadTake(first));
    if (takes[0].empty()) return 0;
    for (int t = 1; t < count; ++t) takes.push_back(ReadTake(Damage(first, &rng)));
    const size_t window = 4 + rng.Next() % 9;
    const bool unionAll = rng.Next() & 1;
    if (Merge(takes, 1, window, unionAll, -1, 0) != Merge(takes, 3, window, unionAll, -1, 0)) std::abort();
    const int throwTake = static_cast<int>(rng.Next() % static_cast<uint32_t>(count));
    Merge(takes, 2, window, unionAll, throwTake, rng.Next() % (takes[static_cast<size_t>(throwTake)].size() + 1));
    return 0;
}
