// SPDX-License-Identifier: BSD-2-Clause
// Per-macroblock damage of one frame: for every macroblock of the picture, the STA value
// the stream gave it and what the decoder did with it, plus the counts per DIF sequence.
#pragma once

#include <cstdint>

#include "base/damage.h"
#include "base/geometry.h"

namespace difkit {

// What became of a macroblock.
enum DVMacroblockFate : uint8_t {
    DV_MB_ABSENT = 0,   // not part of the picture (its segment is left out by the type)
    DV_MB_DECODED = 1,  // decoded and handed to the destination
    DV_MB_DAMAGED = 2,  // STA bit 0 set: left out
    DV_MB_MISSING = 3,  // a DIF block of its segment lies past the end of a short frame
};

// The deck's report in STA, by the concealment it applied.
enum DVStaClass : uint8_t {
    DV_STA_CLEAN = 0,          // 0: no error
    DV_STA_PREVIOUS = 1,       // concealed by the deck with the previous frame's macroblock
    DV_STA_NEXT = 2,           // concealed with the next frame's macroblock
    DV_STA_UNSPECIFIED = 3,    // concealed by an unspecified method (or a reserved even code)
    DV_STA_NOT_CONCEALED = 4,  // bit 0 set: an error the deck did not conceal (damaged)
    DV_STA_CLASSES = 5
};

inline DVStaClass DVClassifySta(int sta) {
    if (sta == 0) return DV_STA_CLEAN;
    if (DVStaDamaged(sta)) return DV_STA_NOT_CONCEALED;
    switch (sta & 6) {
        case 2: return DV_STA_PREVIOUS;
        case 4: return DV_STA_NEXT;
        default: return DV_STA_UNSPECIFIED;
    }
}

struct DVMacroblockDamage {
    uint8_t fate;       // DVMacroblockFate
    uint8_t sta;        // 0..15; 0 for absent and missing macroblocks
    uint8_t concealed;  // 1: a replacement was put at its place (concealment on)
    uint8_t reserved;
};

// Filled by every decode on a handle that has the map attached (DVDecSetDamageMap), or
// by DVScanDamageMap without decoding. Entries are in DIF order: macroblock
// m = 135 i + 5 k + j of DIF sequence i, segment k, position j.
struct DVDamageMap {
    int32_t pictureWritten;                              // 1: the decode wrote the picture (at least one macroblock,
                                                         // decoded or concealed); 0: it wrote nothing of the frame (a
                                                         // refused frame also has every count below 0)
    int32_t typeByte;                                    // geometry used (-1 when none)
    int32_t sequences;                                   // DIF sequences of that geometry
    int32_t macroblocks;                                 // entries in use: 135 x sequences
    uint32_t pictureMacroblocks;                         // entries that are part of the picture
    uint32_t damaged;                                    // left out as damaged or missing
    uint32_t missing;                                    // of those, missing from a short frame
    uint32_t concealed;                                  // replaced by the concealment
    uint32_t perSequence[DV_MAX_DIF_SEQUENCES];          // damaged or missing, per sequence
    uint32_t sequenceMacroblocks[DV_MAX_DIF_SEQUENCES];  // picture macroblocks per sequence
    uint32_t staClasses[DV_STA_CLASSES];                 // picture macroblocks (not missing) per STA class
    DVPlacement place[DV_MAX_MACROBLOCKS];               // picture position (full-size luma), or (-1, -1)
    DVMacroblockDamage mb[DV_MAX_MACROBLOCKS];
};

// Empties the map: nothing written, no geometry.
void DVDamageMapClear(DVDamageMap* map);
// Starts a frame of `typeByte` whose placements are `table` (the half in use for the
// 720-line types): every entry absent or, when its segment is in the picture, damaged
// with STA 0 until the decode records it.
void DVDamageMapStart(DVDamageMap* map, int typeByte, const DVPlacement* table);
// Sums the entries into the counts; pictureWritten when `written` (the sink finished the
// picture) and some macroblock was decoded or concealed.
void DVDamageMapFinish(DVDamageMap* map, bool written);

// The map of a frame without decoding: the same walk and test as DVScanDamage.
// Fills nothing but pictureWritten = 0 for a type without geometry.
void DVScanDamageMap(const uint8_t* frame, uint32_t frameSize, DVTypeCode type, DVDamageMap* map);

}  // namespace difkit
