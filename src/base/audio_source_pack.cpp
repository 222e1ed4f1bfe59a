// SPDX-License-Identifier: BSD-2-Clause
#include "base/audio_source_pack.h"

namespace difkit {

DVAudioSource DVReadAudioSource(const uint8_t* payload) {
    DVAudioSource s;
    s.found = true;
    s.locked = (payload[0] & 0x80) == 0;
    s.afSize = payload[0] & 0x3F;
    s.audioMode = payload[1] & 0x0F;
    s.stype = payload[2] & 0x1F;
    s.emphasis = (payload[3] & 0x80) == 0;
    s.smp = (payload[3] >> 3) & 7;
    s.qu = payload[3] & 7;
    return s;
}

DVAudioSource DVParseAudioSource(const uint8_t* pack) {
    if (!pack || pack[0] != DV_PACK_AUDIO_SOURCE) return DVAudioSource();
    return DVReadAudioSource(pack + 1);
}

int32_t DVAudioSampleRate(int smp) {
    static const int32_t kRates[3] = {48000, 44100, 32000};
    return smp >= 0 && smp < 3 ? kRates[smp] : 0;
}

int32_t DVAudioSampleBits(int qu) {
    static const int32_t kBits[3] = {16, 12, 20};
    return qu >= 0 && qu < 3 ? kBits[qu] : 0;
}

int32_t DVAudioMinimumSamples(int smp, bool sys50) {
    static const int32_t kMin60[3] = {1580, 1452, 1053};
    static const int32_t kMin50[3] = {1896, 1742, 1264};
    return smp >= 0 && smp < 3 ? (sys50 ? kMin50 : kMin60)[smp] : 0;
}

int32_t DVAudioSamplesPerFrame(const DVAudioSource& s, bool sys50) {
    const int32_t minimum = DVAudioMinimumSamples(s.smp, sys50);
    return minimum ? minimum + s.afSize : 0;
}

bool DVAudioSourceAgrees(const DVAudioSource& a, const DVAudioSource& b) {
    return a.smp == b.smp && a.qu == b.qu && a.afSize == b.afSize;
}

}  // namespace difkit
