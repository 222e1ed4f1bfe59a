// difkit scan: quality control. Decodes every frame, lists the frames with damaged
// macroblocks (and where in the frame they lie) and ends with a summary line.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "audio_report.h"
#include "commands.h"
#include "common.h"
#include "core/damage.h"
#include "frame_desc.h"
#include "frame_source.h"
#include "picture.h"
#include "progress.h"

namespace difkit_cli {
namespace {

using nlohmann::json;

// Damage that fills whole DIF sequences, every other one: what a clogged head leaves.
bool AlternateSequences(const difkit::DVDamageReport& r) {
    int hit = 0, parity = -1;
    for (int i = 0; i < r.sequences; ++i) {
        if (!r.perSequence[i]) continue;
        if (r.perSequence[i] != r.sequenceMacroblocks[i]) return false;
        if (parity < 0) parity = i % 2;
        if (i % 2 != parity) return false;
        ++hit;
    }
    int possible = 0;
    for (int i = 0; i < r.sequences; ++i) possible += (i % 2 == parity && r.sequenceMacroblocks[i]) ? 1 : 0;
    return hit >= 2 && hit == possible;
}

std::string SequenceText(const difkit::DVDamageReport& r) {
    std::string s;
    for (int i = 0; i < r.sequences; ++i) {
        if (!r.perSequence[i]) continue;
        if (!s.empty()) s += ",";
        s += std::to_string(i);
        if (r.perSequence[i] != r.sequenceMacroblocks[i]) s += "(" + std::to_string(r.perSequence[i]) + ")";
    }
    return s;
}

}  // namespace

int RunScan(const ScanOptions& o) {
    if (o.threads < 0 || o.threads > 8) throw Failure(kExitUsage, "--threads must be 1 to 8");
    SetDecodeThreads(o.threads);
    DecodeSettings settings;
    settings.threads = o.threads;
    auto src = OpenInput(o.file);
    PictureDecoder dec(*FindFormat("UYVY"), settings);
    Progress progress("scan", src->EstimatedFrames(), o.quiet || o.json);

    Frame f;
    int64_t index = -1, damagedFrames = 0, failedFrames = 0, truncatedFrames = 0, unknownFrames = 0;
    uint64_t damagedBlocks = 0;
    int64_t audioFrames = 0, audioOnlyFrames = 0, audioSamples = 0;  // frames with audio errors
    json list = json::array();
    while (src->Next(&f)) {
        ++index;
        progress.Update(index);
        const uint32_t size = static_cast<uint32_t>(f.data.size());
        const FrameDesc d = DescribeFrame(f.data.data(), size);
        std::string status;
        difkit::DVDamageReport r;
        int decodeStatus = 0;
        AudioFrameReport audio;
        if (d.known) audio = ReportFrameAudio(f.data.data(), size);
        if (audio.HasErrors()) ++audioFrames, audioSamples += audio.errorSamples;
        if (!d.known) {
            status = "unknown";
            ++unknownFrames;
        } else {
            r = difkit::DVScanDamage(f.data.data(), size, d.typeCode);
            decodeStatus = dec.Decode(f.data.data(), size, d);
            if (f.truncated) {
                status = "truncated";
                ++truncatedFrames;
            } else if (decodeStatus == 0) {
                status = "failed";
                ++failedFrames;
            } else if (decodeStatus == 2 || r.damaged) {
                status = "damaged";
                ++damagedFrames;
            } else if (audio.HasErrors()) {
                status = "audio";
                ++audioOnlyFrames;
            } else {
                continue;  // clean
            }
            damagedBlocks += r.damaged;
        }
        const std::string tc = d.timecode.valid ? d.TimecodeText() : "";
        const bool clog = r.known && AlternateSequences(r);
        if (o.json) {
            json seq = json::array();
            for (int i = 0; i < r.sequences; ++i)
                if (r.perSequence[i])
                    seq.push_back(json{{"sequence", i}, {"damaged", r.perSequence[i]}, {"macroblocks", r.sequenceMacroblocks[i]}});
            list.push_back(json{{"frame", index},
                                {"offset", f.offset == UINT64_MAX ? json(nullptr) : json(f.offset)},
                                {"timecode", tc.empty() ? json(nullptr) : json(tc)},
                                {"timecode_valid", d.timecode.valid},
                                {"status", status},
                                {"damaged_macroblocks", r.damaged},
                                {"macroblocks", r.macroblocks},
                                {"missing_macroblocks", r.missing},
                                {"sequences", seq},
                                {"alternate_sequences", clog},
                                {"audio_error_samples", audio.errorSamples},
                                {"audio_errors", audio.HasErrors() ? json(audio.ErrorText()) : json(nullptr)}});
        } else {
            progress.Done();
            std::string line = "frame " + std::to_string(index) + "  " + (tc.empty() ? "--:--:--:--" : tc) + "  " + status;
            if (r.known)
                line += "  " + std::to_string(r.damaged) + "/" + std::to_string(r.macroblocks) + " macroblocks";
            if (r.damaged) line += "  sequences " + SequenceText(r);
            if (clog) line += "  (every block of alternate sequences: head clog?)";
            if (audio.HasErrors()) line += "  audio: " + audio.ErrorText();
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
    }
    progress.Done();
    const int64_t frames = index + 1;
    const int64_t bad = damagedFrames + failedFrames + truncatedFrames + unknownFrames + audioOnlyFrames;
    if (o.json) {
        json j{{"file", o.file},
               {"container", src->Container()},
               {"frames", frames},
               {"clean", bad == 0},
               {"damaged_frames", damagedFrames},
               {"failed_frames", failedFrames},
               {"truncated_frames", truncatedFrames},
               {"unknown_frames", unknownFrames},
               {"damaged_macroblocks", damagedBlocks},
               {"audio_error_frames", audioFrames},
               {"audio_error_samples", audioSamples},
               {"problems", list}};
        std::printf("%s\n", j.dump(2, ' ', false, json::error_handler_t::replace).c_str());
    } else if (bad == 0) {
        std::printf("summary: %lld frames, clean\n", static_cast<long long>(frames));
    } else {
        const std::string audioText = audioFrames ? ", " + std::to_string(audioFrames) + " frames with audio errors" : "";
        std::printf("summary: %lld frames, %lld with problems (%lld damaged, %lld failed, %lld truncated, %lld unknown), "
                    "%llu damaged macroblocks%s\n",
                    static_cast<long long>(frames), static_cast<long long>(bad), static_cast<long long>(damagedFrames),
                    static_cast<long long>(failedFrames), static_cast<long long>(truncatedFrames),
                    static_cast<long long>(unknownFrames), static_cast<unsigned long long>(damagedBlocks),
                    audioText.c_str());
    }
    return bad ? kExitDamaged : kExitOk;
}

}  // namespace difkit_cli
