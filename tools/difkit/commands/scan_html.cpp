// SPDX-License-Identifier: BSD-2-Clause
#include "commands/scan_html.h"

#include "base/dv_type.h"
#include "commands/commands.h"
#include "support/qc_page/report_page.h"
#include "support/qc_report/qc_json.h"
#include "support/failure.h"

namespace difkit_cli {

using difkit_support::AppendQcFrameJson;
using difkit_support::kQcSchemaVersion;
using difkit_support::QcDateText;
using difkit_support::QcSummaryJson;
using difkit_support::QcTimecodeText;
using difkit_support::QcTimeText;
using nlohmann::json;

ScanHtml::ScanHtml(const ScanOptions& o) : o_(o) {
    // Standard output carries the scan's own listing.
    if (o.html == "-")
        throw difkit_support::Failure(difkit_support::kExitUsage,
                                      "--html needs a file name (standard output carries the listing)");
    if (!HasExtension(o.html, ".html")) RefuseOutputName(o.html, ".html");
    file_ = std::make_unique<OutputFile>(o.html, false);
}

void ScanHtml::Add(const difkit::DVQcFrame& f, std::vector<uint8_t>* bytes) {
    if (f.Notable()) {
        text_.clear();
        AppendQcFrameJson(&text_, f);
        const json record = json::parse(text_, nullptr, false);
        if (record.is_object()) {
            timeline_.AddFrame(record);
            thumbnails_.Offer(record, bytes);
            return;
        }
    }
    // Nothing to say: what the timeline counts time codes and recording times on.
    const char* type = f.known ? difkit::DVTypeName(difkit::DVTypeByte(f.type)) : nullptr;
    timeline_.AddQuietFrame(static_cast<int64_t>(f.n), f.frameRate > 0 ? double(f.n) / f.frameRate : 0.0,
                            type ? type : "", QcTimecodeText(f.timecode), QcDateText(f.recording),
                            QcTimeText(f.recording));
    thumbnails_.Pass(static_cast<int64_t>(f.n), bytes);
}

void ScanHtml::Finish(const difkit::DVQcSummary& s, bool complete, int64_t frames, const std::string& container) {
    json report = QcSummaryJson(s);
    report["schema_version"] = kQcSchemaVersion;
    report["generator"] = std::string("difkit ") + DIFKIT_TOOL_VERSION;
    report["file"] = o_.file;
    report["bitstream_check"] = !o_.noBitstreamCheck;
    report["complete"] = complete;
    report["container"] = container;
    report["frame_count"] = frames;
    const std::string page =
        difkit_support::HtmlReportPage(report, timeline_.Finish(report), thumbnails_.Decode(o_.threads));
    file_->Write(page.data(), page.size());
    file_->Commit();
}

}  // namespace difkit_cli
