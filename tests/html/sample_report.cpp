// SPDX-License-Identifier: BSD-2-Clause
#include "html/sample_report.h"

#include <array>
#include <cstdio>
#include <string>

namespace difkit_test {

using nlohmann::json;

namespace {

constexpr int kSequences = 12, kMacroblocks = 135 * kSequences, kSamples = 1920;

std::string Timecode(int64_t frames) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%02d", static_cast<int>(frames / 90000 % 24),
                  static_cast<int>(frames / 1500 % 60), static_cast<int>(frames / 25 % 60),
                  static_cast<int>(frames % 25));
    return buf;
}

std::string Clock(int base, int64_t seconds) {
    const int64_t t = base + seconds;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(t / 3600 % 24), static_cast<int>(t / 60 % 60),
                  static_cast<int>(t % 60));
    return buf;
}

// The time code frame count of frame n: each recording counts from its own start, the
// reset starts again at 0, and the lost frames are missing from the count.
int64_t TimecodeFrames(const SampleStory& s, int64_t n) {
    if (n >= s.reset()) return n - s.reset() + (n >= s.lost() ? 3 : 0);
    if (n >= s.second()) return 90000 + n - s.second();
    return n;
}

struct Damage {
    std::array<int, kSequences> left{}, deck{}, bits{};
    int audio = 0, missingBlocks = 0, lostBefore = 0;
    bool full = false, missingPack = false;
};

Damage FrameDamage(const SampleStory& s, int64_t n) {
    Damage d;
    if (n >= s.head() && n < s.head() + 30 && (n - s.head()) % 3 == 0)
        for (int q = 0; q < kSequences; q += 2) d.left[q] = 20;
    if (n >= s.deck() && n < s.deck() + 50) d.deck[5] = 40;
    if (n >= s.bits() && n < s.bits() + 35 && (n - s.bits()) % 7 == 0) d.bits[2] = 3;
    if (n >= s.audio() && n < s.audio() + 25) d.audio = 480;
    if (n == s.full()) {
        d.full = true;
        d.left.fill(135);
    }
    if (n == s.lost()) d.missingBlocks = 150, d.lostBefore = 3, d.left[0] = 135;
    if (n >= s.packs() && n < s.packs() + 5) d.missingPack = true;
    if ((static_cast<uint64_t>(n) * 2654435761u) % 1009 == 3 && !d.full) d.left[n % kSequences] += 2;
    return d;
}

json Counts(const std::array<int, kSequences>& v) {
    json a = json::array();
    for (int x : v) a.push_back(x);
    return a;
}

int Sum(const std::array<int, kSequences>& v) {
    int t = 0;
    for (int x : v) t += x;
    return t;
}

const char* Verdict(const Damage& d) {
    if (d.missingBlocks) return "incomplete";
    if (Sum(d.left) || Sum(d.bits) || d.audio) return "damaged";
    if (Sum(d.deck)) return "deck-concealed";
    return "clean";
}

json Video(const Damage& d) {
    json seqs = json::array();
    int even = 0, odd = 0;
    for (int q = 0; q < kSequences; ++q) {
        seqs.push_back(json{{"left_out", d.left[q]}, {"deck_concealed", d.deck[q]}});
        (q % 2 ? odd : even) += d.left[q] + d.deck[q];
    }
    return json{
        {"macroblocks", kMacroblocks},
        {"sta",
         {{"not_concealed", Sum(d.left)}, {"previous_frame", Sum(d.deck)}, {"next_frame", 0}, {"unspecified", 0}}},
        {"left_out", Sum(d.left)},
        {"sequences", seqs},
        {"channels", json::array({json{{"errors", even + odd}, {"even", even}, {"odd", odd}}})},
        {"full_conceal", d.full}};
}

json Audio(const Damage& d) {
    json channels = json::array();
    for (int c = 0; c < 2; ++c) {
        const int e = c == 1 ? d.audio : 0;
        json seqs = json::array();
        for (int q = 0; q < kSequences; ++q) seqs.push_back(q < 6 ? e / 6 : 0);
        channels.push_back(json{
            {"samples", kSamples}, {"error_samples", e}, {"even", e / 2}, {"odd", e - e / 2}, {"sequences", seqs}});
    }
    return json{
        {"channels", channels},
        {"full_conceal", false},
        {"pairs",
         json::array({json{{"pair", 0}, {"rate", 48000}, {"bits", 16}, {"locked", true}, {"emphasis", false}}})}};
}

}  // namespace

