// SPDX-License-Identifier: BSD-2-Clause
#include "audio/audio_conceal.h"

namespace difkit {

void DVConcealChannel(int16_t* pcm, const uint8_t* bad, int count, int stride, DVAudioConceal mode) {
    int i = 0;
    while (i < count) {
        if (!bad[i * stride]) {
            ++i;
            continue;
        }
        int end = i;  // the run of bad samples is [i, end)
        while (end < count && bad[end * stride]) ++end;
        const bool between = mode == DVAudioConceal::Interpolate && i > 0 && end < count;
        if (between) {
            const int64_t a = pcm[(i - 1) * stride];
            const int64_t b = pcm[end * stride];
            const int64_t span = end - (i - 1);
            for (int k = i; k < end; ++k) {
                // Rounded to nearest, halves away from zero, so the line is symmetric.
                const int64_t num = (b - a) * (k - (i - 1));
                const int64_t step = num >= 0 ? (num + span / 2) / span : -((-num + span / 2) / span);
                pcm[k * stride] = static_cast<int16_t>(a + step);
            }
        } else {
            for (int k = i; k < end; ++k) pcm[k * stride] = 0;
        }
        i = end;
    }
}

}  // namespace difkit
