// SPDX-License-Identifier: BSD-2-Clause
// The merge log and summary.
#include "commands/merge_log.h"

#include <nlohmann/json.hpp>

namespace difkit_cli {

using nlohmann::json;

std::string MergeTimecodeText(const difkit::DVMergeKey& k) {
    if (!k.timecodeValid) return "";
    char s[16];
    std::snprintf(s, sizeof s, "%02d:%02d:%02d:%02d", (k.timecode >> 24) & 0xFF, (k.timecode >> 16) & 0xFF,
                  (k.timecode >> 8) & 0xFF, k.timecode & 0xFF);
    return s;
}

namespace {

json RecordedText(const difkit::DVMergeKey& k) {
    if (!k.recordingValid) return nullptr;
    const int64_t d = k.recording / 1000000, t = k.recording % 1000000;
    char s[32];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(d / 10000),
                  static_cast<int>(d / 100 % 100), static_cast<int>(d % 100), static_cast<int>(t / 10000),
                  static_cast<int>(t / 100 % 100), static_cast<int>(t % 100));
    return s;
}

// Something the summary names: a take without the frame, blocks repaired, faults left
// or clean copies that disagree.
bool Notable(const difkit::DVMergedFrame& f, size_t takes) {
    for (size_t t = 0; t < takes; ++t)
        if (f.takeFrame[t] < 0) return true;
    return f.result.repaired > 0 || f.result.faultsLeft > 0 || f.result.conflicts > 0;
}

}  // namespace

MergeLog::MergeLog(FILE* jsonFile, FILE* text, const std::vector<std::string>& takes)
    : json_(jsonFile), text_(text), takes_(takes) {
    if (json_) {
        json files = json::array();
        for (const std::string& t : takes_) files.push_back(t);
        std::fprintf(json_, "{\"takes\": %s,\n\"frames\": [", files.dump().c_str());
    }
    if (text_) {
        for (size_t t = 0; t < takes_.size(); ++t) std::fprintf(text_, "take %zu: %s\n", t + 1, takes_[t].c_str());
        std::fprintf(text_, "frames that needed more than the first take (take: its frame, blocks supplied):\n");
    }
}

void MergeLog::Frame(const difkit::DVMergedFrame& f) {
    const size_t n = takes_.size();
    if (json_) {
        json had = json::array(), supplied = json::array(), faults = json::array(), conflicts = json::array();
        for (size_t t = 0; t < n; ++t) {
            const bool in = f.takeFrame[t] >= 0;
            had.push_back(in ? json(f.takeFrame[t]) : json(nullptr));
            supplied.push_back(f.supplied[t]);
            faults.push_back(in ? json(f.takeFaults[t]) : json(nullptr));
        }
        for (size_t i = 0; i < f.result.conflictList.size() && i < 8; ++i)
            conflicts.push_back(json{{"block", f.result.conflictList[i].block},
                                     {"chosen", f.conflictTake[i][0] + 1},
                                     {"other", f.conflictTake[i][1] + 1}});
        const std::string tc = MergeTimecodeText(f.key);
        json j{{"frame", f.index},
               {"timecode", tc.empty() ? json(nullptr) : json(tc)},
               {"recorded", RecordedText(f.key)},
               {"leader", f.leader + 1},
               {"take_frames", had},
               {"errors_in_takes", faults},
               {"blocks_supplied", supplied},
               {"blocks_repaired", f.result.repaired},
               {"errors_left", f.result.faultsLeft},
               {"conflicts", f.result.conflicts},
               {"conflict_blocks", conflicts}};
        std::fprintf(json_, "%s\n%s", first_ ? "" : ",", j.dump().c_str());
        first_ = false;
    }
    if (text_ && Notable(f, n)) {
        std::string tc = MergeTimecodeText(f.key);
        std::fprintf(text_, "  frame %llu %s:", static_cast<unsigned long long>(f.index),
                     tc.empty() ? "--" : tc.c_str());
        for (size_t t = 0; t < n; ++t) {
            if (f.takeFrame[t] < 0) std::fprintf(text_, " %zu: -", t + 1);
            else std::fprintf(text_, " %zu: #%lld %u", t + 1, static_cast<long long>(f.takeFrame[t]), f.supplied[t]);
        }
        std::fprintf(text_, "; repaired %u, errors left %u", f.result.repaired, f.result.faultsLeft);
        if (f.result.conflicts) std::fprintf(text_, ", %u blocks where clean copies differ", f.result.conflicts);
        std::fprintf(text_, "\n");
    }
}

void MergeLog::Finish(const difkit::DVMergeTotals& t) {
    if (json_) {
        json takes = json::array();
        for (size_t i = 0; i < t.take.size(); ++i) {
            const difkit::DVMergeTakeTotals& k = t.take[i];
            takes.push_back(json{{"take", i + 1},
                                 {"frames_read", k.framesRead},
                                 {"frames_used", k.framesUsed},
                                 {"frames_left_out", k.framesLeftOut},
                                 {"blocks_supplied", k.blocksSupplied},
                                 {"errors_before", k.faultsBefore},
                                 {"errors_after", k.faultsAfter}});
        }
        json totals{{"frames", t.frames},
                    {"frames_damaged_before", t.framesDamagedBefore},
                    {"frames_fully_recovered", t.fullyRecovered},
                    {"frames_damaged_after", t.framesDamagedAfter},
                    {"blocks_repaired", t.repaired},
                    {"errors_left", t.faultsLeft},
                    {"conflicts", t.conflicts},
                    {"per_take", takes}};
        std::fprintf(json_, "],\n\"totals\": %s}\n", totals.dump().c_str());
    }
    if (text_) {
        std::fprintf(text_,
                     "%llu frames; %llu of the %llu damaged in the first take fully recovered; "
                     "%llu blocks repaired; %llu blocks still damaged in %llu frames",
                     static_cast<unsigned long long>(t.frames), static_cast<unsigned long long>(t.fullyRecovered),
                     static_cast<unsigned long long>(t.framesDamagedBefore),
                     static_cast<unsigned long long>(t.repaired), static_cast<unsigned long long>(t.faultsLeft),
                     static_cast<unsigned long long>(t.framesDamagedAfter));
        if (t.conflicts)
            std::fprintf(text_,
                         "; %llu blocks where clean copies differ (the copy of the take with "
                         "fewer errors kept)",
                         static_cast<unsigned long long>(t.conflicts));
        std::fprintf(text_, "\n");
        for (size_t i = 0; i < t.take.size(); ++i) {
            const difkit::DVMergeTakeTotals& k = t.take[i];
            std::fprintf(
                text_,
                "take %zu: %llu frames read, %llu used, %llu left out, %llu blocks supplied; "
                "errors %llu before, %llu after\n",
                i + 1, static_cast<unsigned long long>(k.framesRead), static_cast<unsigned long long>(k.framesUsed),
                static_cast<unsigned long long>(k.framesLeftOut), static_cast<unsigned long long>(k.blocksSupplied),
                static_cast<unsigned long long>(k.faultsBefore), static_cast<unsigned long long>(k.faultsAfter));
        }
    }
}

}  // namespace difkit_cli
