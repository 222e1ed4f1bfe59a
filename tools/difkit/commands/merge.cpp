// SPDX-License-Identifier: BSD-2-Clause
// difkit merge: several takes of one tape into one raw DV stream that keeps, block by
// block, the best copy any take holds (src/merge).
#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/commands.h"
#include "commands/merge_log.h"
#include "merge/merger.h"
#include "output/output_file.h"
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

void CheckNames(const MergeOptions& o) {
    if (o.takes.size() < 2) throw Failure(kExitUsage, "merge needs at least two takes");
    if (o.takes.size() > static_cast<size_t>(difkit::DV_MERGE_MAX_TAKES))
        throw Failure(kExitUsage, "merge takes at most " + std::to_string(difkit::DV_MERGE_MAX_TAKES) + " takes");
    if (o.output != "-" && !HasExtension(o.output, ".dv") && !HasExtension(o.output, ".dif"))
        RefuseOutputName(o.output, ".dv, .dif, '-' (standard output)");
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

    OutputFile out(o.output, true);
    std::unique_ptr<OutputFile> log;
    if (!o.log.empty()) log = std::make_unique<OutputFile>(o.log, false);
    FILE* text = o.quiet ? nullptr : (out.ToStdout() ? stderr : stdout);
    MergeLog report(log ? log->get() : nullptr, text, o.takes);
    while (const difkit::DVMergedFrame* f = merger.Next()) {
        out.Write(f->data, f->bytes);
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
