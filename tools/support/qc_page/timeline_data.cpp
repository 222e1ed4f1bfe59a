// SPDX-License-Identifier: BSD-2-Clause
#include "support/qc_page/timeline_data.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/qc_page/base64.h"
#include "support/qc_page/report_json.h"

namespace difkit_support {

using namespace report_json;

using nlohmann::json;

const char* const kPackNames[6] = {"subcode_timecode",    "subcode_date_time", "vaux_source",
                                   "vaux_source_control", "aaux_source",       "aaux_source_control"};
const char* const kBreakKinds[4] = {"timecode", "timecode-reset", "recording-time", "lost-frames"};

namespace {

constexpr int kMaxSequences = 256;  // far above any DV type; a bound on what a report can make us store
constexpr int kMaxChannels = 16;

int PackBits(const json& frame) {
    int bits = 0;
    for (const json& p : Member(frame, "missing_packs")) {
        if (!p.is_string()) continue;
        for (int i = 0; i < 6; ++i)
            if (p.get<std::string>() == kPackNames[i]) bits |= 1 << i;
    }
    return bits;
}

int FrameFlags(const json& f) {
    const json& video = Member(f, "video");
    const json& tc = Member(f, "timecode");
    int flags = 0;
    if (Flag(video, "full_conceal")) flags |= kFlagVideoFullConceal;
    if (Flag(Member(f, "audio"), "full_conceal")) flags |= kFlagAudioFullConceal;
    if (Flag(f, "rec_start")) flags |= kFlagRecStart;
    if (Flag(f, "rec_end")) flags |= kFlagRecEnd;
    if (Flag(tc, "repeat")) flags |= kFlagTimecodeRepeat;
    if (Flag(tc, "nonconsecutive")) flags |= kFlagTimecodeJump;
    if (Flag(Member(f, "recording_time"), "nonconsecutive")) flags |= kFlagRecordingTimeJump;
    if (!Member(f, "type").is_string()) flags |= kFlagUnknownType;
    return flags;
}

uint8_t Byte(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

}  // namespace

// The per-frame lanes, one listed frame at a time. A listed frame's sequences and channels
// are kept as they come and padded to the most any frame had at the end.
struct TimelineBuilder::Lanes {
    int sequences = 0, channels = 0;
    int64_t sequenceMacroblocks = 0, channelSamples = 0;
    json list = json::array(), bits = json::array(), blocks = json::array(), flags = json::array();
    json packs = json::array();
    std::string verdict;
    std::vector<uint8_t> left, deck;  // per listed frame: its own sequences
    std::vector<int64_t> audio;       // per listed frame: its own channels
    std::vector<uint32_t> ownSequences, ownChannels;
    int64_t lastListed = 0, previous = -2;
    int tcRate = 0;
    double frameSeconds = 0;
    json tc = json::array(), rt = json::array();
    std::string lastTime = "\x01";

