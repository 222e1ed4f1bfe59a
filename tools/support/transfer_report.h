// SPDX-License-Identifier: BSD-2-Clause
// What the stream reader found beside the pictures, for `difkit info`: the junk spans it
// skipped, the frames it lost and the frames whose blocks were not all received, as JSON
// fields and as text lines.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "support/input/frame_source.h"

namespace difkit_support {

// A frame's block record: {present, missing, repeated, wrong_id, stray, filled, sequences}
// where sequences lists only the DIF sequences with something to say.
nlohmann::json BlocksJson(const FrameBlocks& b);

class TransferList {
public:
    void Add(int64_t index, const Frame& f);
    // Adds "junk", "junk_spans", "lost", "incomplete" (and their "_truncated" flags).
    void ToJson(const InputTotals& totals, nlohmann::json* j) const;
    // The "junk:", "lost frames:" and "incomplete:" rows.
    void PrintText(const InputTotals& totals, uint64_t lost) const;

private:
    struct Span {
        uint64_t offset, length;
        int64_t beforeFrame;  // -1: after the last frame
    };
    struct Loss {
        int64_t beforeFrame;
        uint32_t frames;
    };
    struct Partial {
        int64_t frame;
        uint64_t offset;
        uint32_t blocks, missing, repeated, wrongId;
        bool truncated;
    };
    std::vector<Span> Spans(const InputTotals& totals) const;

    static constexpr size_t kMaxListed = 1000;
    std::vector<Span> spans_;
    std::vector<Loss> lost_;
    std::vector<Partial> partial_;
    bool spansCut_ = false, lostCut_ = false, partialCut_ = false;
};

}  // namespace difkit_support
