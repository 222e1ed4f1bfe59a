// SPDX-License-Identifier: BSD-2-Clause
// difkit scan: quality control. Walks every frame's macroblocks with the decoder's own
// damage test (no picture is decoded), lists the frames with damaged macroblocks (and
// where in the frame they lie) and ends with a summary line.
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/audio_report.h"
#include "commands/commands.h"
#include "commands/interrupt.h"
#include "commands/scan_html.h"
#include "commands/scan_report.h"
#include "output/progress_json.h"
#include "qc/qc_frame.h"
#include "support/failure.h"
#include "base/damage.h"
#include "base/damage_map.h"
#include "output/damage_map_png.h"
#include "support/frame_desc.h"
#include "support/frame_pipeline.h"
#include "support/input/frame_source.h"
#include "support/input/pipeline_input.h"
#include "support/picture_decoder.h"
#include "support/progress.h"
#include "base/thread_limit.h"
#include "commands/workers.h"
#include "commands/transfer_loss.h"
#include "support/transfer_report.h"

namespace difkit_cli {

using namespace difkit_support;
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

// One frame on its way through the pipeline: read, mapped on a worker, then reported.
struct ScanJob {
    std::vector<std::string> readerWarnings;  // written before the frame's own messages
    int64_t index = 0;
    Frame frame;
    FrameDesc desc;
    std::unique_ptr<difkit::DVDamageMap> map;
    int status = 0;
    AudioFrameReport audio;
    TransferLoss loss;  // macroblocks the transfer lost, out of the map's damage counts
    std::unique_ptr<difkit::DVQcFrame> qc;
};

// Counts over the whole scan.
struct ScanCounts {
    int64_t damaged = 0, failed = 0, truncated = 0, incomplete = 0, unknown = 0, deck = 0, audioOnly = 0;
    uint64_t damagedBlocks = 0, missingBlocks = 0, lostFrames = 0;
    int64_t audioFrames = 0, audioSamples = 0;  // frames with audio errors, their error samples
    int64_t Bad() const { return damaged + failed + truncated + incomplete + unknown + audioOnly; }
};

// One run of `difkit scan`: per-frame work on the workers, then classification, the lines
// or JSON objects of the frames with problems, and the damage map.
class ScanRun {
public:
    ScanRun(const ScanOptions& o, const WorkerPlan& plan, Progress* progress);
    void Work(int worker, ScanJob& j);
    void Deliver(ScanJob& j);
    // After Deliver: the frame's record and bytes to the page (which takes the bytes).
    void AddToPage(ScanJob& j) {
        if (html_) html_->Add(*j.qc, &j.frame.data);
    }
    // The report's end and the damage map; the exit status.
    int Finish(int64_t frames, const std::string& container, const InputTotals& totals, bool complete);

private:
    std::string Classify(const ScanJob& j);
    void ReportLost(const ScanJob& j);
    void ReportJson(const ScanJob& j, const std::string& status, const std::string& tc, bool clog);
    void ReportText(const ScanJob& j, const std::string& status, const std::string& tc, bool clog);

