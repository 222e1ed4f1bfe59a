// SPDX-License-Identifier: BSD-2-Clause
// The per-macroblock damage map: start, summary.
#include "base/damage_map.h"

#include <cstring>

namespace difkit {

namespace {

void clearCounts(DVDamageMap* map) {
    map->pictureMacroblocks = map->damaged = map->missing = map->concealed = 0;
    std::memset(map->perSequence, 0, sizeof map->perSequence);
    std::memset(map->sequenceMacroblocks, 0, sizeof map->sequenceMacroblocks);
    std::memset(map->staClasses, 0, sizeof map->staClasses);
}

}  // namespace

void DVDamageMapClear(DVDamageMap* map) {
    map->pictureWritten = 0;
    map->typeByte = -1;
    map->sequences = 0;
    map->macroblocks = 0;
    clearCounts(map);
}

void DVDamageMapStart(DVDamageMap* map, int typeByte, const DVPlacement* table) {
    const int sequences = DVDifSequences(typeByte);
    map->pictureWritten = 0;
    map->typeByte = typeByte;
    map->sequences = sequences;
    map->macroblocks = 135 * sequences;
    clearCounts(map);
    std::memcpy(map->place, table, sizeof(DVPlacement) * static_cast<size_t>(map->macroblocks));
    for (int m = 0; m < map->macroblocks; ++m) {
        const bool present = table[m - m % 5].x != -1;
        map->mb[m] = DVMacroblockDamage{present ? DV_MB_DAMAGED : DV_MB_ABSENT, 0, 0, 0};
    }
}

void DVDamageMapFinish(DVDamageMap* map, bool written) {
    clearCounts(map);
    for (int m = 0; m < map->macroblocks; ++m) {
        const DVMacroblockDamage& e = map->mb[m];
        if (e.fate == DV_MB_ABSENT) continue;
        const int seq = m / 135;
        ++map->pictureMacroblocks;
        ++map->sequenceMacroblocks[seq];
        if (e.concealed) ++map->concealed;
        if (e.fate == DV_MB_MISSING) {
            ++map->missing;
        } else {
            ++map->staClasses[DVClassifySta(e.sta)];
        }
        if (e.fate != DV_MB_DECODED) {
            ++map->damaged;
            ++map->perSequence[seq];
        }
    }
    // Written: at least one macroblock, decoded or concealed, reached the destination.
    map->pictureWritten = written && map->pictureMacroblocks - map->damaged + map->concealed > 0 ? 1 : 0;
}

}  // namespace difkit
