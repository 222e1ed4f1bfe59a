// difkit scan: quality control. Decodes every frame, lists the frames with damaged
// macroblocks (and where in the frame they lie) and ends with a summary line.
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audio_report.h"
#include "commands.h"
#include "common.h"
#include "base/damage.h"
#include "base/damage_map.h"
#include "damage_map_png.h"
#include "frame_desc.h"
#include "frame_pipeline.h"
#include "frame_source.h"
#include "pipeline_input.h"
#include "picture.h"
#include "platform/platform.h"
#include "progress.h"

namespace difkit_cli {
namespace {

using nlohmann::json;

// Damage that fills whole DIF sequences, every other one: what a clogged head leaves.
bool AlternateSequences(const difkit::DVDamageMap& r) {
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

std::string SequenceText(const difkit::DVDamageMap& r) {
    std::string s;
    for (int i = 0; i < r.sequences; ++i) {
        if (!r.perSequence[i]) continue;
        if (!s.empty()) s += ",";
        s += std::to_string(i);
        if (r.perSequence[i] != r.sequenceMacroblocks[i]) s += "(" + std::to_string(r.perSequence[i]) + ")";
    }
    return s;
}

// The STA classes the deck reported, by name, for the text and JSON reports.
struct StaClassName {
    difkit::DVStaClass cls;
    const char* text;
    const char* key;
};
const StaClassName kStaClasses[] = {
    {difkit::DV_STA_NOT_CONCEALED, "not concealed", "not_concealed"},
    {difkit::DV_STA_PREVIOUS, "concealed from the previous frame", "previous_frame"},
    {difkit::DV_STA_NEXT, "concealed from the next frame", "next_frame"},
    {difkit::DV_STA_UNSPECIFIED, "concealed, method unspecified", "unspecified"},
};

uint32_t DeckConcealed(const difkit::DVDamageMap& r) {
    return r.staClasses[difkit::DV_STA_PREVIOUS] + r.staClasses[difkit::DV_STA_NEXT] +
           r.staClasses[difkit::DV_STA_UNSPECIFIED];
}

// Macroblocks per DIF sequence that were decoded but that the deck had concealed.
std::array<uint32_t, difkit::DV_MAX_DIF_SEQUENCES> DeckPerSequence(const difkit::DVDamageMap& r) {
    std::array<uint32_t, difkit::DV_MAX_DIF_SEQUENCES> n{};
    for (int m = 0; m < r.macroblocks; ++m) {
        const difkit::DVStaClass c = difkit::DVClassifySta(r.mb[m].sta);
        if (r.mb[m].fate == difkit::DV_MB_DECODED && c != difkit::DV_STA_CLEAN) ++n[m / 135];
    }
    return n;
}

std::string StaText(const difkit::DVDamageMap& r) {
    std::string s;
    for (const auto& c : kStaClasses) {
        if (!r.staClasses[c.cls]) continue;
        s += (s.empty() ? "" : ", ") + std::to_string(r.staClasses[c.cls]) + " " + c.text;
    }
    return s;
}

// "name" of a path, for the map's title.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One frame on its way through the pipeline: read, mapped and decoded on a worker,
// then reported.
struct ScanJob {
    std::vector<std::string> readerWarnings;  // written before the frame's own messages
    int64_t index = 0;
    Frame frame;
    FrameDesc desc;
    std::unique_ptr<difkit::DVDamageMap> map;
    int status = 0;
    AudioFrameReport audio;
};

}  // namespace

int RunScan(const ScanOptions& o) {
    if (o.threads < 0 || o.threads > 8) throw Failure(kExitUsage, "--threads must be 1 to 8");
    SetDecodeThreads(o.threads);
    DecodeSettings settings;
    settings.threads = o.threads;
    auto src = OpenInput(o.file);
    // Frames decode on several workers, each with its own handle (one thread per frame),
    // and are reported here in order.
    const int all = o.threads ? o.threads : std::min(8, difkit::DVGetProcessorCount());
    if (all > 1) {
        settings.threads = 1;
        SetDecodeThreads(0);
    }
    std::vector<std::unique_ptr<PictureDecoder>> decoders;
    for (int i = 0; i < all; ++i) decoders.push_back(std::make_unique<PictureDecoder>(*FindFormat("UYVY"), settings));
    Progress progress("scan", src->EstimatedFrames(), o.quiet || o.json);

    int64_t read = -1, damagedFrames = 0, failedFrames = 0, truncatedFrames = 0, unknownFrames = 0;
    int64_t deckFrames = 0;
    uint64_t damagedBlocks = 0;
    int64_t audioFrames = 0, audioOnlyFrames = 0, audioSamples = 0;  // frames with audio errors
    DamageTimeline timeline;
    json list = json::array();
    auto work = [&](int worker, ScanJob& j) {
        if (!j.desc.known) return;
        const uint32_t size = static_cast<uint32_t>(j.frame.data.size());
        difkit::DVScanDamageMap(j.frame.data.data(), size, j.desc.typeCode, j.map.get());
        j.status = decoders[static_cast<size_t>(worker)]->Decode(j.frame.data.data(), size, j.desc);
        j.audio = ReportFrameAudio(j.frame.data.data(), size);
    };
    auto deliver = [&](ScanJob& j) {
        WarnAll(&j.readerWarnings);
        const int64_t index = j.index;
        const Frame& f = j.frame;
        const FrameDesc& d = j.desc;
        const difkit::DVDamageMap& r = *j.map;
        std::string status;
        const AudioFrameReport& audio = j.audio;
        if (audio.HasErrors()) ++audioFrames, audioSamples += audio.errorSamples;
        const std::string tc = d.timecode.valid ? d.TimecodeText() : "";
        if (!d.known) {
            status = "unknown";
            ++unknownFrames;
            timeline.AddUndecodable(f.truncated, tc);
        } else {
            const int decodeStatus = j.status;
            // Status 0 with every macroblock marked damaged is a decodable frame, all red;
            // otherwise (refused, or nothing of it in the file) there is nothing to show.
            if (decodeStatus == 0 &&
                (r.macroblocks == 0 || r.damaged < r.pictureMacroblocks || r.missing == r.pictureMacroblocks))
                timeline.AddUndecodable(f.truncated, tc);
            else
                timeline.AddFrame(r.sequences, r.perSequence, DeckPerSequence(r).data(), r.sequenceMacroblocks,
                                  f.truncated, tc);
            if (f.truncated) {
                status = "truncated";
                ++truncatedFrames;
            } else if (decodeStatus == 0) {
                status = "failed";
                ++failedFrames;
            } else if (decodeStatus == 2 || r.damaged) {
                status = "damaged";
                ++damagedFrames;
            } else if (DeckConcealed(r)) {
                status = "deck-concealed";  // decoded whole; the deck replaced some areas
                ++deckFrames;
            } else if (audio.HasErrors()) {
                status = "audio";
                ++audioOnlyFrames;
            } else {
                return;  // clean
            }
            damagedBlocks += r.damaged;
        }
        const bool known = r.macroblocks > 0;
        const bool clog = known && AlternateSequences(r);
        if (o.json) {
            json seq = json::array();
            for (int i = 0; i < r.sequences; ++i)
                if (r.perSequence[i])
                    seq.push_back(json{{"sequence", i}, {"damaged", r.perSequence[i]}, {"macroblocks", r.sequenceMacroblocks[i]}});
            json sta = json::object();
            for (const auto& c : kStaClasses) sta[c.key] = r.staClasses[c.cls];
            list.push_back(json{{"frame", index},
                                {"offset", f.offset == UINT64_MAX ? json(nullptr) : json(f.offset)},
                                {"timecode", tc.empty() ? json(nullptr) : json(tc)},
                                {"timecode_valid", d.timecode.valid},
                                {"status", status},
                                {"damaged_macroblocks", r.damaged},
                                {"macroblocks", r.pictureMacroblocks},
                                {"missing_macroblocks", r.missing},
                                {"sequences", seq},
                                {"sta", sta},
                                {"alternate_sequences", clog},
                                {"audio_error_samples", audio.errorSamples},
                                {"audio_errors", audio.HasErrors() ? json(audio.ErrorText()) : json(nullptr)}});
        } else {
            progress.Done();
            std::string line = "frame " + std::to_string(index) + "  " + (tc.empty() ? "--:--:--:--" : tc) + "  " + status;
            if (known)
                line += "  " + std::to_string(r.damaged) + "/" + std::to_string(r.pictureMacroblocks) + " macroblocks";
            if (r.damaged) line += "  sequences " + SequenceText(r);
            const std::string staText = StaText(r);
            if (!staText.empty()) line += "  STA: " + staText;
            if (clog) line += "  (every block of alternate sequences: head clog?)";
            if (audio.HasErrors()) line += "  audio: " + audio.ErrorText();
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
    };

    // Damage maps (about 78 KB each) are reused: one per job in flight.
    std::vector<std::unique_ptr<difkit::DVDamageMap>> spareMaps;
    auto deliverAndKeepMap = [&](ScanJob& j) {
        deliver(j);
        spareMaps.push_back(std::move(j.map));
    };

    FramePipeline<ScanJob> pipeline(all, work);
    PipelineInput input(src.get());
    Frame f;
    while (input.Next(&f)) {
        ++read;
        progress.Update(read);
        ScanJob job;
        input.TakeWarnings(&job.readerWarnings);
        job.index = read;
        job.frame = std::move(f);
        job.desc = DescribeFrame(job.frame.data.data(), static_cast<uint32_t>(job.frame.data.size()));
        if (spareMaps.empty()) {
            job.map = std::make_unique<difkit::DVDamageMap>();
        } else {
            job.map = std::move(spareMaps.back());
            spareMaps.pop_back();
        }
        difkit::DVDamageMapClear(job.map.get());
        pipeline.Submit(std::move(job), deliverAndKeepMap);
    }
    pipeline.Finish(deliverAndKeepMap);
    input.Finish();
    progress.Done();
    const int64_t frames = read + 1;
    if (!o.map.empty()) {
        WriteDamageMapPng(o.map, BaseName(o.file) + "  " + std::to_string(frames) + " FRAMES", timeline);
    }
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
               {"deck_concealed_frames", deckFrames},
               {"damaged_macroblocks", damagedBlocks},
               {"audio_error_frames", audioFrames},
               {"audio_error_samples", audioSamples},
               {"problems", list}};
        std::printf("%s\n", j.dump(2, ' ', false, json::error_handler_t::replace).c_str());
    } else {
        // Frames the deck concealed decode whole: reported, not counted as problems.
        const std::string deck =
            deckFrames ? ", " + std::to_string(deckFrames) + " with macroblocks concealed by the deck" : "";
        const std::string audioText = audioFrames ? ", " + std::to_string(audioFrames) + " frames with audio errors" : "";
        if (bad == 0) {
            std::printf("summary: %lld frames, clean%s\n", static_cast<long long>(frames), deck.c_str());
        } else {
            std::printf("summary: %lld frames, %lld with problems (%lld damaged, %lld failed, %lld truncated, %lld unknown), "
                        "%llu damaged macroblocks%s\n",
                        static_cast<long long>(frames), static_cast<long long>(bad), static_cast<long long>(damagedFrames),
                        static_cast<long long>(failedFrames), static_cast<long long>(truncatedFrames),
                        static_cast<long long>(unknownFrames), static_cast<unsigned long long>(damagedBlocks),
                        (audioText + deck).c_str());
        }
    }
    return bad ? kExitDamaged : kExitOk;
}

}  // namespace difkit_cli
