// SPDX-License-Identifier: BSD-2-Clause
// The HTML page of `difkit scan --html`: the QC records collected frame by frame (the
// timeline and the worst frames' bytes), the page written at the end with the summary.
// It shows what the JSON report says: frames with something to say are read from the
// same JSON text the report writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/qc_page/thumbnails.h"
#include "support/qc_page/timeline_data.h"
#include "output/output_file.h"
#include "qc/qc_frame.h"
#include "qc/qc_summary.h"

namespace difkit_cli {

struct ScanOptions;

class ScanHtml {
public:
    // Opens the page's file (throws Failure for '-', a name that is not .html, or one that
    // cannot be made).
    explicit ScanHtml(const ScanOptions& o);
    // A frame after the summary related it to the one before. Takes the frame's bytes
    // (`bytes` is left with other contents): they may become a thumbnail.
    void Add(const difkit::DVQcFrame& f, std::vector<uint8_t>* bytes);
    // Decodes the thumbnails and writes the page.
    void Finish(const difkit::DVQcSummary& s, bool complete, int64_t frames, const std::string& container);

private:
    const ScanOptions& o_;
    std::unique_ptr<OutputFile> file_;
    difkit_support::TimelineBuilder timeline_;
    difkit_support::ThumbnailCollector thumbnails_;
    std::string text_;  // a frame's JSON text, its buffer reused
};

}  // namespace difkit_cli
