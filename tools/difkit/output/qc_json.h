// SPDX-License-Identifier: BSD-2-Clause
// The QC record and summary as JSON objects of the scan report (docs/qc-report.schema.json).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "qc/qc_frame.h"
#include "qc/qc_summary.h"

namespace difkit_cli {

constexpr int kQcSchemaVersion = 1;

// One element of the report's "frames" array, appended to `out` as JSON text (written
// directly: this runs for every frame).
void AppendQcFrameJson(std::string* out, const difkit::DVQcFrame& f);

// The summary keys of the report: verdict, cause, totals, percentages, runs, recordings,
// breaks.
nlohmann::json QcSummaryJson(const difkit::DVQcSummary& s);

// "HH:MM:SS:FF" (";" before the frames when drop-frame), "YYYY-MM-DD", "HH:MM:SS"; "" when
// not valid.
std::string QcTimecodeText(const difkit::DVTimecode& tc);
std::string QcDateText(const difkit::DVRecordingDate& r);
std::string QcTimeText(const difkit::DVRecordingDate& r);
const char* QcAspectText(int aspect);  // "4:3", "16:9", null

}  // namespace difkit_cli
