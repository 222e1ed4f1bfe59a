// SPDX-License-Identifier: BSD-2-Clause
// The QC record and summary as JSON objects of the scan report (docs/qc-report.schema.json).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "qc/qc_frame.h"
#include "qc/qc_summary.h"

namespace difkit_support {

constexpr int kQcSchemaVersion = 1;

// One element of the report's "frames" array, appended to `out` as JSON text (written
// directly: this runs for every frame).
void AppendQcFrameJson(std::string* out, const difkit::DVQcFrame& f);

// The summary keys of the report: verdict, cause, totals, percentages, runs, recordings,
// breaks.
nlohmann::json QcSummaryJson(const difkit::DVQcSummary& s);

// The report's keys before its "frames": schema version, generator (e.g. "difkit 1.2.0"),
// file and the options.
nlohmann::json QcReportHeadJson(const std::string& generator, const std::string& file, bool bitstreamCheck,
                                bool notableOnly);

// The report's keys after its "frames": the summary, whether every frame was read, the
// container and the number of frames.
nlohmann::json QcReportTailJson(const difkit::DVQcSummary& s, bool complete, int64_t frames,
                                const std::string& container);

// "HH:MM:SS:FF" (";" before the frames when drop-frame), "YYYY-MM-DD", "HH:MM:SS"; "" when
// not valid.
std::string QcTimecodeText(const difkit::DVTimecode& tc);
std::string QcDateText(const difkit::DVRecordingDate& r);
std::string QcTimeText(const difkit::DVRecordingDate& r);
const char* QcAspectText(int aspect);  // "4:3", "16:9", null

}  // namespace difkit_support
