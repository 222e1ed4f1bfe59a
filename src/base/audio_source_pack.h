// SPDX-License-Identifier: BSD-2-Clause
// The AAUX source pack (header 0x50) of an audio half: sample rate, sample size, sample
// count per frame, lock and emphasis. The one reading of its fields for audio decoding
// and the information queries.
#pragma once

#include <cstdint>

namespace difkit {

constexpr uint8_t DV_PACK_AUDIO_SOURCE = 0x50;

struct DVAudioSource {
    bool found = false;
    int afSize = 0;         // samples per frame above the system's minimum
    bool locked = false;    // LF clear: sampling locked to the video clock
    int audioMode = 0;      // channel assignment of the half
    int stype = 0;          // audio blocks per audio signal: 0 two channels, 2 four, 3 eight
    int smp = 0;            // 0 48 kHz, 1 44.1 kHz, 2 32 kHz
    int qu = 0;             // 0 16-bit linear, 1 12-bit non-linear, 2 20-bit
    bool emphasis = false;  // EF clear: pre-emphasis on
};

// Parses the five bytes of a source pack; found is false unless pack[0] is 0x50.
DVAudioSource DVParseAudioSource(const uint8_t* pack);
// Reads the four bytes after a source pack's header, whatever the header says (found is
// true).
DVAudioSource DVReadAudioSource(const uint8_t* payload);

// 48000, 44100, 32000, or 0 for a reserved SMP.
int32_t DVAudioSampleRate(int smp);
// 16, 12, 20, or 0 for a reserved QU.
int32_t DVAudioSampleBits(int qu);
// Samples per channel and frame at the least: 1580, 1452, 1053 (525/60) or 1896, 1742,
// 1264 (625/50) for SMP 0, 1, 2; 0 for a reserved SMP.
int32_t DVAudioMinimumSamples(int smp, bool sys50);

// Samples per channel in one frame: the system's minimum for the rate plus AF_SIZE, or
// 0 for a reserved SMP. (The detailed information record reports AF_SIZE alone for a
// reserved SMP: DVAudioMinimumSamples + afSize.)
int32_t DVAudioSamplesPerFrame(const DVAudioSource& s, bool sys50);

// True when two packs give the same rate, coding and sample count.
bool DVAudioSourceAgrees(const DVAudioSource& a, const DVAudioSource& b);

}  // namespace difkit
