// SPDX-License-Identifier: BSD-2-Clause
// YUV4MPEG2 output: planar 4:2:2 (from the packed 4:2:2 formats) or 4:4:4 (from VUYA),
// with frame rate, field order and pixel aspect in the stream header.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/frame_desc.h"
#include "support/picture_decoder.h"

namespace difkit_cli {

using namespace difkit_support;

class Y4mWriter {
public:
    Y4mWriter(FILE* out, std::string name) : out_(out), name_(std::move(name)) {}

    // One frame of the stream ("FRAME" line and planes) from the decoded picture, into
    // `frame` (its capacity kept for the next one). Runs on any thread.
    static void Planarize(const PictureView& pic, std::vector<uint8_t>* frame);

    // Writes a frame made by Planarize from a `width` x `height` picture. The header is
    // taken from the first frame; a frame of another size than the first is refused
    // (false). Throws Failure when writing fails.
    bool Write(int width, int height, const FrameDesc& desc, const DecodeSettings& settings, const OutputFormat& format,
               const std::vector<uint8_t>& frame);

    // The stream header line for a picture (without the newline).
    static std::string Header(int width, int height, const FrameDesc& desc, const DecodeSettings& settings,
                              const OutputFormat& format);

private:
    FILE* out_;
    std::string name_;
    bool started_ = false;
    int width_ = 0, height_ = 0;
};

}  // namespace difkit_cli
