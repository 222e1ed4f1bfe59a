// SPDX-License-Identifier: BSD-2-Clause
// Bitstream check of a frame's video segments: walks the variable-length data of every
// compressed macroblock through the same three-pass distribution the segment decoders
// use, without dequantising or transforming anything, and reports the macroblocks whose
// data no valid encoder can produce.
//
// What counts as an error (DVBitErrorKind):
// - a code the code table leaves unassigned: the run escape with runs 0-5, 62 or 63, the
//   amplitude escape with amplitudes 0-22;
// - a coefficient past the block: a code whose run takes the block beyond position 63;
// - unused bits that are not filler: once every block has ended, the bits left in each
//   block area must be some zeros followed by ones (either run may be empty), as
//   encoders leave them (ones after zero padding up to a byte, or all zeros).
// After a coefficient at position 63 the end of block is optional: when the next code is
// not the end of block, the block ends there and its bits stay for the others.
// A block that runs out of bits after all three passes is not an error (an encoder cuts
// the last codes of a segment that does not fit).
//
// Memory: reads nothing outside frame[0, frameSize). A segment is checked only when all
// five of its DIF blocks lie inside the bytes the decoder reads (DVSegmentInside over
// DVUsableFrameBytes); a macroblock is read in place when the eight bytes after its 77
// lie inside the frame too (bits past a block area never change a result), else from a
// zero-padded copy on the stack. No allocation.
#pragma once

#include <cstdint>

#include "base/damage.h"
#include "base/dv_type.h"
#include "base/geometry.h"

namespace difkit {

enum DVBitErrorKind : uint8_t {
    DV_BITERR_BAD_CODE = 1,    // an unassigned escape code
    DV_BITERR_PAST_BLOCK = 2,  // a run past coefficient 63
    DV_BITERR_FILL = 4,        // bits no block uses that are not filler (zeros, then ones)
};

// One macroblock with a bitstream error. m = 135 sequence + 5 segment + macroblock is its
// index in the placement table and the DIF-block offset tables.
struct DVBitErrorMacroblock {
    uint16_t index;      // m
    uint8_t sequence;    // DIF sequence i (0..47)
    uint8_t segment;     // video segment k within the sequence (0..26)
    uint8_t macroblock;  // position j within the segment (0..4)
    uint8_t kinds;       // DVBitErrorKind bits of the errors found in its blocks
    uint8_t pass;        // pass (1..3) of the first error
    uint8_t block;       // block (0..5 SD, 0..7 HD) of the first error
    int32_t x;           // picture position from the placement table (luma samples)
    int32_t y;
};

struct DVBitCheckReport {
    bool known = false;     // the type has a geometry; nothing else is set otherwise
    int32_t sequences = 0;  // DIF sequences of the type
    uint32_t checked = 0;   // macroblocks checked: in the picture, inside the frame, STA bit 0 clear
    uint32_t errors = 0;    // of those, macroblocks with a bitstream error (= entries in mb)
    uint32_t perSequence[DV_MAX_DIF_SEQUENCES] = {};  // errors per DIF sequence
    DVBitErrorMacroblock mb[DV_MAX_MACROBLOCKS];      // the first `errors` entries, in DIF order
};

// Checks one frame of the given type (DVDetectType's code: its type byte and
// DVTYPE_FULL_SEQUENCES are used; 720-line frames take the placement-table half that
// frame byte 1 selects, as the decoder does). Macroblocks whose STA bit 0 is set are left
// out, as the decoder leaves them out: neither their blocks nor their bits take part, and
// the deck's damage is counted elsewhere (DVScanDamage). Fills every field of `report`
// (only the first `errors` entries of mb).
//
// Attribution: an error found in pass 1 or 2 belongs to the macroblock whose block met
// it (its bits lie in that macroblock's DIF block). Pass 3 and the unused bits follow one
// chain of bits through the segment, so they are checked only in a segment where passes
// 1 and 2 found nothing and no macroblock has STA bit 0 (its bits are missing from the
// chain) or STA bit 3 (the decoder's pass 3 stops there); an error in pass 3 goes to the
// macroblock of the block that met it and ends the segment's check; non-filler unused
// bits go to the macroblock holding the first such area (pass 3, that block).
void DVCheckFrameBits(const uint8_t* frame, uint32_t frameSize, DVTypeCode type, DVBitCheckReport* report);

}  // namespace difkit
