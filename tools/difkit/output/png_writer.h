// SPDX-License-Identifier: BSD-2-Clause
// PNG output: one 8-bit RGB picture per file, from any of the RGB formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/picture_decoder.h"

namespace difkit_cli {

using namespace difkit_support;

struct PngOptions {
    int level = 1;                     // 0 (stored) to 9 (smallest): the compression and the row filter
    int aspectNum = 0, aspectDen = 0;  // pixel aspect for the pHYs chunk; 0 when unknown
};

// Encodes the decoded picture as a PNG file's bytes into `out` (replacing what it held;
// its memory is kept for the next picture). Runs on any thread. Throws Failure, naming
// `name`, when memory runs out.
void EncodePng(const PictureView& pic, const PngOptions& opt, const std::string& name, std::vector<uint8_t>* out);

// Writes a PNG's bytes to `path` under a temporary name, then renames it. Throws Failure
// when the file cannot be written.
void WritePng(const std::string& path, const std::vector<uint8_t>& png);

// File name of frame `index` from a printf-style pattern with one integer conversion
// ("frame%05d.png"); the pattern itself when it has none. Throws Failure(kExitUsage)
// for a pattern with other conversions.
std::string FrameFileName(const std::string& pattern, int64_t index);
bool PatternHasNumber(const std::string& pattern);

}  // namespace difkit_cli
