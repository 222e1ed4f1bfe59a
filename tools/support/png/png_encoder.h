// SPDX-License-Identifier: BSD-2-Clause
// PNG encoding of a decoded picture: 8-bit RGB from any of the RGB formats, with the pixel
// aspect in pHYs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/picture_decoder.h"

namespace difkit_support {

struct PngOptions {
    int level = 1;                     // 0 (stored) to 9 (smallest): the compression and the row filter
    int aspectNum = 0, aspectDen = 0;  // pixel aspect for the pHYs chunk; 0 when unknown
};

// Encodes the decoded picture as a PNG file's bytes into `out` (replacing what it held;
// its capacity is kept for the next picture). Runs on any thread. Throws Failure, naming
// `name`, when memory runs out.
void EncodePng(const PictureView& pic, const PngOptions& opt, const std::string& name, std::vector<uint8_t>* out);

}  // namespace difkit_support
