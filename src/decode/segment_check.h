// Bitstream check of a frame's video segments: walks the variable-length data of every
// compressed macroblock through the same three-pass distribution the segment decoders
// use, without dequantising or transforming anything, and reports the macroblocks whose
// data no valid encoder can produce.
//
// What counts as an error (DVBitErrorKind):
// - a code the code table leaves unassigned: the run escape with runs 0-5, 62 or 63, the
//   amplitude escape with amplitudes 0-22;
// - a coefficient past the block: a code whose run takes the block beyond position 63.
// After a coefficient at position 63 the end of block is optional: when the next code is
// not the end of block, the block ends there and its bits stay for the others.
// A block that runs out of bits after all three passes is not an error (encoders cut the
// last codes of a segment that does not fit), nor is anything in the bits left unused.
//
// Memory: reads nothing outside frame[0, frameSize). A segment is checked only when all
// five of its DIF blocks lie inside the bytes the decoder reads (DVSegmentInside over
// DVUsableFrameBytes); each macroblock's 77 bytes are copied into a zero-padded buffer on
// the stack. No allocation.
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
    uint16_t index;       // m
    uint8_t sequence;     // DIF sequence i (0..47)
    uint8_t segment;      // video segment k within the sequence (0..26)
    uint8_t macroblock;   // position j within the segment (0..4)
    uint8_t kinds;        // DVBitErrorKind bits of the errors found in its blocks
    uint8_t pass;         // pass (1..3) of the first error
    uint8_t block;        // block (0..5 SD, 0..7 HD) of the first error
    int32_t x;            // picture position from the placement table (luma samples)
    int32_t y;
};

struct DVBitCheckReport {
    bool known = false;       // the type has a geometry; nothing else is set otherwise
    int32_t sequences = 0;    // DIF sequences of the type
    uint32_t checked = 0;     // macroblocks checked: in the picture, inside the frame, STA bit 0 clear
    uint32_t errors = 0;      // of those, macroblocks with a bitstream error (= entries in mb)
    uint32_t perSequence[DV_MAX_DIF_SEQUENCES] = {};  // errors per DIF sequence
    DVBitErrorMacroblock mb[DV_MAX_MACROBLOCKS];       // the first `errors` entries, in DIF order
};

// Checks one frame of the given type (DVDetectType's code: its type byte and
// DVTYPE_FULL_SEQUENCES are used; 720-line frames take the placement-table half that
// frame byte 1 selects, as the decoder does). Macroblocks whose STA bit 0 is set are left
// out, as the decoder leaves them out: neither their blocks nor their bits take part, and
// the deck's damage is counted elsewhere (DVScanDamage). Fills every field of `report`
// (only the first `errors` entries of mb).
//
// Attribution: an error found in pass 1 or 2 belongs to the macroblock whose block met
// it (its bits lie in that macroblock's DIF block). Pass 3 runs one chain of bits through
// the segment, so once a segment has an error nothing after it can be placed: an error
// met in pass 3 is given to the block's macroblock only when passes 1 and 2 found none in
// the segment, and pass 3 stops at the first error.
void DVCheckFrameBits(const uint8_t* frame, uint32_t frameSize, DVTypeCode type, DVBitCheckReport* report);

}  // namespace difkit
