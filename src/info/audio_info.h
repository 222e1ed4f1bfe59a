// SPDX-License-Identifier: BSD-2-Clause
// Detailed audio properties from the AAUX packs of every 25 Mb/s chunk of a frame.
#pragma once

#include <cstdint>

#include "difkit/difkit.h"

namespace difkit {

enum DVAudioResult : int32_t {
    DVAudioOk = 0,
    DVAudioMissingBlocks = 1,  // a sequence does not yield its nine audio blocks
    DVAudioShortFrame = 2,     // the frame ends inside a chunk
    DVAudioInconsistent = 3,   // chunk numbering or packs fit no frame kind
};

// Bytes of the audio record covered by a caller's declared size: none for a negative
// size, else all of them. A record longer than this library's (from a later version of
// the interface) is covered in full, so that its unknown fields are cleared to 0.
uint32_t DVAudioRecordLimit(int32_t size);

// Zeroes bytes [4, limit) of the record (the size field is left alone).
void DVClearAudioRecord(DVAudioInfoEx* audio, uint32_t limit);

// Walks the frame's chunks, checks their audio packs and, on success, fills the fields
// of `audio` that end within `limit` bytes. The record is expected to be cleared
// already; on failure it is left as it was. Never reads outside frame[0, frameSize).
DVAudioResult DVAnalyseAudio(const uint8_t* frame, uint32_t frameSize, DVAudioInfoEx* audio, uint32_t limit);

}  // namespace difkit
