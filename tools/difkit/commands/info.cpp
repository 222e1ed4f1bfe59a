// SPDX-License-Identifier: BSD-2-Clause
// difkit info: one summary of a DV file, as text or one JSON object, optionally with a
// row per frame; changes of type, aspect or audio within the file are listed.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/audio_report.h"
#include "commands/commands.h"
#include "support/failure.h"
#include "support/frame_desc.h"
#include "support/info_report.h"
#include "support/input/frame_source.h"
#include "support/progress.h"

namespace difkit_cli {

using namespace difkit_support;
namespace {

using nlohmann::json;

void PrintJson(const InfoSummary& s, const InfoOptions& o, const std::string& container, const InputTotals& totals) {
    const json j = InfoJson(s, o.file, container, totals);
    std::printf("%s\n", j.dump(2, ' ', false, json::error_handler_t::replace).c_str());
}

std::string RateText(const Rational& r) { return r.Text() + " (" + RateJson(r)["fps"].get<std::string>() + " fps)"; }

void PrintText(const InfoSummary& s, const InfoOptions& o, const std::string& container, const InputTotals& totals) {
    const FrameDesc& first = s.first;
    const std::string par = PixelAspectText(first);
    auto row = [](const char* k, const std::string& v) { std::printf("%-16s %s\n", k, v.c_str()); };
    row("file:", o.file + " (" + container + ")");
    row("type:", first.typeName);
    row("coded size:", std::to_string(first.codedWidth) + "x" + std::to_string(first.codedHeight));
    row("display size:", std::to_string(first.displayWidth) + "x" + std::to_string(first.displayHeight));
    row("aspect:", first.aspectPresent ? first.AspectText() + (par.empty() ? "" : " (pixel aspect " + par + ")")
                                       : "absent (no VAUX source-control pack)");
    row("frame rate:", RateText(first.rate));
    if (first.recordedRate != first.rate) row("recorded rate:", RateText(first.recordedRate));
    row("scanning:", first.ScanText());
    row("frames:", std::to_string(s.count) +
                       (s.incomplete ? " (" + std::to_string(s.incomplete) + " incomplete)" : "") +
                       (s.truncated ? " (" + std::to_string(s.truncated) + " truncated)" : "") +
                       (s.unknown ? " (" + std::to_string(s.unknown) + " of unknown type)" : ""));
    row("frame size:", std::to_string(first.frameBytes) + " bytes");
    row("duration:", DurationText(s.duration));
    row("audio:", first.audio.Text());
    for (const std::string& line : s.firstAudio.PairLines()) row("", "  " + line);
    row("first timecode:", ValidText(s.anyTc, s.haveFirstTc, s.haveFirstTc ? s.firstTc.TimecodeText() : ""));
    row("last timecode:", ValidText(s.anyTc, s.haveLastTc, s.haveLastTc ? s.lastTc.TimecodeText() : ""));
    row("recorded date:",
        ValidText(s.anyDate, s.haveRec && s.firstRec.recording.dateValid, s.haveRec ? s.firstRec.DateText() : ""));
    row("recorded time:",
        ValidText(s.anyTime, s.haveRec && s.firstRec.recording.timeValid, s.haveRec ? s.firstRec.TimeText() : ""));
    s.transfer.PrintText(totals, s.lost + totals.lostAfter);
    if (s.changes.empty()) {
        row("changes:", "none");
    } else {
        row("changes:", std::to_string(s.changes.size()) + (s.changesCut ? "+" : ""));
        for (const auto& c : s.changes)
            std::printf("  frame %lld: %s %s -> %s\n", static_cast<long long>(c.frame), c.field.c_str(), c.from.c_str(),
                        c.to.c_str());
    }
    if (o.frames) {
        std::printf("\n%8s %12s %8s %7s %8s  %-20s %-6s %-11s %-10s %-8s %s\n", "frame", "offset", "bytes", "missing",
                    "repeated", "type", "aspect", "timecode", "rec-date", "rec-time", "audio");
        std::fputs(s.textRows.c_str(), stdout);
    }
}

}  // namespace

int RunInfo(const InfoOptions& o) {
    auto src = OpenInput(o.file, /*readAhead=*/true);
    InfoSummary summary;
    Progress progress("info", src->EstimatedFrames(), o.quiet);
    Frame f;
    while (src->Next(&f)) {
        progress.Update(summary.count);
        summary.Add(f, !o.frames ? InfoRows::None : o.json ? InfoRows::Json : InfoRows::Text);
    }
    progress.Done();
    if (!summary.haveFirst) throw Failure(kExitNotDV, o.file + ": no DV frame of a known type");
    if (o.json) PrintJson(summary, o, src->Container(), src->Totals());
    else PrintText(summary, o, src->Container(), src->Totals());
    return kExitOk;
}

}  // namespace difkit_cli
