// SPDX-License-Identifier: BSD-2-Clause
// Audio decoder: any bytes as a frame (in an exact-size heap copy), the concealment mode
// from the input's last byte. The decoder's counts must stay within their bounds.
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/audio_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t frameSize = size - 1;
    std::vector<uint8_t> frame(data, data + frameSize);
    difkit::DVAudioOptions options;
    options.conceal = (data[size - 1] & 1) ? difkit::DVAudioConceal::Silence : difkit::DVAudioConceal::Interpolate;
    static auto* out = new difkit::DVAudioFrame;
    const int pairs =
        difkit::DVDecodeAudio(frame.empty() ? nullptr : frame.data(), static_cast<uint32_t>(frameSize), out, options);
    if (pairs != out->pairCount || out->pairSlots < 0 || out->pairSlots > difkit::DV_AUDIO_MAX_PAIRS) std::abort();
    for (int p = 0; p < out->pairSlots; ++p) {
        const difkit::DVAudioPair& a = out->pair[p];
        if (a.samples < 0 || a.samples > difkit::DV_AUDIO_MAX_SAMPLES || a.errorSamples < 0 ||
            a.errorSamples > 2 * a.samples)
            std::abort();
    }
    return 0;
}
