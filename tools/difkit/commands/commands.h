// SPDX-License-Identifier: BSD-2-Clause
// The difkit commands and their options: one Run function per command, each in its own file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace difkit_cli {

struct InfoOptions {
    std::string file;
    bool json = false;
    bool frames = false;
    bool quiet = false;
};

struct DecodeOptions {
    std::string file;
    std::string output;
    std::string format;  // FourCC; empty: the output kind's default
    std::string as;      // "y4m", "png", "raw"; empty: from the output name
    std::string frames;  // range; empty: all
    int threads = 0;     // 0: all
    int pngLevel = 1;    // PNG compression, 0 to 9
    bool half = false, swapFields = false, fast = false, noWide = false;
    bool framemd5 = false, keepDamaged = false, quiet = false;
    bool conceal = false;    // damaged macroblocks from the previous frame
    bool highlight = false;  // damaged macroblocks painted with a magenta checker
};

struct ScanOptions {
    std::string file;
    std::string map;  // damage map picture (PNG); empty: none
    bool json = false, quiet = false;
    int threads = 0;
    std::string report;             // QC report (JSON); empty: none
    std::string csv;                // QC rows (CSV); empty: none
    std::string html;               // QC report page (HTML); empty: none
    bool notableOnly = false;       // the report lists only frames with something to say
    bool progressJson = false;      // progress as JSON lines on standard error
    bool noBitstreamCheck = false;  // skip the variable-length check
};

struct AudioOptions {
    std::string file;
    std::string output;
    std::string frames;                   // range; empty: all
    std::string conceal = "interpolate";  // or "silence"
    int pair = -1;                        // -1: every pair
    bool quiet = false;
};

struct BenchOptions {
    std::string file;
    std::vector<std::string> formats;
    double seconds = 1.0;  // per measurement, shared by its rounds
    int rounds = 5;
    int maxFrames = 25;
    bool half = false, fast = false, quiet = false;
};

struct SplitOptions {
    std::string file;
    std::string output;           // PATTERN
    std::vector<std::string> at;  // split points, comma lists; empty: format,rec-start
    int64_t minFrames = 1;        // shorter parts join a neighbour
    bool dryRun = false, json = false, dropJunk = false, force = false, quiet = false;
};

struct MergeOptions {
    std::vector<std::string> takes;  // the first is the reference
    std::string output;              // raw DV, or a container by extension
    std::string log;                 // JSON log; empty: none
    bool unionAll = false;           // every frame any take has
    bool quiet = false;              // no text summary
    int threads = 0;                 // 0: all
};

int RunInfo(const InfoOptions& o);
int RunDecode(const DecodeOptions& o);
int RunScan(const ScanOptions& o);
int RunBench(const BenchOptions& o);
int RunAudio(const AudioOptions& o);
int RunSplit(const SplitOptions& o);
int RunMerge(const MergeOptions& o);

}  // namespace difkit_cli