json SampleFrame(const SampleStory& s, int64_t n) {
    const Damage d = FrameDamage(s, n);
    const bool second = n >= s.second();
    const int64_t seconds = (second ? n - s.second() : n) / 25;
    const bool jump = n == s.second() || n == s.reset() || n == s.lost();
    return json{
        {"n", n},
        {"offset", n * 144000},
        {"pts", static_cast<double>(n) * 0.04},
        {"type", "DV25 4:2:0 625/50"},
        {"aspect", "4:3"},
        {"verdict", Verdict(d)},
        {"timecode",
         {{"value", Timecode(TimecodeFrames(s, n))},
          {"drop_frame", false},
          {"repeat", false},
          {"nonconsecutive", jump},
          {"copies", 12},
          {"copies_disagree", 0}}},
        {"recording_date", {{"value", second ? "2024-06-12" : "2024-05-01"}, {"copies", 4}, {"copies_disagree", 0}}},
        {"recording_time",
         {{"value", Clock(second ? 55800 : 36000, seconds)},
          {"nonconsecutive", n == s.second()},
          {"copies", 4},
          {"copies_disagree", 0}}},
        {"rec_start", n == 0 || n == s.second()},
        {"rec_end", n == s.second() - 1},
        {"seqn", {{"value", 0}, {"repeat", false}, {"nonconsecutive", false}}},
        {"missing_packs", d.missingPack ? json::array({"vaux_source_control"}) : json::array()},
        {"video", Video(d)},
        {"bitstream_errors",
         {{"count", Sum(d.bits)}, {"macroblocks", Sum(d.bits)}, {"wrong_id", 0}, {"sequences", Counts(d.bits)}}},
        {"audio", Audio(d)},
        {"blocks",
         {{"missing", d.missingBlocks},
          {"repeated", 0},
          {"wrong_id", 0},
          {"junk_before", 0},
          {"lost_before", d.lostBefore}}},
        {"captions", false}};
}

namespace {

struct Totals {
    int64_t frames = 0, verdicts[4] = {}, full = 0, bitFrames = 0, audioFrames = 0, left = 0, deck = 0, bits = 0;
    int64_t audioErrors = 0, missing = 0, lost = 0;

    void Add(const json& f) {
        static const char* const kWords[] = {"clean", "deck-concealed", "damaged", "incomplete"};
        ++frames;
        for (int v = 0; v < 4; ++v) verdicts[v] += f["verdict"] == kWords[v];
        full += f["video"]["full_conceal"].get<bool>();
        const int64_t b = f["bitstream_errors"]["count"], a = f["audio"]["channels"][1]["error_samples"];
        bitFrames += b > 0, bits += b;
        audioFrames += a > 0, audioErrors += a;
        left += f["video"]["left_out"].get<int64_t>();
        deck += f["video"]["sta"]["previous_frame"].get<int64_t>();
        missing += f["blocks"]["missing"].get<int64_t>();
        lost += f["blocks"]["lost_before"].get<int64_t>();
    }
    static double Pct(int64_t part, int64_t whole) { return whole ? 100.0 * part / whole : 0.0; }
    json Object(int64_t tcBreaks, int64_t resets, int64_t clockBreaks) const {
        return json{{"frames", frames},
                    {"clean_frames", verdicts[0]},
                    {"deck_concealed_frames", verdicts[1]},
                    {"damaged_frames", verdicts[2]},
                    {"incomplete_frames", verdicts[3]},
                    {"full_conceal_frames", full},
                    {"bitstream_error_frames", bitFrames},
                    {"audio_error_frames", audioFrames},
                    {"macroblocks", frames * kMacroblocks},
                    {"left_out_macroblocks", left},
                    {"deck_concealed_macroblocks", deck},
                    {"bitstream_errors", bits},
                    {"audio_samples", frames * 2 * kSamples},
                    {"audio_error_samples", audioErrors},
                    {"missing_blocks", missing},
                    {"repeated_blocks", 0},
                    {"wrong_id_blocks", 0},
                    {"junk_bytes", 0},
                    {"lost_frames", lost},
                    {"timecode_breaks", tcBreaks},
                    {"timecode_resets", resets},
                    {"recording_time_breaks", clockBreaks}};
    }
    json Percentages() const {
        return json{{"clean_frames", Pct(verdicts[0], frames)},
                    {"deck_concealed_frames", Pct(verdicts[1], frames)},
                    {"damaged_frames", Pct(verdicts[2], frames)},
                    {"incomplete_frames", Pct(verdicts[3], frames)},
                    {"left_out_macroblocks", Pct(left, frames * kMacroblocks)},
                    {"deck_concealed_macroblocks", Pct(deck, frames * kMacroblocks)},
                    {"bitstream_errors", Pct(bits, frames * kMacroblocks)},
                    {"audio_error_samples", Pct(audioErrors, frames * 2 * kSamples)}};
    }
};

json Recording(int index, const json& first, const json& last, const Totals& t, bool end, const char* verdict,
               const json& cause, int64_t tcBreaks, int64_t resets) {
    return json{{"index", index},
                {"first", first["n"]},
                {"last", last["n"]},
                {"frames", t.frames},
                {"start_marker", true},
                {"end_marker", end},
                {"first_timecode", first["timecode"]["value"]},
                {"last_timecode", last["timecode"]["value"]},
                {"first_recording_date", first["recording_date"]["value"]},
                {"first_recording_time", first["recording_time"]["value"]},
                {"last_recording_date", last["recording_date"]["value"]},
                {"last_recording_time", last["recording_time"]["value"]},
                {"totals", t.Object(tcBreaks, resets, 0)},
                {"percentages", t.Percentages()},
                {"verdict", verdict},
                {"cause", cause}};
}

json Break(const json& before, const json& at, const char* kind, const char* field) {
    const auto value = [&](const json& f) {
        return std::string(field) == "timecode" ? f["timecode"]["value"].get<std::string>()
                                                : f["recording_date"]["value"].get<std::string>() + " " +
                                                      f["recording_time"]["value"].get<std::string>();
    };
    return json{{"frame", at["n"]}, {"kind", kind}, {"from", value(before)}, {"to", value(at)}};
}

}  // namespace

