// SPDX-License-Identifier: BSD-2-Clause
// QC report of difkit scan.
#include "commands/scan_report.h"

#include "output/qc_csv.h"
#include "support/failure.h"
#include "support/qc_report/qc_json.h"

namespace difkit_cli {
namespace {

using difkit_support::AppendQcFrameJson;
using difkit_support::Failure;
using difkit_support::kExitUsage;
using difkit_support::QcDateText;
using difkit_support::QcReportHeadJson;
using difkit_support::QcReportTailJson;
using difkit_support::QcSummaryJson;
using difkit_support::QcTimecodeText;
using difkit_support::QcTimeText;
using nlohmann::json;

void WriteText(OutputFile* f, const std::string& s) { f->Write(s.data(), s.size()); }

std::string Plural(uint64_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

std::string TimecodeOrDash(const difkit::DVTimecode& tc) {
    const std::string s = QcTimecodeText(tc);
    return s.empty() ? "--:--:--:--" : s;
}

// Standard output carries the scan's own listing: the reports go to files.
void CheckReportName(const std::string& name, const char* option, const char* extension) {
    if (name == "-")
        throw Failure(kExitUsage, std::string(option) + " needs a file name (standard output carries the listing)");
    if (!HasExtension(name, extension)) RefuseOutputName(name, extension);
}

}  // namespace

ScanReport::ScanReport(const ScanOptions& o) : o_(o) {
    if (!o.report.empty()) {
        CheckReportName(o.report, "--report", ".json");
        json_ = std::make_unique<OutputFile>(o.report, false);
        const json head =
            QcReportHeadJson(std::string("difkit ") + DIFKIT_TOOL_VERSION, o.file, !o.noBitstreamCheck, o.notableOnly);
        std::string s = head.dump(-1, ' ', false, json::error_handler_t::replace);
        s.pop_back();  // the closing brace: the frames and the summary follow
        WriteText(json_.get(), s + ",\"frames\":[");
    }
    if (!o.csv.empty()) {
        CheckReportName(o.csv, "--csv", ".csv");
        csv_ = std::make_unique<OutputFile>(o.csv, false);
        WriteText(csv_.get(), QcCsvHeader());
    }
}

void ScanReport::Add(difkit::DVQcFrame* f) {
    summary_.Add(f);
    if (json_ && (!o_.notableOnly || f->Notable())) {
        line_.assign(firstFrame_ ? "\n" : ",\n");
        AppendQcFrameJson(&line_, *f);
        WriteText(json_.get(), line_);
        firstFrame_ = false;
    }
    if (csv_) WriteText(csv_.get(), QcCsvRow(*f));
}

void ScanReport::Finish(bool complete, int64_t frames, const std::string& container) {
    if (json_) {
        const json tail = QcReportTailJson(summary_, complete, frames, container);
        const std::string s = tail.dump(-1, ' ', false, json::error_handler_t::replace);
        WriteText(json_.get(), "\n]," + s.substr(1) + "\n");
        json_->Commit();
    }
    if (csv_) csv_->Commit();
}

std::string ScanReport::Text() const {
    using namespace difkit;
    std::string s;
    const auto& recs = summary_.recordings();
    for (size_t i = 0; i < recs.size(); ++i) {
        const DVQcRecording& r = recs[i];
        const DVQcCause cause = DVQcCauseOf(r.totals);
        s += "recording " + std::to_string(i) + ": frames " + std::to_string(r.first) + "-" + std::to_string(r.last) +
             "  " + TimecodeOrDash(r.firstTimecode) + " - " + TimecodeOrDash(r.lastTimecode);
        const std::string date = QcDateText(r.firstRecording), time = QcTimeText(r.firstRecording);
        if (!time.empty()) s += "  recorded " + (date.empty() ? "" : date + " ") + time;
        s += std::string(r.startMarker ? "  [start marker]" : "") + (r.endMarker ? "  [end marker]" : "");
        s += "  " + std::string(DVQcVerdictName(DVQcJudge(r.totals))) +
             (DVQcCauseName(cause) ? std::string(" (") + DVQcCauseName(cause) + ")" : "") + "\n";
    }
    static const char* const kinds[] = {"time code break", "time code reset", "recording time break", "lost frames"};
    for (const DVQcBreak& b : summary_.breaks()) {
        s += "break at frame " + std::to_string(b.frame) + ": " + kinds[b.kind];
        if (b.kind == DV_QC_BREAK_LOST_FRAMES) s += " (" + std::to_string(b.lost) + ")";
        else if (b.kind != DV_QC_BREAK_RECORDING_TIME)
            s += " " + TimecodeOrDash(b.fromTimecode) + " -> " + TimecodeOrDash(b.toTimecode);
        s += "\n";
    }
    const DVQcTotals& t = summary_.totals();
    const DVQcCause cause = summary_.cause();
    s += "verdict: " + std::string(DVQcVerdictName(summary_.verdict())) +
         (DVQcCauseName(cause) ? std::string(" (") + DVQcCauseName(cause) + ")" : "") + "; " +
         Plural(recs.size(), "recording") + ", " + Plural(summary_.breaks().size(), "break") + ", " +
         Plural(t.bitErrors, "bitstream error") + "\n";
    return s;
}

void ScanReport::AddTo(json* j) const {
    const json q = QcSummaryJson(summary_);
    for (const char* key : {"verdict", "cause", "recordings", "breaks", "runs"}) (*j)[key] = q[key];
    (*j)["bitstream_errors"] = summary_.totals().bitErrors;
}

}  // namespace difkit_cli
