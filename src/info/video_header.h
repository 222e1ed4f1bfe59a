// SPDX-License-Identifier: BSD-2-Clause
// Picture properties read from a frame's header block and VAUX packs, shared by the two
// information queries. Reads only the first 473 bytes of the frame.
#pragma once

#include <cstdint>

namespace difkit {

// Bytes of one 25 Mb/s chunk at 50 Hz and at 60 Hz.
constexpr uint32_t kChunkBytes50 = 144000;
constexpr uint32_t kChunkBytes60 = 120000;

// The shortest frame either query looks at: one 60 Hz chunk.
constexpr uint32_t kMinFrameBytes = kChunkBytes60;

struct DVVideoHeader {
    int32_t width = 0;
    int32_t height = 0;
    bool wide = false;           // 16:9 picture
    bool sys50 = false;          // 50 Hz system (DSF and the source pack agree)
    bool is314 = false;          // APT, AP1, AP2, AP3 all 1
    int32_t format = 0;          // 1 DV25, 2 DV25 marked 4:1:1, 3 DV50, 4 720-line, 5 1080-line
    int32_t count = 0;           // 25 Mb/s chunks per frame: 1, 2 or 4
    int32_t scan = 0;            // 1 progressive, 2 interlaced SD, 3 interlaced 1080-line
    int32_t frameBytes = 0;      // count chunks of 144000 (50 Hz) or 120000 (60 Hz) bytes
    int32_t streamRateCode = 0;  // nominal rate, two BCD digits

    // Rate as recorded: the nominal rate unless a valid recording-rate pack says otherwise.
    bool ratePack = false;       // a valid recording-rate pack was found
    int32_t rateCode = 0;        // BCD
    bool integerRate = false;    // the rate's denominator is 1
    int32_t rateFlag = 0;        // P1 bit 4
    int32_t pulldown = 0;        // 0..3
    int32_t pulldownPhase = -1;  // 0..15, -1 when the pack gives none

    bool tf1Clear = false;        // the header block signals audio
    bool rateMutesAudio = false;  // the recording-rate pack rules the audio out

    bool Audio() const { return tf1Clear && !rateMutesAudio; }
};

// Two BCD digits as a number (0x30 -> 30).
inline int32_t DVBcdValue(int32_t code) { return ((code >> 4) & 0xF) * 10 + (code & 0xF); }

// Parses the header block, the VAUX source and source-control packs and the optional
// recording-rate pack. Returns false when the frame is not one we describe (too short
// for the header, wrong ID byte, no video, missing packs, system mismatch, unknown
// high-definition type). Does not compare frameSize with the format's frame length.
bool DVParseVideoHeader(const uint8_t* frame, uint32_t frameSize, DVVideoHeader* out);

}  // namespace difkit
