// Frame geometry: DIF sequences, macroblocks, where each compressed macroblock lies in
// the frame (DIF-block offset tables) and where it belongs in the picture (macroblock
// placement tables).
//
// Macroblock m belongs to DIF sequence i = m / 135, video segment k = (m % 135) / 5 and
// position j = m % 5. Segment s = 27 i + k owns macroblocks 5s .. 5s + 4.
#pragma once

#include <cstdint>

namespace difkit {

// Placement of a macroblock in full-size luma samples; (-1, -1) = not in the picture.
struct DVPlacement {
    int32_t x;
    int32_t y;
};

constexpr int DV_MAX_MACROBLOCKS = 6480;  // 48 sequences x 135

// Byte offset of the STA/QNO byte (byte 3) of the video DIF block carrying macroblock m,
// for 150-block (header present) and 149-block sequences.
extern const uint32_t* const DVDifOffsets150;
extern const uint32_t* const DVDifOffsets149;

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

}  // namespace difkit
