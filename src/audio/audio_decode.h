// SPDX-License-Identifier: BSD-2-Clause
// Audio of one DV frame as 16-bit PCM: every channel pair the frame carries, with its
// sample rate, per-frame sample count and the count of samples the recorder marked as
// unreadable (concealed here). Reads nothing outside frame[0, frameSize).
#pragma once

#include <cstdint>

namespace difkit {

// Pairs a frame can carry: one (25 Mb/s, 16-bit), two (25 Mb/s 12-bit four-channel, or
// 50 Mb/s), two (720-line) or four (1080-line).
constexpr int DV_AUDIO_MAX_PAIRS = 4;
// Most samples of one channel in one frame: six DIF sequences of nine audio blocks of
// 36 16-bit samples (625/50).
constexpr int DV_AUDIO_MAX_SAMPLES = 1944;

// What replaces an error sample (the code a recorder writes for a sample it could not
// read, and every sample of an audio block that is missing or past the frame's end).
enum class DVAudioConceal {
    Interpolate,  // linear between the nearest good samples of the channel; silence at the frame's edges
    Silence,      // zero
};

struct DVAudioOptions {
    DVAudioConceal conceal = DVAudioConceal::Interpolate;
};

// Flags of a pair (and, ORed over the pairs, of the frame).
enum DVAudioFlag : uint32_t {
    DVAUDIO_TRUNCATED = 1u << 0,      // audio blocks lie past the frame's end; their samples are concealed
    DVAUDIO_DAMAGED = 1u << 1,        // audio blocks whose ID does not fit their place; their samples are concealed
    DVAUDIO_ERROR_SAMPLES = 1u << 2,  // the recorder marked samples as unreadable; they are concealed
    DVAUDIO_BAD_PACK = 1u << 3,       // the source packs disagree or give more samples than the blocks hold
    DVAUDIO_NO_PACK = 1u << 4,        // (frame) a chunk with damaged audio blocks has no readable source pack
};

struct DVAudioPair {
    bool present = false;      // the frame carries this pair; nothing below is set otherwise
    int32_t sampleRate = 0;    // 48000, 44100 or 32000
    int32_t bits = 0;          // coded sample size: 16 (linear) or 12 (non-linear, expanded to 16)
    int32_t samples = 0;       // samples per channel in this frame
    int32_t errorSamples = 0;  // concealed samples, over both channels
    bool locked = false;       // audio sampling locked to the video clock
    bool emphasis = false;     // pre-emphasis on (time constant 50/15 us)
    uint32_t flags = 0;        // DVAudioFlag
    int32_t chunk = 0;         // 25 Mb/s chunk (DIF channel) whose audio blocks carry the pair
    // Error samples per channel, and per channel and DIF sequence of the chunk (0..11)
    int32_t channelErrors[2] = {};
    uint16_t sequenceErrors[2][12] = {};
    // samples x 2 values, left and right interleaved. A mono recording (one channel of the
    // pair present) leaves the other channel silent.
    int16_t pcm[2 * DV_AUDIO_MAX_SAMPLES];
};

struct DVAudioFrame {
    int32_t pairSlots = 0;  // pair positions of the frame's format; pair[0, pairSlots) is valid
    int32_t pairCount = 0;  // of those, pairs present
    uint32_t flags = 0;     // DVAudioFlag of every pair, and DVAUDIO_NO_PACK
    DVAudioPair pair[DV_AUDIO_MAX_PAIRS];
};

// Decodes the audio of one frame into `out` (fully rewritten). Pair p is the p-th pair
// in channel order: channels 2p + 1 and 2p + 2. Returns the number of pairs present
// (0: no audio, or not a DV frame).
int DVDecodeAudio(const uint8_t* frame, uint32_t frameSize, DVAudioFrame* out,
                  const DVAudioOptions& options = DVAudioOptions());

// 12-bit non-linear code (sign-extended, -2048..2047) to its 16-bit linear value.
int16_t DVAudioExpand12(int code);

}  // namespace difkit