json SampleReport(const SampleStory& s, const std::function<void(const json&)>& each) {
    Totals all, first, second;
    json previous, firstOfSecond, lastOfFirst;
    json breaks = json::array();
    for (int64_t n = 0; n < s.frames; ++n) {
        const json f = SampleFrame(s, n);
        all.Add(f);
        (n < s.second() ? first : second).Add(f);
        if (n == s.second()) {
            breaks.push_back(Break(previous, f, "timecode", "timecode"));
            breaks.push_back(Break(previous, f, "recording-time", "clock"));
            firstOfSecond = f, lastOfFirst = previous;
        }
        if (n == s.reset()) breaks.push_back(Break(previous, f, "timecode-reset", "timecode"));
        if (n == s.lost()) {
            breaks.push_back(Break(previous, f, "timecode", "timecode"));
            breaks.push_back(
                json{{"frame", n}, {"kind", "lost-frames"}, {"from", nullptr}, {"to", nullptr}, {"lost", 3}});
        }
        each(f);
        previous = f;
    }
    const json firstFrame = SampleFrame(s, 0);
    json recordings = json::array({Recording(0, firstFrame, lastOfFirst, first, true, "damaged", "playback-head", 0, 0),
                                   Recording(1, firstOfSecond, previous, second, false, "incomplete", "tape", 1, 1)});
    json runs = json::array({json{{"first", 0},
                                  {"last", s.frames - 1},
                                  {"frames", s.frames},
                                  {"type", "DV25 4:2:0 625/50"},
                                  {"aspect", "4:3"},
                                  {"audio_rate", 48000},
                                  {"audio_channels", 2},
                                  {"audio_bits", 16},
                                  {"captions", false}}});
    return json{{"schema_version", 1},
                {"complete", true},
                {"generator", "difkit tests"},
                {"file", "/tapes/<Sample> & \"tape\" 1.dv"},
                {"container", "raw DV"},
                {"frame_count", s.frames},
                {"bitstream_check", true},
                {"notable_only", false},
                {"verdict", "incomplete"},
                {"cause", "tape"},
                {"totals", all.Object(2, 1, 1)},
                {"percentages", all.Percentages()},
                {"runs", runs},
                {"recordings", recordings},
                {"breaks", breaks}};
}

json SampleReport(const SampleStory& s) {
    json frames = json::array();
    json report = SampleReport(s, [&](const json& f) { frames.push_back(f); });
    report["frames"] = std::move(frames);
    return report;
}

}  // namespace difkit_test