    bool List(const json& f, int64_t n);
    void Times(int64_t n, double pts, const std::string& type, const std::string& timecode, bool counts,
               const std::string& when);
    json Padded(const std::vector<uint8_t>& raw) const;
};

bool TimelineBuilder::Lanes::List(const json& f, int64_t n) {
    if (n < lastListed) return false;  // frames out of order would make a negative gap
    const json& video = Member(f, "video");
    const json& seqs = Member(video, "sequences");
    const json& ch = Member(Member(f, "audio"), "channels");
    const int s = static_cast<int>(std::min<size_t>(seqs.size(), kMaxSequences));
    const int c = static_cast<int>(std::min<size_t>(ch.size(), kMaxChannels));
    const json& b = Member(f, "blocks");
    const int v = VerdictIndex(Text(f, "verdict"));
    const int64_t bitCount = Int(Member(f, "bitstream_errors"), "count");
    const int64_t blockCount = Int(b, "missing") + Int(b, "repeated") + Int(b, "wrong_id");
    const int fl = FrameFlags(f), pk = PackBits(f);
    bool audioErrors = false;
    for (int k = 0; k < c; ++k) audioErrors = audioErrors || Int(ch[static_cast<size_t>(k)], "error_samples") > 0;
    sequences = std::max(sequences, s);
    if (s > 0) sequenceMacroblocks = std::max(sequenceMacroblocks, Int(video, "macroblocks") / s);
    channels = std::max(channels, c);
    for (int k = 0; k < c; ++k) channelSamples = std::max(channelSamples, Int(ch[static_cast<size_t>(k)], "samples"));
    if (v == 0 && bitCount == 0 && blockCount == 0 && fl == 0 && pk == 0 && !audioErrors) return false;
    list.push_back(n - lastListed);
    lastListed = n;
    verdict += static_cast<char>('0' + v);
    for (int k = 0; k < s; ++k) {
        left.push_back(Byte(Int(seqs[static_cast<size_t>(k)], "left_out")));
        deck.push_back(Byte(Int(seqs[static_cast<size_t>(k)], "deck_concealed")));
    }
    for (int k = 0; k < c; ++k) audio.push_back(Int(ch[static_cast<size_t>(k)], "error_samples"));
    ownSequences.push_back(static_cast<uint32_t>(s));
    ownChannels.push_back(static_cast<uint32_t>(c));
    bits.push_back(bitCount);
    blocks.push_back(blockCount);
    flags.push_back(fl);
    packs.push_back(pk);
    return true;
}

// Time code runs go on while each frame is the one before plus one frame (`counts`);
// recording times are noted where they change.
void TimelineBuilder::Lanes::Times(int64_t n, double pts, const std::string& type, const std::string& timecode,
                                   bool counts, const std::string& when) {
    if (!tcRate && !type.empty())
        tcRate = type.find("525") != std::string::npos || type.find("/60") != std::string::npos ? 30 : 25;
    if (frameSeconds == 0 && n > 0 && pts > 0) frameSeconds = pts / static_cast<double>(n);
    if (!(counts && n == previous + 1 && !timecode.empty()))
        tc.push_back(json::array({n, timecode.empty() ? json() : json(timecode)}));
    if (when != lastTime || n != previous + 1) rt.push_back(json::array({n, when.empty() ? json() : json(when)}));
    lastTime = when;
    previous = n;
}

json TimelineBuilder::Lanes::Padded(const std::vector<uint8_t>& raw) const {
    std::vector<uint8_t> out(ownSequences.size() * static_cast<size_t>(sequences), 0);
    size_t at = 0;
    for (size_t i = 0; i < ownSequences.size(); ++i) {
        std::copy(raw.begin() + static_cast<std::ptrdiff_t>(at),
                  raw.begin() + static_cast<std::ptrdiff_t>(at + ownSequences[i]),
                  out.begin() + static_cast<std::ptrdiff_t>(i * static_cast<size_t>(sequences)));
        at += ownSequences[i];
    }
    return Base64(out.data(), out.size());
}

namespace {

json Breaks(const json& report) {
    json out = json::array();
    for (const json& b : Member(report, "breaks")) {
        const std::string kind = Text(b, "kind");
        int k = 0;
        while (k < 4 && kind != kBreakKinds[k]) ++k;
        if (k == 4) continue;
        out.push_back(json::array({Int(b, "frame"), k, Member(b, "from"), Member(b, "to"), Int(b, "lost")}));
    }
    return out;
}

json Recordings(const json& report) {
    json out = json::array();
    for (const json& r : Member(report, "recordings"))
        out.push_back(
            json::array({Int(r, "first"), Int(r, "last"), VerdictIndex(Text(r, "verdict")), Int(r, "index")}));
    return out;
}

}  // namespace

TimelineBuilder::TimelineBuilder() : lanes_(std::make_unique<Lanes>()) {}
TimelineBuilder::~TimelineBuilder() = default;

void TimelineBuilder::AddFrame(const json& frame) {
    const int64_t n = Int(frame, "n");
    lanes_->List(frame, n);
    const json& t = Member(frame, "timecode");
    const std::string date = Text(Member(frame, "recording_date"), "value");
    const std::string time = Text(Member(frame, "recording_time"), "value");
    const bool counts = !Flag(t, "repeat") && !Flag(t, "nonconsecutive");
    lanes_->Times(n, Real(frame, "pts"), Text(frame, "type"), Text(t, "value"), counts,
                  date.empty() && time.empty() ? "" : date + " " + time);
}

void TimelineBuilder::AddQuietFrame(int64_t n, double pts, const std::string& type, const std::string& timecode,
                                    const std::string& date, const std::string& time) {
    lanes_->Times(n, pts, type, timecode, true, date.empty() && time.empty() ? "" : date + " " + time);
}

json TimelineBuilder::Finish(const json& report) {
    Lanes& l = *lanes_;
    json audio = json::array();
    size_t at = 0;
    for (const uint32_t own : l.ownChannels) {
        for (uint32_t k = 0; k < static_cast<uint32_t>(l.channels); ++k) audio.push_back(k < own ? l.audio[at + k] : 0);
        at += own;
    }
    const int tcRate = l.tcRate ? l.tcRate : 25;
    const double frameSeconds = l.frameSeconds > 0 ? l.frameSeconds : tcRate == 30 ? 1001.0 / 30000.0 : 1.0 / 25.0;
    return json{{"frames", Int(report, "frame_count")},
                {"sequences", l.sequences},
                {"channels", l.channels},
                {"sequenceMacroblocks", l.sequenceMacroblocks},
                {"channelSamples", l.channelSamples},
                {"frameSeconds", frameSeconds},
                {"tcRate", tcRate},
                {"list", l.list},
                {"verdict", l.verdict},
                {"left", l.Padded(l.left)},
                {"deck", l.Padded(l.deck)},
                {"bits", l.bits},
                {"blocks", l.blocks},
                {"flags", l.flags},
                {"packs", l.packs},
                {"audio", std::move(audio)},
                {"packNames", kPackNames},
                {"tc", l.tc},
                {"rt", l.rt},
                {"breaks", Breaks(report)},
                {"recordings", Recordings(report)}};
}

json TimelineData(const json& report) {
    TimelineBuilder builder;
    for (const json& f : Member(report, "frames")) builder.AddFrame(f);
    return builder.Finish(report);
}

}  // namespace difkit_support
