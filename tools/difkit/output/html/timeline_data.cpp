#include "output/html/timeline_data.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "output/html/base64.h"
#include "output/html/report_json.h"

namespace difkit_cli {

using nlohmann::json;

const char* const kPackNames[6] = {"subcode_timecode", "subcode_date_time", "vaux_source",
                                   "vaux_source_control", "aaux_source", "aaux_source_control"};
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

// The per-frame lanes, filled one listed frame at a time.
struct Lanes {
    int sequences = 0, channels = 0;
    int64_t sequenceMacroblocks = 0, channelSamples = 0;
    json list = json::array(), bits = json::array(), blocks = json::array(), flags = json::array();
    json packs = json::array(), audio = json::array();
    std::string verdict;
    std::vector<uint8_t> left, deck;
    int64_t lastListed = 0;

    // Sizes from every frame first, so each listed frame takes the same number of values.
    void Measure(const json& f) {
        const json& video = Member(f, "video");
        const int s = static_cast<int>(std::min<size_t>(Member(video, "sequences").size(), kMaxSequences));
        sequences = std::max(sequences, s);
        if (s > 0) sequenceMacroblocks = std::max(sequenceMacroblocks, Int(video, "macroblocks") / s);
        const json& ch = Member(Member(f, "audio"), "channels");
        channels = std::max(channels, static_cast<int>(std::min<size_t>(ch.size(), kMaxChannels)));
        for (const json& c : ch) channelSamples = std::max(channelSamples, Int(c, "samples"));
    }

    bool Add(const json& f, int64_t n);
};

bool Lanes::Add(const json& f, int64_t n) {
    if (n < lastListed) return false;  // frames out of order would make a negative gap
    const json& video = Member(f, "video");
    const json& seqs = Member(video, "sequences");
    const json& bitstream = Member(f, "bitstream_errors");
    const json& b = Member(f, "blocks");
    const int v = VerdictIndex(Text(f, "verdict"));
    const int64_t bitCount = Int(bitstream, "count");
    const int64_t blockCount = Int(b, "missing") + Int(b, "repeated") + Int(b, "wrong_id");
    const int fl = FrameFlags(f), pk = PackBits(f);
    json audioCounts = json::array();
    bool audioErrors = false;
    const json& ch = Member(Member(f, "audio"), "channels");
    for (int c = 0; c < channels; ++c) {
        const int64_t e = c < static_cast<int>(ch.size()) ? Int(ch[static_cast<size_t>(c)], "error_samples") : 0;
        audioErrors = audioErrors || e > 0;
        audioCounts.push_back(e);
    }
    if (v == 0 && bitCount == 0 && blockCount == 0 && fl == 0 && pk == 0 && !audioErrors) return false;
    list.push_back(n - lastListed);
    lastListed = n;
    verdict += static_cast<char>('0' + v);
    for (int s = 0; s < sequences; ++s) {
        const json& q = s < static_cast<int>(seqs.size()) ? seqs[static_cast<size_t>(s)] : json();
        left.push_back(Byte(Int(q, "left_out")));
        deck.push_back(Byte(Int(q, "deck_concealed")));
    }
    bits.push_back(bitCount);
    blocks.push_back(blockCount);
    flags.push_back(fl);
    packs.push_back(pk);
    for (json& a : audioCounts) audio.push_back(std::move(a));
    return true;
}

// The nominal frames per second the time code counts: 30 on 525-line and 60 Hz types.
int TimecodeRate(const json& frames) {
    for (const json& f : frames) {
        const std::string type = Text(f, "type");
        if (type.empty()) continue;
        return type.find("525") != std::string::npos || type.find("/60") != std::string::npos ? 30 : 25;
    }
    return 25;
}

double FrameSeconds(const json& frames, int tcRate) {
    for (const json& f : frames) {
        const int64_t n = Int(f, "n");
        const double pts = Real(f, "pts");
        if (n > 0 && pts > 0) return pts / static_cast<double>(n);
    }
    return tcRate == 30 ? 1001.0 / 30000.0 : 1.0 / 25.0;
}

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
        out.push_back(json::array(
            {Int(r, "first"), Int(r, "last"), VerdictIndex(Text(r, "verdict")), Int(r, "index")}));
    return out;
}

}  // namespace

json TimelineData(const json& report) {
    const json& frames = Member(report, "frames");
    Lanes lanes;
    for (const json& f : frames) lanes.Measure(f);
    json tc = json::array(), rt = json::array();
    int64_t previous = -2;
    std::string lastTime = "\x01";
    for (const json& f : frames) {
        const int64_t n = Int(f, "n");
        lanes.Add(f, n);
        // A time code run goes on while each frame is the one before plus one frame.
        const json& t = Member(f, "timecode");
        const json& value = Member(t, "value");
        const bool counts = n == previous + 1 && value.is_string() && !Flag(t, "repeat") && !Flag(t, "nonconsecutive");
        if (!counts) tc.push_back(json::array({n, value.is_string() ? value : json()}));
        const std::string date = Text(Member(f, "recording_date"), "value");
        const std::string time = Text(Member(f, "recording_time"), "value");
        const std::string when = date.empty() && time.empty() ? "" : (date + " " + time);
        if (when != lastTime || n != previous + 1)
            rt.push_back(json::array({n, when.empty() ? json() : json(when)}));
        lastTime = when;
        previous = n;
    }
    const int tcRate = TimecodeRate(frames);
    return json{{"frames", Int(report, "frame_count")},
                {"sequences", lanes.sequences},
                {"channels", lanes.channels},
                {"sequenceMacroblocks", lanes.sequenceMacroblocks},
                {"channelSamples", lanes.channelSamples},
                {"frameSeconds", FrameSeconds(frames, tcRate)},
                {"tcRate", tcRate},
                {"list", std::move(lanes.list)},
                {"verdict", std::move(lanes.verdict)},
                {"left", Base64(lanes.left.data(), lanes.left.size())},
                {"deck", Base64(lanes.deck.data(), lanes.deck.size())},
                {"bits", std::move(lanes.bits)},
                {"blocks", std::move(lanes.blocks)},
                {"flags", std::move(lanes.flags)},
                {"packs", std::move(lanes.packs)},
                {"audio", std::move(lanes.audio)},
                {"packNames", kPackNames},
                {"tc", std::move(tc)},
                {"rt", std::move(rt)},
                {"breaks", Breaks(report)},
                {"recordings", Recordings(report)}};
}

}  // namespace difkit_cli
