// SPDX-License-Identifier: BSD-2-Clause
// difkit merge: several takes of one tape into one DV stream that keeps, block by block,
// the best copy any take holds (src/merge), written as raw DIF or into a container.
#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/commands.h"
#include "commands/merge_log.h"
#include "merge/merger.h"
#include "output/container_writer.h"
#include "output/output_file.h"
#include "qc/qc_frame.h"
#include "support/failure.h"
#include "support/input/frame_source.h"

namespace difkit_cli {

using namespace difkit_support;

namespace {

// Moves a take's frame into the merger's record; the vectors are swapped so that their
// memory goes round between the reader and the merger.
bool ReadTake(FrameSource& source, Frame* scratch, difkit::DVMergeInput* out) {
    if (!source.Next(scratch)) return false;
    out->record = StreamRecordOf(*scratch);
    out->record.junk = nullptr;
    out->record.junkCount = 0;
    out->data.swap(scratch->data);
    out->blockState.swap(scratch->blocks.blockState);
    if (out->blockState.size() != out->record.blocks) out->record.blocks = 0;
    return true;
}

// The container's tracks and metadata from the first merged frame: its time code and
// recording date and time, one stereo track per channel pair.
ContainerInfo ContainerInfoOf(const std::string& format, const difkit::DVMergedFrame& f) {
    auto scratch = std::make_unique<difkit::DVQcScratch>();
    auto qc = std::make_unique<difkit::DVQcFrame>();
    difkit::DVQcOptions options;
    options.bitstreamCheck = false;  // the packs are what it needs
    difkit::DVQcAnalyseFrame(f.data, f.bytes, nullptr, options, scratch.get(), qc.get());
    ContainerInfo info;
    info.format = format;
    info.timecode = qc->timecode;
    info.recording = qc->recording;
    info.audioPairs = qc->audioChannels / 2;
    if (qc->audioPairs) info.audioRate = qc->pair[0].rate;
    return info;
}

// Where the merged frames go: raw DIF (a file, or standard output), or a container whose
// tracks the first frame sets. Either is written under a temporary name and left behind
// only by Commit().
class MergedOutput {
public:
    explicit MergedOutput(const std::string& name) : name_(name), format_(ContainerFormatOf(name)) {
        if (format_.empty()) raw_ = std::make_unique<OutputFile>(name, true);
    }
    bool ToStdout() const { return raw_ && raw_->ToStdout(); }
    void Write(const difkit::DVMergedFrame& f) {
        if (raw_) return raw_->Write(f.data, f.bytes);
        if (!box_) box_ = std::make_unique<ContainerWriter>(name_, ContainerInfoOf(format_, f));
        box_->Add(f.data, f.bytes);
    }
    void Commit() {
        if (raw_) raw_->Commit();
        else if (box_) box_->Commit();
    }

private:
    std::string name_, format_;
    std::unique_ptr<OutputFile> raw_;
    std::unique_ptr<ContainerWriter> box_;
};

void CheckNames(const MergeOptions& o) {
    if (o.takes.size() < 2) throw Failure(kExitUsage, "merge needs at least two takes");
    if (o.takes.size() > static_cast<size_t>(difkit::DV_MERGE_MAX_TAKES))
        throw Failure(kExitUsage, "merge takes at most " + std::to_string(difkit::DV_MERGE_MAX_TAKES) + " takes");
    const bool container = !ContainerFormatOf(o.output).empty();
    if (o.output != "-" && !HasExtension(o.output, ".dv") && !HasExtension(o.output, ".dif") && !container)
        RefuseOutputName(o.output, ".dv, .dif, .mov, .mkv, .avi, '-' (standard output)");
    if (container && !HaveContainerOutput())
        throw Failure(kExitUsage,
                      o.output + ": this build writes raw DV only (.dv, .dif); containers need libavformat");
    if (container) LoadContainerOutput(o.output);
    for (const std::string& t : o.takes)
        if (t == o.output || (!o.log.empty() && t == o.log))
            throw Failure(kExitUsage, "'" + t + "' is a take and an output");
    // The takes are read at once, each on its own thread: one input cannot be two of them.
    if (std::count(o.takes.begin(), o.takes.end(), std::string("-")) > 1)
        throw Failure(kExitUsage, "standard input ('-') can be one take only");
}

}  // namespace

int RunMerge(const MergeOptions& o) {
    CheckNames(o);
    std::vector<std::unique_ptr<FrameSource>> sources;
    for (const std::string& t : o.takes) sources.push_back(OpenInput(t));
    std::vector<Frame> scratch(sources.size());
    difkit::DVMergeOptions mo;
    mo.threads = o.threads > 0 ? o.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    mo.unionAll = o.unionAll;
    difkit::DVMerger merger(
        static_cast<int>(sources.size()),
        [&](int take, difkit::DVMergeInput* f) {
            return ReadTake(*sources[static_cast<size_t>(take)], &scratch[static_cast<size_t>(take)], f);
        },
        mo);

    MergedOutput out(o.output);
    std::unique_ptr<OutputFile> log;
    if (!o.log.empty()) log = std::make_unique<OutputFile>(o.log, false);
    FILE* text = o.quiet ? nullptr : (out.ToStdout() ? stderr : stdout);
    MergeLog report(log ? log->get() : nullptr, text, o.takes);
    while (const difkit::DVMergedFrame* f = merger.Next()) {
        out.Write(*f);
        report.Frame(*f);
    }
    std::string why;
    const int refused = merger.Refused(&why);
    if (refused >= 0)
        throw Failure(kExitFailure, "'" + o.takes[static_cast<size_t>(refused)] + "' is not a take of the tape in '" +
                                        o.takes[0] + "': " + why + "; nothing written");
    if (merger.Totals().frames == 0) throw Failure(kExitFailure, "no frame to merge; nothing written");
    report.Finish(merger.Totals());
    out.Commit();
    if (log) log->Commit();
    return kExitOk;
}

}  // namespace difkit_cli
