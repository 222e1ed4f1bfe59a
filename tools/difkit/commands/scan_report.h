// SPDX-License-Identifier: BSD-2-Clause
// The QC side of `difkit scan`: the summary fed frame by frame, the JSON report
// (--report) and the CSV rows (--csv) written as frames arrive, and the recordings,
// breaks and verdict for the text and --json outputs.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/commands.h"
#include "output/output_file.h"
#include "qc/qc_summary.h"

namespace difkit_cli {

class ScanReport {
public:
    // Opens the report files the options name (throws Failure when they cannot be made).
    explicit ScanReport(const ScanOptions& o);
    // Relates the frame to the one before, adds it and writes it.
    void Add(difkit::DVQcFrame* f);
    // Completes the files (`complete` false after an interrupt) and gives them their names.
    void Finish(bool complete, int64_t frames, const std::string& container);

    const difkit::DVQcSummary& summary() const { return summary_; }
    // The recordings, breaks and verdict as text lines.
    std::string Text() const;
    // The keys scan --json adds to its object.
    void AddTo(nlohmann::json* j) const;

private:
    const ScanOptions& o_;
    difkit::DVQcSummary summary_;
    std::unique_ptr<OutputFile> json_, csv_;
    bool firstFrame_ = true;
    std::string line_;  // a frame's JSON text, its buffer reused
};

}  // namespace difkit_cli
