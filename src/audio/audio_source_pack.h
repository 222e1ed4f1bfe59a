// The AAUX source pack (header 0x50) of an audio half: sample rate, coding, sample count.
#pragma once

#include <cstdint>

namespace difkit {

struct DVAudioSource {
    bool found = false;
    int afSize = 0;      // samples per frame above the system's minimum
    bool locked = false; // LF clear: sampling locked to the video clock
    int audioMode = 0;   // channel assignment of the half
    int stype = 0;       // audio blocks per frame: 0 two channels, 2 four, 3 eight
    int smp = 0;         // 0 48 kHz, 1 44.1 kHz, 2 32 kHz
    int qu = 0;          // 0 16-bit linear, 1 12-bit non-linear, 2 20-bit
    bool emphasis = false;  // EF clear: pre-emphasis on
};

// Parses the five bytes of a source pack (pack[0] must be 0x50).
DVAudioSource DVParseAudioSource(const uint8_t* pack);

// 48000, 44100, 32000, or 0 for a reserved SMP.
int32_t DVAudioSampleRate(int smp);

// Samples per channel in one frame: the system's minimum for the rate plus AF_SIZE
// (0 for a reserved SMP). The minima: 1580, 1452, 1053 (525/60), 1896, 1742, 1264 (625/50).
int32_t DVAudioSamplesPerFrame(const DVAudioSource& s, bool sys50);

// True when two packs give the same rate, coding and sample count.
bool DVAudioSourceAgrees(const DVAudioSource& a, const DVAudioSource& b);

}  // namespace difkit
