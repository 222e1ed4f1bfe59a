// SPDX-License-Identifier: BSD-2-Clause
// Where the samples of one audio half lie in a 25 Mb/s chunk of DIF sequences.
//
// Each DIF sequence holds nine audio DIF blocks (block 6 + 16 a of the sequence, a = 0..8)
// of an ID, a 5-byte AAUX pack and 72 bytes of samples. A chunk's first half of sequences
// (5 of 10 at 525/60, 6 of 12 at 625/50) carries audio half 0, the second half audio
// half 1. Within a half, consecutive samples are spread over sequences and blocks so
// that a lost track or block costs scattered samples rather than a run.
#pragma once

#include <cstdint>

namespace difkit {

struct DVAudioPlace {
    int sequence;  // within the half, 0 .. halfSequences - 1
    int block;     // audio block of the sequence, 0..8
    int byte;      // offset of the sample's first byte in the 80-byte block
};

constexpr int DV_AUDIO_BLOCKS_PER_SEQUENCE = 9;
constexpr int DV_AUDIO_BLOCK_DATA = 8;  // the samples start after the ID and the pack

// Place of sample n of a half of `halfSequences` (5 or 6) sequences. With 16-bit coding
// a sample is two bytes, most significant first; with 12-bit coding a "sample" is the
// 3-byte group of one sample of each of the half's two channels.
inline DVAudioPlace DVAudioSamplePlace(int n, int halfSequences, int bytesPerSample) {
    const int perRow = DV_AUDIO_BLOCKS_PER_SEQUENCE * halfSequences;  // 45 or 54 samples
    DVAudioPlace p;
    p.sequence = (n / 3 + 2 * (n % 3)) % halfSequences;
    p.block = 3 * (n % 3) + (n % perRow) / (3 * halfSequences);
    p.byte = DV_AUDIO_BLOCK_DATA + bytesPerSample * (n / perRow);
    return p;
}

// Samples one channel of a half can hold: 36 (16-bit) or 24 (12-bit) per block.
inline int DVAudioHalfCapacity(int halfSequences, int bytesPerSample) {
    return halfSequences * DV_AUDIO_BLOCKS_PER_SEQUENCE * (72 / bytesPerSample);
}

// DVAudioSamplePlace for every sample of a half, computed once per layout: entry n is
// (sequence * 9 + block) * 80 + byte.
struct DVAudioShuffle {
    int capacity = 0;
    uint16_t place[6 * DV_AUDIO_BLOCKS_PER_SEQUENCE * 36];
};
const DVAudioShuffle& DVAudioShuffleTable(int halfSequences, int bytesPerSample);

}  // namespace difkit