    const ScanOptions& o_;
    std::vector<std::unique_ptr<PictureDecoder>> decoders_;
    std::vector<std::unique_ptr<difkit::DVQcScratch>> scratch_;
    ScanReport report_;
    std::unique_ptr<ScanHtml> html_;
    Progress* progress_;
    ScanCounts n_;
    DamageTimeline timeline_;
    json list_ = json::array();
    json lost_ = json::array();
};

ScanRun::ScanRun(const ScanOptions& o, const WorkerPlan& plan, Progress* progress)
    : o_(o), report_(o), html_(o.html.empty() ? nullptr : std::make_unique<ScanHtml>(o)), progress_(progress) {
    DecodeSettings settings;
    settings.threads = plan.threadsPerFrame;
    for (int i = 0; i < plan.workers; ++i) {
        decoders_.push_back(std::make_unique<PictureDecoder>(*FindFormat("UYVY"), settings));
        scratch_.push_back(std::make_unique<difkit::DVQcScratch>());
    }
}

// The decoder's status for a whole frame whose type has a geometry, from its map alone:
// the decoder leaves out exactly the macroblocks the map marks, and returns 1 when none
// was, 0 when all were and 2 otherwise. -1 for the other frames (a short frame, which
// the decoder may refuse, or a type it decodes with a geometry taken from the picture's
// height): those are decoded for their status.
int StatusFromMap(const ScanJob& j) {
    const difkit::DVDamageMap& r = *j.map;
    if (r.macroblocks == 0 || j.frame.truncated || j.frame.data.size() < j.desc.frameBytes) return -1;
    if (r.damaged == 0) return 1;
    return r.damaged == r.pictureMacroblocks ? 0 : 2;
}

void ScanRun::Work(int worker, ScanJob& j) {
    const uint8_t* data = j.frame.data.data();
    const uint32_t size = static_cast<uint32_t>(j.frame.data.size());
    if (j.desc.known) difkit::DVScanDamageMap(data, size, j.desc.typeCode, j.map.get());
    difkit::DVQcOptions qc;
    qc.bitstreamCheck = !o_.noBitstreamCheck;
    j.qc->n = static_cast<uint64_t>(j.index);
    j.qc->offset = j.frame.offset;
    difkit::DVQcScratch* scratch = scratch_[static_cast<size_t>(worker)].get();
    const difkit::DVStreamFrame stream = StreamRecordOf(j.frame);
    difkit::DVQcAnalyseFrame(data, size, &stream, qc, scratch, j.qc.get(), j.desc.known ? j.map.get() : nullptr);
    if (j.frame.truncated) j.qc->truncated = true, j.qc->verdict = difkit::DV_QC_INCOMPLETE;
    if (!j.desc.known) return;
    // The status from the map as the decoder counts it (filled blocks carry STA 0xF), before
    // the transfer's losses are taken out of the deck's damage.
    j.status = StatusFromMap(j);
    j.loss = SeparateTransferLoss(j.frame.blocks, j.desc.fullSequences, j.map.get());
    if (j.status < 0) j.status = decoders_[static_cast<size_t>(worker)]->Decode(data, size, j.desc);
    j.audio = ReportDecodedAudio(scratch->audio);
}

// The frame's status ("" when clean), counted, and its column of the damage map.
std::string ScanRun::Classify(const ScanJob& j) {
    const Frame& f = j.frame;
    const difkit::DVDamageMap& r = *j.map;
    const std::string tc = j.desc.timecode.valid ? j.desc.TimecodeText() : "";
    if (!j.desc.known) {
        ++n_.unknown;
        timeline_.AddUndecodable(f.truncated, tc);
        return "unknown";
    }
    // Status 0 with every macroblock marked damaged is a decodable frame, all red;
    // otherwise (refused, or nothing of it in the file) there is nothing to show.
    const uint32_t unusable = r.damaged + j.loss.macroblocks;
    if (j.status == 0 && (r.macroblocks == 0 || unusable < r.pictureMacroblocks || r.missing == r.pictureMacroblocks))
        timeline_.AddUndecodable(f.truncated, tc);
    else
        timeline_.AddFrame(r.sequences, r.perSequence, DeckPerSequence(r).data(), j.loss.perSequence.data(),
                           r.sequenceMacroblocks, f.truncated, f.Incomplete(), tc);
    n_.damagedBlocks += r.damaged;
    n_.missingBlocks += j.loss.macroblocks;
    if (f.truncated) return ++n_.truncated, "truncated";
    if (j.status == 0) return ++n_.failed, "failed";
    if (f.Incomplete()) return ++n_.incomplete, "incomplete";  // the transfer lost blocks of it
    // Status 2 also comes from the filled blocks alone; those are counted above.
    if ((j.status == 2 && !j.loss.macroblocks) || r.damaged || j.qc->BitErrors()) return ++n_.damaged, "damaged";
    if (DeckConcealed(r)) return ++n_.deck, "deck-concealed";  // decoded whole; the deck replaced some areas
    if (j.audio.HasErrors()) return ++n_.audioOnly, "audio";
    return "";
}

// Frames lost before this one: counted, listed and marked on the map.
void ScanRun::ReportLost(const ScanJob& j) {
    const uint32_t n = j.frame.lostBefore;
    n_.lostFrames += n;
    timeline_.MarkLost();
    if (o_.json) {
        lost_.push_back(json{{"before_frame", j.index},
                             {"frames", n},
                             {"offset", j.frame.offset == UINT64_MAX ? json(nullptr) : json(j.frame.offset)}});
        return;
    }
    progress_->Done();
    std::printf("lost %u frame%s before frame %lld\n", n, n == 1 ? "" : "s", static_cast<long long>(j.index));
    std::fflush(stdout);
}

void ScanRun::Deliver(ScanJob& j) {
    WarnAll(&j.readerWarnings);
    if (j.frame.lostBefore) ReportLost(j);
    report_.Add(j.qc.get());
    if (j.audio.HasErrors()) ++n_.audioFrames, n_.audioSamples += j.audio.errorSamples;
    const std::string status = Classify(j);
    if (status.empty()) return;
    const std::string tc = j.desc.timecode.valid ? j.desc.TimecodeText() : "";
    const bool clog = j.map->macroblocks > 0 && AlternateSequences(*j.map);
    if (o_.json) ReportJson(j, status, tc, clog);
    else ReportText(j, status, tc, clog);
}

void ScanRun::ReportJson(const ScanJob& j, const std::string& status, const std::string& tc, bool clog) {
    const difkit::DVDamageMap& r = *j.map;
    json seq = json::array();
    for (int i = 0; i < r.sequences; ++i)
        if (r.perSequence[i])
            seq.push_back(
                json{{"sequence", i}, {"damaged", r.perSequence[i]}, {"macroblocks", r.sequenceMacroblocks[i]}});
    json sta = json::object();
    for (const auto& c : kStaClasses) sta[c.key] = r.staClasses[c.cls];
    list_.push_back(json{{"frame", j.index},
                         {"offset", j.frame.offset == UINT64_MAX ? json(nullptr) : json(j.frame.offset)},
                         {"timecode", tc.empty() ? json(nullptr) : json(tc)},
                         {"timecode_valid", j.desc.timecode.valid},
                         {"status", status},
                         {"damaged_macroblocks", r.damaged},
                         {"macroblocks", r.pictureMacroblocks},
                         {"missing_macroblocks", r.missing + j.loss.macroblocks},
                         {"blocks", BlocksJson(j.frame.blocks)},
                         {"junk_before", j.frame.junkBefore},
                         {"sequences", seq},
                         {"sta", sta},
                         {"alternate_sequences", clog},
                         {"bitstream_errors", j.qc->bitChecked ? json(j.qc->BitErrors()) : json(nullptr)},
                         {"audio_error_samples", j.audio.errorSamples},
                         {"audio_errors", j.audio.HasErrors() ? json(j.audio.ErrorText()) : json(nullptr)}});
}

void ScanRun::ReportText(const ScanJob& j, const std::string& status, const std::string& tc, bool clog) {
    const difkit::DVDamageMap& r = *j.map;
    progress_->Done();
    std::string line = "frame " + std::to_string(j.index) + "  " + (tc.empty() ? "--:--:--:--" : tc) + "  " + status;
    if (r.macroblocks > 0)
        line += "  " + std::to_string(r.damaged) + "/" + std::to_string(r.pictureMacroblocks) + " macroblocks";
    if (r.damaged) line += "  sequences " + SequenceText(r);
    if (j.frame.Incomplete())
        line += "  " + std::to_string(j.frame.blocks.missing) + " of " + std::to_string(j.frame.blocks.blocks) +
                " blocks missing (" + std::to_string(j.loss.macroblocks) + " macroblocks)";
    const std::string staText = StaText(r);
    if (!staText.empty()) line += "  STA: " + staText;
    if (clog) line += "  (every block of alternate sequences: head clog?)";
    if (j.qc->BitErrors()) line += "  " + std::to_string(j.qc->BitErrors()) + " bitstream errors";
    if (j.audio.HasErrors()) line += "  audio: " + j.audio.ErrorText();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int ScanRun::Finish(int64_t frames, const std::string& container, const InputTotals& totals, bool complete) {
    progress_->Done();
    if (totals.lostAfter) {
        n_.lostFrames += totals.lostAfter;
        timeline_.MarkLostAfter();
        if (o_.json)
            lost_.push_back(json{{"before_frame", nullptr}, {"frames", totals.lostAfter}, {"offset", nullptr}});
        else
            std::printf("lost %llu frame%s after the last frame\n", static_cast<unsigned long long>(totals.lostAfter),
                        totals.lostAfter == 1 ? "" : "s");
    }
    report_.Finish(complete, frames, container);
    if (html_) html_->Finish(report_.summary(), complete, frames, container);
    if (!o_.map.empty())
        WriteDamageMapPng(o_.map, BaseName(o_.file) + "  " + std::to_string(frames) + " frames", timeline_);
    const int64_t bad = n_.Bad();
    const bool problems = bad || n_.lostFrames;
    if (o_.json) {
        json j{{"file", o_.file},
               {"container", container},
               {"frames", frames},
               {"clean", !problems},
               {"damaged_frames", n_.damaged},
               {"failed_frames", n_.failed},
               {"truncated_frames", n_.truncated},
               {"incomplete_frames", n_.incomplete},
               {"lost_frames", n_.lostFrames},
               {"lost", lost_},
               {"unknown_frames", n_.unknown},
               {"deck_concealed_frames", n_.deck},
               {"damaged_macroblocks", n_.damagedBlocks},
               {"missing_macroblocks", n_.missingBlocks},
               {"audio_error_frames", n_.audioFrames},
               {"audio_error_samples", n_.audioSamples},
               {"problems", list_}};
        report_.AddTo(&j);
        std::printf("%s\n", j.dump(2, ' ', false, json::error_handler_t::replace).c_str());
        return problems ? kExitDamaged : kExitOk;
    }
    // Frames the deck concealed decode whole: reported, not counted as problems.
    const std::string deck = n_.deck ? ", " + std::to_string(n_.deck) + " with macroblocks concealed by the deck" : "";
    const std::string audio = n_.audioFrames ? ", " + std::to_string(n_.audioFrames) + " frames with audio errors" : "";
    const std::string lost = n_.lostFrames ? ", " + std::to_string(n_.lostFrames) + " lost frames" : "";
    const std::string missing =
        n_.missingBlocks ? ", " + std::to_string(n_.missingBlocks) + " missing macroblocks" : "";
    std::printf("%s", report_.Text().c_str());
    if (!problems) {
        std::printf("summary: %lld frames, clean%s\n", static_cast<long long>(frames), deck.c_str());
    } else {
        std::printf(
            "summary: %lld frames, %lld with problems "
            "(%lld damaged, %lld failed, %lld incomplete, %lld truncated, %lld unknown), "
            "%llu damaged macroblocks%s\n",
            static_cast<long long>(frames), static_cast<long long>(bad), static_cast<long long>(n_.damaged),
            static_cast<long long>(n_.failed), static_cast<long long>(n_.incomplete),
            static_cast<long long>(n_.truncated), static_cast<long long>(n_.unknown),
            static_cast<unsigned long long>(n_.damagedBlocks), (missing + lost + audio + deck).c_str());
    }
    return problems ? kExitDamaged : kExitOk;
}

}  // namespace

int RunScan(const ScanOptions& o) {
    if (o.threads < 0 || o.threads > difkit::DV_MAX_THREADS)
        throw Failure(kExitUsage, "--threads must be 1 to " + std::to_string(difkit::DV_MAX_THREADS));
    // An interrupted report is completed, not left half written; caught from the start, as
    // opening the input may already wait on a pipe.
    if (!o.report.empty() || !o.csv.empty() || !o.html.empty()) CatchInterrupts();
    auto src = OpenInput(o.file, /*readAhead=*/true);
    // Frames are checked on several workers, each with its own handle (one thread per
    // frame), and are reported here in order.
    const WorkerPlan plan = PlanWorkers(o.threads, INT64_MAX, false);
    Progress progress("scan", src->EstimatedFrames(), o.quiet || o.json || o.progressJson);
    ProgressJson progressJson(src->EstimatedFrames(), o.progressJson);
    ScanRun run(o, plan, &progress);
    // Damage maps (about 78 KB each), QC records and frame buffers are reused: one per job
    // in flight.
    std::vector<std::unique_ptr<difkit::DVDamageMap>> spareMaps;
    std::vector<std::unique_ptr<difkit::DVQcFrame>> spareRecords;
    std::vector<std::vector<uint8_t>> spareFrames;
    const auto deliver = [&](ScanJob& j) {
        run.Deliver(j);
        run.AddToPage(j);
        spareMaps.push_back(std::move(j.map));
        spareRecords.push_back(std::move(j.qc));
        spareFrames.push_back(std::move(j.frame.data));
    };
    FramePipeline<ScanJob> pipeline(plan.workers, [&](int w, ScanJob& j) { run.Work(w, j); });
    PipelineInput input(src.get());
    Frame f;
    int64_t read = -1;
    while (!Interrupted() && input.Next(&f)) {
        progress.Update(++read);
        progressJson.Update(read);
        ScanJob job;
        input.TakeWarnings(&job.readerWarnings);
        job.index = read;
        job.frame = std::move(f);
        if (!spareFrames.empty()) {
            f.data = std::move(spareFrames.back());  // read the next frame into a spare buffer
            spareFrames.pop_back();
        }
        job.desc = DescribeFrame(job.frame.data.data(), static_cast<uint32_t>(job.frame.data.size()));
        job.map = spareMaps.empty() ? std::make_unique<difkit::DVDamageMap>() : std::move(spareMaps.back());
        if (!spareMaps.empty()) spareMaps.pop_back();
        difkit::DVDamageMapClear(job.map.get());
        job.qc = spareRecords.empty() ? std::make_unique<difkit::DVQcFrame>() : std::move(spareRecords.back());
        if (!spareRecords.empty()) spareRecords.pop_back();
        pipeline.Submit(std::move(job), deliver);
    }
    pipeline.Finish(deliver);
    const bool complete = !Interrupted();
    input.Finish();
    progressJson.Done(read + 1);
    const int status = run.Finish(read + 1, src->Container(), src->Totals(), complete);
    return complete ? status : InterruptedExitStatus();
}

}  // namespace difkit_cli
