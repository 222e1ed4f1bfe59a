// SPDX-License-Identifier: BSD-2-Clause
// The data behind the report page's timeline, compact enough for a tape of hours: only the
// frames with something to show are listed (as gaps from the previous one), their
// per-sequence macroblock counts as base64 bytes, time codes as runs that count on by one
// frame, recording times as changes. The page's script (report.js) reads it.
//
//   frames, sequences, channels, sequenceMacroblocks, channelSamples, frameSeconds, tcRate
//   list       gaps: listed frame k is list[0] + ... + list[k]
//   verdict    one digit per listed frame (0 clean, 1 deck-concealed, 2 damaged, 3 incomplete)
//   left, deck base64, `sequences` bytes per listed frame: macroblocks left out, deck-concealed
//   bits, blocks, flags, packs   per listed frame: bitstream errors; missing + repeated +
//              wrong-ID blocks; kFlag* bits; missing packs (bit i: kPackNames[i])
//   audio      `channels` error-sample counts per listed frame
//   tc, rt     [frame, text]: the time code from that frame on (counting on), the recording
//              date and time from that frame on
//   breaks     [frame, kind (index in kBreakKinds), from, to, lost]
//   recordings [first, last, verdict, index]
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace difkit_support {

enum TimelineFlag : int {
    kFlagVideoFullConceal = 1,
    kFlagAudioFullConceal = 2,
    kFlagRecStart = 4,
    kFlagRecEnd = 8,
    kFlagTimecodeRepeat = 16,
    kFlagTimecodeJump = 32,
    kFlagRecordingTimeJump = 64,
    kFlagUnknownType = 128,
};

extern const char* const kPackNames[6];
extern const char* const kBreakKinds[4];

// Collects the timeline frame by frame (frames in increasing order, as a scan delivers
// them), so a long tape's report need not be held whole; Finish adds the per-file parts.
class TimelineBuilder {
public:
    TimelineBuilder();
    ~TimelineBuilder();
    TimelineBuilder(const TimelineBuilder&) = delete;
    TimelineBuilder& operator=(const TimelineBuilder&) = delete;
    // One frame record of the report (an element of its frames array).
    void AddFrame(const nlohmann::json& frame);
    // A frame with nothing to say (clean, its time code one on from the frame before, no
    // marker, no pack missing): the same as AddFrame of its record, without making one.
    void AddQuietFrame(int64_t n, double pts, const std::string& type, const std::string& timecode,
                       const std::string& date, const std::string& time);
    // The timeline object; `report` gives frame_count, breaks and recordings (its frames
    // array, if any, is not read).
    nlohmann::json Finish(const nlohmann::json& report);

private:
    struct Lanes;
    std::unique_ptr<Lanes> lanes_;
};

// The timeline object for a whole report object, frames included.
nlohmann::json TimelineData(const nlohmann::json& report);

}  // namespace difkit_support
