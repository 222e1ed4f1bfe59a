// SPDX-License-Identifier: BSD-2-Clause
// Video part of the QC record: STA classes per DIF sequence and the bitstream check.
#include <cstring>

#include "base/damage_map.h"
#include "base/geometry.h"
#include "qc/frame_parts.h"
#include "stream/stream_frame.h"

namespace difkit {
namespace {

constexpr int kMacroblocksPerSequence = 135;

void CountSta(const DVDamageMap& map, DVQcFrame* out) {
    for (int m = 0; m < map.macroblocks; ++m) {
        const DVMacroblockDamage& mb = map.mb[m];
        if (mb.fate == DV_MB_ABSENT) continue;
        const int s = m / kMacroblocksPerSequence;
        ++out->sequenceMacroblocks[s];
        if (mb.fate != DV_MB_DECODED) {
            ++out->sequenceLeftOut[s];
        } else if (mb.sta != 0) {
            ++out->sequenceConcealed[s];
        }
    }
    for (int s = 0; s < out->sequences; ++s) {
        out->macroblocks += out->sequenceMacroblocks[s];
        out->leftOut += out->sequenceLeftOut[s];
        out->deckConcealed += out->sequenceConcealed[s];
    }
    for (int c = 0; c < DV_STA_CLASSES; ++c) out->sta[c] = map.staClasses[c];
    out->videoFullConceal = out->macroblocks > 0 && out->leftOut + out->deckConcealed == out->macroblocks;
}

// A block position of a 150-block sequence holds video unless it is one of the six
// leading blocks or an audio block (every sixteenth from 6).
bool VideoBlock(int position) { return position >= 6 && (position - 6) % 16 != 0; }

// The reader fills a lost video block with STA 0xF, so the map counts it in the "not
// concealed" class: take those out, the STA classes are the deck's alone. (They stay left
// out: the decoder leaves them out.)
void UncountFilledSta(const DVDamageMap& map, const DVStreamFrame& f, DVQcFrame* out) {
    if (!f.blockState || f.missing == 0 || f.blocksPerSequence <= 0) return;
    const uint32_t* offsets = f.blocksPerSequence == 149 ? DVDifOffsets149 : DVDifOffsets150;
    for (int m = 0; m < map.macroblocks; ++m) {
        const DVMacroblockDamage& mb = map.mb[m];
        if (mb.fate != DV_MB_DAMAGED) continue;
        const uint32_t block = offsets[m] / 80;
        if (block >= f.blocks || f.blockState[block] != DV_BLOCK_FILLED) continue;
        uint32_t& c = out->sta[DVClassifySta(mb.sta)];
        if (c) --c;
    }
}

void CountWrongIds(const DVStreamFrame& f, DVQcFrame* out) {
    if (!f.blockState || f.blocksPerSequence <= 0) return;
    const int shift = f.blocksPerSequence == 149 ? 1 : 0;
    for (uint32_t b = 0; b < f.blocks; ++b) {
        if (f.blockState[b] != DV_BLOCK_WRONG_ID) continue;
        const uint32_t s = b / uint32_t(f.blocksPerSequence);
        if (!VideoBlock(int(b % uint32_t(f.blocksPerSequence)) + shift) || s >= DV_MAX_DIF_SEQUENCES) continue;
        ++out->bitWrongId;
        ++out->sequenceBitErrors[s];
    }
}

}  // namespace

void DVQcReadVideo(const uint8_t* frame, uint32_t frameSize, const DVStreamFrame* stream, bool check,
                   const DVDamageMap& map, DVQcScratch* scratch, DVQcFrame* out) {
    out->known = map.typeByte >= 0 && map.macroblocks > 0;
    if (!out->known) return;
    out->sequences = map.sequences;
    const int perChannel = (DVTypeByte(out->type) & 1) ? 10 : 12;
    out->channels = out->sequences / perChannel > 0 ? out->sequences / perChannel : 1;
    CountSta(map, out);
    if (stream) UncountFilledSta(map, *stream, out);
    out->bitChecked = check;
    if (!check) return;
    DVCheckFrameBits(frame, frameSize, out->type, &scratch->bits);
    out->bitMacroblocks = scratch->bits.errors;
    for (int s = 0; s < out->sequences && s < scratch->bits.sequences; ++s)
        out->sequenceBitErrors[s] = static_cast<uint16_t>(scratch->bits.perSequence[s]);
    if (stream) CountWrongIds(*stream, out);
}

}  // namespace difkit
