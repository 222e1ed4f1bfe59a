// SPDX-License-Identifier: BSD-2-Clause
#include "audio/audio_layout.h"

namespace difkit {
namespace {

DVAudioShuffle Build(int halfSequences, int bytesPerSample) {
    DVAudioShuffle t;
    t.capacity = DVAudioHalfCapacity(halfSequences, bytesPerSample);
    for (int n = 0; n < t.capacity; ++n) {
        const DVAudioPlace p = DVAudioSamplePlace(n, halfSequences, bytesPerSample);
        t.place[n] = static_cast<uint16_t>((p.sequence * DV_AUDIO_BLOCKS_PER_SEQUENCE + p.block) * 80 + p.byte);
    }
    return t;
}

}  // namespace

const DVAudioShuffle& DVAudioShuffleTable(int halfSequences, int bytesPerSample) {
    // 525/60 and 625/50 halves, 16-bit and 12-bit coding; built on first use.
    static const DVAudioShuffle k525x16 = Build(5, 2), k525x12 = Build(5, 3);
    static const DVAudioShuffle k625x16 = Build(6, 2), k625x12 = Build(6, 3);
    if (halfSequences == 5) return bytesPerSample == 2 ? k525x16 : k525x12;
    return bytesPerSample == 2 ? k625x16 : k625x12;
}

}  // namespace difkit
