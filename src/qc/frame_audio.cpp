// SPDX-License-Identifier: BSD-2-Clause
// Audio part of the QC record: error samples per channel and DIF sequence, the pairs'
// coding.
#include "qc/frame_parts.h"

namespace difkit {

void DVQcReadAudio(const uint8_t* frame, uint32_t frameSize, DVQcScratch* scratch, DVQcFrame* out) {
    DVAudioFrame& a = scratch->audio;
    if (DVDecodeAudio(frame, frameSize, &a) == 0) return;
    const int chunkSequences = (DVTypeByte(out->type) & 1) ? 10 : 12;
    for (int p = 0; p < a.pairSlots && p < DV_AUDIO_MAX_PAIRS; ++p) {
        const DVAudioPair& pair = a.pair[p];
        if (!pair.present) continue;
        out->pair[out->audioPairs++] = DVQcAudioPair{p, pair.sampleRate, pair.bits, pair.locked, pair.emphasis};
        out->audioChannels = 2 * (p + 1);
        for (int ch = 0; ch < 2; ++ch) {
            DVQcAudioChannel& c = out->audio[2 * p + ch];
            c.samples = pair.samples;
            c.errorSamples = pair.channelErrors[ch];
            for (int s = 0; s < chunkSequences; ++s) {
                const int at = pair.chunk * chunkSequences + s;
                const uint16_t e = pair.sequenceErrors[ch][s];
                if (at >= DV_MAX_DIF_SEQUENCES || !e) continue;
                c.perSequence[at] = e;
                (at % 2 ? c.odd : c.even) += e;
            }
            if (c.samples > 0 && c.errorSamples == c.samples) out->audioFullConceal = true;
        }
    }
}

}  // namespace difkit
