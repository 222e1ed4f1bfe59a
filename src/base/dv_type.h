// SPDX-License-Identifier: BSD-2-Clause
// DV type codes: the result of frame type detection.
// Low byte: the DV type (0x00 625/50 4:2:0, 0x02 625/50 4:1:1, 0x03 525/60 4:1:1,
// 0x04 625/50 4:2:2, 0x05 525/60 4:2:2, 0x14/0x15 720p 50/59.94, 0x24/0x25 1080i
// 50/59.94, 0x01 60 Hz of undetermined compression). Bit 0 of the type byte is the
// 60 Hz family bit. Flags above the type byte.
#pragma once

#include <cstdint>

namespace difkit {

using DVTypeCode = uint32_t;

constexpr DVTypeCode DVTYPE_WIDE = 0x1000;            // 16:9 signalled
constexpr DVTypeCode DVTYPE_FULL_SEQUENCES = 0x4000;  // 150-block DIF sequences (header present)

inline int DVTypeByte(DVTypeCode t) { return static_cast<int>(t & 0xFF); }
inline bool DVTypeIsHD(int typeByte) {
    return typeByte == 0x14 || typeByte == 0x15 || typeByte == 0x24 || typeByte == 0x25;
}

// Classifies a frame. Reads nothing outside frame[0, frameSize): bytes that lie beyond
// the frame count as absent (a frame too short for its packs falls back to its length).
// `height` only separates 720-line frames from 50 Mb/s frames of the same length.
DVTypeCode DVDetectType(const uint8_t* frame, uint32_t frameSize, int32_t height);

// The type's name for reports ("DV25 4:2:0 625/50", ...); null for a type byte that
// names no DV type.
inline const char* DVTypeName(int typeByte) {
    switch (typeByte) {
        case 0x00: return "DV25 4:2:0 625/50";
        case 0x01: return "DV 525/60 (compression not determined)";
        case 0x02: return "DV25 4:1:1 625/50";
        case 0x03: return "DV25 4:1:1 525/60";
        case 0x04: return "DV50 4:2:2 625/50";
        case 0x05: return "DV50 4:2:2 525/60";
        case 0x14: return "DV100 720p 50";
        case 0x15: return "DV100 720p 59.94";
        case 0x24: return "DV100 1080i 50";
        case 0x25: return "DV100 1080i 59.94";
        default: return nullptr;
    }
}

}  // namespace difkit
