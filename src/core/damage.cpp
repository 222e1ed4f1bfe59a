// Whole-frame damage count: the decoder's segment walk without the decoding.
#include "core/damage.h"

#include "core/geometry.h"

namespace difkit {
namespace {

// The STA/QNO byte and the 76 data bytes of a macroblock's DIF block.
constexpr uint32_t kBlockBytes = 77;

}  // namespace

DVDamageReport DVScanDamage(const uint8_t* frame, uint32_t frameSize, DVTypeCode type) {
    DVDamageReport r;
    const int typeByte = DVTypeByte(type);
    const DVPlacement* table = DVPlacementTable(typeByte);
    const int sequences = DVDifSequences(typeByte);
    if (!frame || !table || sequences <= 0 || sequences > DV_MAX_DIF_SEQUENCES) return r;
    r.known = true;
    r.sequences = sequences;

    const int macroblocks = 135 * sequences;
    if ((typeByte == 0x14 || typeByte == 0x15) && (frameSize < 2 || !(frame[1] & 0x04)))
        table += macroblocks;  // second half of the 720-line table
    const bool fullSequences = (type & DVTYPE_FULL_SEQUENCES) != 0;
    const uint32_t* offsets = fullSequences ? DVDifOffsets150 : DVDifOffsets149;
    // The decoder reads only the complete DIF sequences of a standard-definition frame.
    const uint32_t usable = DVUsableFrameBytes(frameSize, typeByte, fullSequences);

    for (int s = 0; s < macroblocks / 5; ++s) {
        if (table[5 * s].x == -1) continue;  // segment not part of the picture
        const int seq = s / 27;
        r.macroblocks += 5;
        r.sequenceMacroblocks[seq] += 5;
        const uint32_t* o = offsets + 5 * s;
        bool inside = true;
        for (int j = 0; j < 5; ++j)
            if (o[j] > usable || usable - o[j] < kBlockBytes) inside = false;
        if (!inside) {
            r.damaged += 5;
            r.missing += 5;
            r.perSequence[seq] += 5;
            continue;
        }
        for (int j = 0; j < 5; ++j) {
            if (DVMacroblockDamaged(frame[o[j]])) {
                ++r.damaged;
                ++r.perSequence[seq];
            }
        }
    }
    return r;
}

}  // namespace difkit
