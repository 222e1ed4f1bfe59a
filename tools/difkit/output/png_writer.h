// SPDX-License-Identifier: BSD-2-Clause
// PNG output: one picture per file (encoded by support/png/png_encoder.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/png/png_encoder.h"

namespace difkit_cli {

using namespace difkit_support;

// Writes a PNG's bytes to `path` under a temporary name, then renames it. Throws Failure
// when the file cannot be written.
void WritePng(const std::string& path, const std::vector<uint8_t>& png);

class OutputFile;
// Writes a PNG's bytes to a temporary file beside `path`, closed; its Commit() gives it
// the name and destroying it uncommitted removes it. Null when `path` is written in place
// (standard output, a device), which only WritePng does. Throws Failure like WritePng.
std::unique_ptr<OutputFile> WritePngAhead(const std::string& path, const std::vector<uint8_t>& png);

// File name of frame `index` from a printf-style pattern with one integer conversion
// ("frame%05d.png"); the pattern itself when it has none. Throws Failure(kExitUsage)
// for a pattern with other conversions.
std::string FrameFileName(const std::string& pattern, int64_t index);
bool PatternHasNumber(const std::string& pattern);

}  // namespace difkit_cli
