// SPDX-License-Identifier: BSD-2-Clause
#include "commands/frame_range.h"

#include "support/failure.h"

namespace difkit_cli {

using namespace difkit_support;

FrameRange ParseFrameRange(const std::string& text) {
    if (text.empty()) return FrameRange{};
    auto number = [&](const std::string& s) -> int64_t {
        if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos)
            throw Failure(kExitUsage, "--frames '" + text + "': use N, A-B or A- (frame numbers from 0)");
        return std::stoll(s);
    };
    FrameRange r;
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        r.first = r.last = number(text);
    } else {
        r.first = number(text.substr(0, dash));
        r.last = dash + 1 == text.size() ? -1 : number(text.substr(dash + 1));
        if (r.last >= 0 && r.last < r.first)
            throw Failure(kExitUsage, "--frames '" + text + "': the range ends before it starts");
    }
    return r;
}

int64_t ProgressTotal(int64_t estimated, const FrameRange& range) {
    if (range.last >= 0 && (estimated == 0 || range.last + 1 < estimated)) return range.last + 1;
    return estimated;
}

}  // namespace difkit_cli
