// SPDX-License-Identifier: BSD-2-Clause
// The --frames option: an inclusive range of 0-based frame numbers.
#pragma once

#include <cstdint>
#include <string>

namespace difkit_cli {

// Inclusive frame range; last < 0 means "to the end".
struct FrameRange {
    int64_t first = 0;
    int64_t last = -1;
    bool Contains(int64_t i) const { return i >= first && (last < 0 || i <= last); }
    bool Past(int64_t i) const { return last >= 0 && i > last; }
    // Frames the range holds (INT64_MAX when open-ended).
    int64_t Count() const { return last >= 0 ? last - first + 1 : INT64_MAX; }
};

// Parses "N", "A-B" or "A-"; an empty text is every frame. Throws Failure(kExitUsage) otherwise.
FrameRange ParseFrameRange(const std::string& text);

// The progress total: the input's estimate, cut at the end of the range.
int64_t ProgressTotal(int64_t estimated, const FrameRange& range);

}  // namespace difkit_cli
