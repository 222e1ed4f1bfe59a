// SPDX-License-Identifier: BSD-2-Clause
// What difkit merge reports: the JSON log (written frame by frame, so that its memory
// stays small whatever the length) and the text summary.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "merge/merger.h"

namespace difkit_cli {

// "01:02:03:04", or "" without a time code.
std::string MergeTimecodeText(const difkit::DVMergeKey& k);

class MergeLog {
public:
    // `jsonFile`: the log file (or null); `text`: where the summary goes (or null).
    MergeLog(FILE* jsonFile, FILE* text, const std::vector<std::string>& takes);
    void Frame(const difkit::DVMergedFrame& f);
    void Finish(const difkit::DVMergeTotals& t);

private:
    FILE* json_;
    FILE* text_;
    std::vector<std::string> takes_;
    bool first_ = true;
};

}  // namespace difkit_cli
