// PNG output: one 8-bit RGB picture per file, from any of the RGB formats.
#pragma once

#include <string>

#include "support/picture_decoder.h"

namespace difkit_cli {

using namespace difkit_support;

// Writes the decoded picture to `path`; `pixelAspect` (num:den, 0 when unknown) goes into
// the pHYs chunk. Throws Failure when the file cannot be written.
void WritePng(const std::string& path, const PictureDecoder& pic, int aspectNum, int aspectDen);

// File name of frame `index` from a printf-style pattern with one integer conversion
// ("frame%05d.png"); the pattern itself when it has none. Throws Failure(kExitUsage)
// for a pattern with other conversions.
std::string FrameFileName(const std::string& pattern, int64_t index);
bool PatternHasNumber(const std::string& pattern);

}  // namespace difkit_cli
