// SPDX-License-Identifier: BSD-2-Clause
// The QC record as CSV: a header row and one row per frame (columns in README.md, scan).
#pragma once

#include <string>

#include "qc/qc_frame.h"

namespace difkit_cli {

// The header row, with its line end.
std::string QcCsvHeader();
// The frame's row, with its line end. No field holds a comma or a quote.
std::string QcCsvRow(const difkit::DVQcFrame& f);

}  // namespace difkit_cli
