// SPDX-License-Identifier: BSD-2-Clause
// Frame geometry: DIF sequences, macroblocks, where each compressed macroblock lies in
// the frame (DIF-block offset tables) and where it belongs in the picture (macroblock
// placement tables).
//
// Macroblock m belongs to DIF sequence i = m / 135, video segment k = (m % 135) / 5 and
// position j = m % 5. Segment s = 27 i + k owns macroblocks 5s .. 5s + 4.
#pragma once

#include <cstdint>

#include "base/dv_type.h"

namespace difkit {

// Placement of a macroblock in full-size luma samples; (-1, -1) = not in the picture.
struct DVPlacement {
    int32_t x;
    int32_t y;
};

constexpr int DV_MAX_MACROBLOCKS = 6480;  // 48 sequences x 135

// Byte offset of the STA/QNO byte (byte 3) of the video DIF block carrying macroblock m,
// for 150-block (header present) and 149-block sequences. 16-byte aligned, immutable.
//
// Bounds: every entry of sequence i lies inside that sequence's bytes, and the block's
// remaining 77 bytes (offset .. offset + 76) do too. Reading 79 bytes from an offset (as
// the segment decoders may) stays inside the sequence for every block except the last
// video block of a sequence (v = 134: segment k = 26, j = 4), which ends exactly at the
// sequence end: its 2 extra bytes fall in the next sequence or, for the last sequence
// present, past the frame. The segment loop must copy such a block into a padded buffer
// when offset + 79 > frameSize.
extern const uint32_t* const DVDifOffsets150;
extern const uint32_t* const DVDifOffsets149;

// Bytes of one DIF sequence: 150 blocks of 80 bytes, or 149 without the header block.
constexpr uint32_t DVSequenceBytes(bool fullSequences) { return fullSequences ? 12000u : 11920u; }

// Geometry of one DV type; the base of the per-decode decoder object.
class CDVCoder {
public:
    CDVCoder() = default;
    virtual ~CDVCoder() = default;

    // Sets the geometry of type byte (type & 0xFF). 1 on success; 0 for a type without
    // geometry (the object is then left unchanged).
    int SetType(uint32_t type);

    int32_t typeSet = 0;
    int32_t difSequences = 0;
    int32_t macroblocks = 0;
    const DVPlacement* mbTable = nullptr;  // 720-line types: first half; second half follows
};

// Placement table of a type byte (null when the type has no geometry). For the 720-line
// types the table has 2 x macroblocks entries: half 0 then half 1.
const DVPlacement* DVPlacementTable(int typeByte);
int DVDifSequences(int typeByte);  // 0 when the type has no geometry

// The type byte of `type` when it has geometry, else `fallback` (a 60 Hz frame of
// undetermined compression, 0x01, has none). Frame cutting and audio read such a frame
// as 525/60 4:1:1 (fallback 0x03); the decoder uses the geometry of the destination's
// height, so that the picture fills the destination.
int DVGeometryTypeByte(DVTypeCode type, int fallback);

// The placements of a frame's macroblocks: the table of the type byte, and for the
// 720-line types the half its first DIF block names (channels 0-1 when byte 1 has bit
// 2 set, else 2-3; a frame too short to say uses the second half). Null without geometry.
const DVPlacement* DVFramePlacements(int typeByte, const uint8_t* frame, uint32_t frameSize);

// Length of a whole frame of the type: DIF sequences x sequence bytes (0 without geometry).
uint32_t DVRequiredFrameBytes(int typeByte, bool fullSequences);
// The fewest bytes a high-definition frame is decoded from: a whole frame of 150-block
// sequences, whether or not it has header blocks (0 for standard definition, whose
// missing sequences count as damaged instead).
uint32_t DVMinimumFrameBytesHD(int typeByte);
// Number of whole DIF sequences of the type inside frameSize bytes, at most the type's
// count (0 without geometry). Decoding only these never reads past the frame, apart from
// the 2 bytes noted at the offset tables.
uint32_t DVCompleteSequences(uint32_t frameSize, int typeByte, bool fullSequences);

// Bytes of a frame the decoder reads: for standard definition only its complete DIF
// sequences (0 when there is none; the macroblocks of missing sequences count as
// damaged), for high definition the whole frame (its minimum size is checked apart).
uint32_t DVUsableFrameBytes(uint32_t frameSize, int typeByte, bool fullSequences);

// Macroblocks of a placement table (one table half for the 720-line types) that are part
// of the picture: its present segments times five.
int32_t DVPictureMacroblocks(const DVPlacement* table, int32_t macroblocks);

}  // namespace difkit
