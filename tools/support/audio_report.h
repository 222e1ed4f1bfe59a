// SPDX-License-Identifier: BSD-2-Clause
// What the audio decoder finds in one frame, for the info and scan reports: the channel
// pairs with their rate, coding, lock and emphasis, and the frame's audio errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_decode.h"

namespace difkit_support {

struct AudioPairInfo {
    int slot = 0;  // pair number: channels 2 slot + 1 and 2 slot + 2
    int sampleRate = 0;
    int bits = 0;
    bool locked = false;
    bool emphasis = false;
    int samples = 0;  // per channel in this frame
    bool operator==(const AudioPairInfo& o) const {
        return slot == o.slot && sampleRate == o.sampleRate && bits == o.bits && locked == o.locked &&
               emphasis == o.emphasis;
    }
};

struct AudioFrameReport {
    int pairSlots = 0;
    std::vector<AudioPairInfo> pairs;  // present pairs, in pair order
    uint32_t flags = 0;                // difkit::DVAudioFlag
    int errorSamples = 0;              // concealed samples over every pair
    // Error samples, or audio blocks damaged, missing or with inconsistent packs.
    bool HasErrors() const;
    // "pair 0: 48000 Hz, 16 bit, locked, no emphasis; pair 1: ..." or "none".
    std::string PairsText() const;
    // One line per pair for the text report.
    std::vector<std::string> PairLines() const;
    // "3 error samples, audio blocks damaged", ... ("" when there are no errors).
    std::string ErrorText() const;
};

AudioFrameReport ReportFrameAudio(const uint8_t* frame, uint32_t size);
// The same from a frame's audio decoded already.
AudioFrameReport ReportDecodedAudio(const difkit::DVAudioFrame& audio);

// The problems the audio flags (difkit::DVAudioFlag) name, each after ", ":
// ", frame truncated, audio blocks damaged, inconsistent audio packs, audio packs unreadable"
// ("" when none).
std::string AudioProblemsText(uint32_t flags);

}  // namespace difkit_support
