// SPDX-License-Identifier: BSD-2-Clause
// The parts of the QC record of one frame, each from its own pass over the frame
// (DVQcAnalyseFrame calls them in turn).
#pragma once

#include <cstdint>

#include "qc/qc_frame.h"

namespace difkit {

// Time code, recording date and time, markers, sequence number, aspect, captions and
// absent packs (frame_packs.cpp). Needs out->type.
void DVQcReadPacks(const uint8_t* frame, uint32_t frameSize, DVQcFrame* out);

// The deck's STA flags per DIF sequence and channel from the frame's damage map
// (frame_video.cpp); the bitstream
// check when `check`, with the video blocks the reader placed despite a corrupted ID.
void DVQcReadVideo(const uint8_t* frame, uint32_t frameSize, const DVStreamFrame* stream, bool check,
                   const DVDamageMap& map, DVQcScratch* scratch, DVQcFrame* out);

// Error samples per channel and DIF sequence, and each pair's coding (frame_audio.cpp).
void DVQcReadAudio(const uint8_t* frame, uint32_t frameSize, DVQcScratch* scratch, DVQcFrame* out);

}  // namespace difkit
