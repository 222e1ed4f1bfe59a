// SPDX-License-Identifier: BSD-2-Clause
// Whole-frame damage count and map: the decoder's segment walk without the decoding.
#include "base/damage.h"

#include "base/damage_map.h"
#include "base/geometry.h"

namespace difkit {
namespace {

// Walks the macroblocks of a frame as the segment loop does, with the same tests
// (DVSegmentInside, DVMacroblockDamaged). `start(sequences, table)` is called once for a
// type with geometry (false without: nothing else is called), then
// `visit(m, fate, sta)` for every macroblock of a segment that is part of the picture.
template <class Start, class Visit>
bool walkFrame(const uint8_t* frame, uint32_t frameSize, DVTypeCode type, Start start, Visit visit) {
    const int typeByte = DVTypeByte(type);
    const DVPlacement* table = DVFramePlacements(typeByte, frame, frameSize);
    const int sequences = DVDifSequences(typeByte);
    if (!frame || !table || sequences <= 0 || sequences > DV_MAX_DIF_SEQUENCES) return false;

    const int macroblocks = 135 * sequences;
    start(typeByte, sequences, table);
    const bool fullSequences = (type & DVTYPE_FULL_SEQUENCES) != 0;
    const uint32_t* offsets = fullSequences ? DVDifOffsets150 : DVDifOffsets149;
    // The decoder reads only the complete DIF sequences of a standard-definition frame.
    const uint32_t usable = DVUsableFrameBytes(frameSize, typeByte, fullSequences);

    for (int s = 0; s < macroblocks / 5; ++s) {
        if (table[5 * s].x == -1) continue;  // segment not part of the picture
        const uint32_t* o = offsets + 5 * s;
        if (!DVSegmentInside(o, usable)) {
            for (int j = 0; j < 5; ++j) visit(5 * s + j, DV_MB_MISSING, 0);
            continue;
        }
        for (int j = 0; j < 5; ++j) {
            const uint8_t b = frame[o[j]];
            visit(5 * s + j, DVMacroblockDamaged(b) ? DV_MB_DAMAGED : DV_MB_DECODED, b >> 4);
        }
    }
    return true;
}

}  // namespace

DVDamageReport DVScanDamage(const uint8_t* frame, uint32_t frameSize, DVTypeCode type) {
    DVDamageReport r;
    r.known = walkFrame(
        frame, frameSize, type, [&](int, int sequences, const DVPlacement*) { r.sequences = sequences; },
        [&](int m, uint8_t fate, int) {
            const int seq = m / 135;
            ++r.macroblocks;
            ++r.sequenceMacroblocks[seq];
            if (fate == DV_MB_DECODED) return;
            ++r.damaged;
            ++r.perSequence[seq];
            if (fate == DV_MB_MISSING) ++r.missing;
        });
    return r;
}

void DVScanDamageMap(const uint8_t* frame, uint32_t frameSize, DVTypeCode type, DVDamageMap* map) {
    DVDamageMapClear(map);
    const bool known = walkFrame(
        frame, frameSize, type,
        [&](int typeByte, int, const DVPlacement* table) { DVDamageMapStart(map, typeByte, table); },
        [&](int m, uint8_t fate, int sta) {
            map->mb[m].fate = fate;
            map->mb[m].sta = static_cast<uint8_t>(sta);
        });
    if (known) DVDamageMapFinish(map, false);
}

}  // namespace difkit
