#include "audio/audio_source_pack.h"

namespace difkit {

DVAudioSource DVParseAudioSource(const uint8_t* pack) {
    DVAudioSource s;
    if (!pack || pack[0] != 0x50) return s;
    s.found = true;
    s.locked = (pack[1] & 0x80) == 0;
    s.afSize = pack[1] & 0x3F;
    s.audioMode = pack[2] & 0x0F;
    s.stype = pack[3] & 0x1F;
    s.emphasis = (pack[4] & 0x80) == 0;
    s.smp = (pack[4] >> 3) & 7;
    s.qu = pack[4] & 7;
    return s;
}

int32_t DVAudioSampleRate(int smp) {
    static const int32_t kRates[3] = {48000, 44100, 32000};
    return smp >= 0 && smp < 3 ? kRates[smp] : 0;
}

int32_t DVAudioSamplesPerFrame(const DVAudioSource& s, bool sys50) {
    static const int32_t kMin60[3] = {1580, 1452, 1053};
    static const int32_t kMin50[3] = {1896, 1742, 1264};
    if (s.smp < 0 || s.smp > 2) return 0;
    return (sys50 ? kMin50 : kMin60)[s.smp] + s.afSize;
}

bool DVAudioSourceAgrees(const DVAudioSource& a, const DVAudioSource& b) {
    return a.smp == b.smp && a.qu == b.qu && a.afSize == b.afSize;
}

}  // namespace difkit
