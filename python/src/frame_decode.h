// SPDX-License-Identifier: BSD-2-Clause
// One frame's picture and sound, decoded as the tool decodes them: the picture on the
// tool's PictureDecoder (so the bytes are `difkit decode`'s for the same options), the
// sound as `difkit audio` lays it out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/conceal.h"
#include "frame_reader.h"
#include "support/output_format.h"

namespace difkit_support {
class PictureDecoder;
}

namespace difkit_python {

struct PictureOptions {
    const difkit_support::OutputFormat* format = nullptr;
    bool half = false;
    difkit::DVConcealMode conceal = difkit::DVConcealMode::Off;
    int threads = 0;  // per decode; 0: all
};

// Decodes `frame` on `decoder` (made for the options' format and settings) and checks the
// result: throws DecodeFailure when the frame is not DV of a known type or could not be
// decoded. A damaged frame is decoded (its damaged macroblocks left out, concealed or
// highlighted). The picture is then the decoder's.
void DecodeChecked(difkit_support::PictureDecoder& decoder, const FrameData& frame);

// A decoder for the options.
std::unique_ptr<difkit_support::PictureDecoder> MakeDecoder(const PictureOptions& o);

// Decodes `frame` alone on a new decoder; with concealment, `before` (when there is one)
// is decoded first so that its macroblocks stand in for damaged ones, as `difkit decode
// --frames N --conceal` does.
std::unique_ptr<difkit_support::PictureDecoder> DecodeFrame(const FrameData& frame, const FrameData* before,
                                                            const PictureOptions& o);

struct FrameSound {
    std::vector<int16_t> samples;  // interleaved, channels per sample
    int channels = 0;              // 2 per pair position of the frame's format
    int rate = 0;                  // 0: the frame has no audio
    int errorSamples = 0;          // concealed
};
// The frame's pairs side by side (pair p in channels 2p, 2p + 1; pairs at another rate
// than the first present one, or absent, are silent); `silence` conceals error samples
// with zero instead of interpolating.
FrameSound DecodeSound(const FrameData& frame, bool silence);

}  // namespace difkit_python
