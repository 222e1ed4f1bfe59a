// SPDX-License-Identifier: BSD-2-Clause
// Audio pairs and errors of a frame, for reports.
#include "support/audio_report.h"

#include <memory>

#include "audio/audio_decode.h"

namespace difkit_support {
namespace {

std::string PairText(const AudioPairInfo& p) {
    return "pair " + std::to_string(p.slot) + ": " + std::to_string(p.sampleRate) + " Hz, " + std::to_string(p.bits) +
           " bit" + (p.bits == 12 ? " non-linear" : "") + ", " + (p.locked ? "locked" : "unlocked") + ", " +
           (p.emphasis ? "emphasis" : "no emphasis");
}

constexpr uint32_t kErrorFlags = difkit::DVAUDIO_TRUNCATED | difkit::DVAUDIO_DAMAGED | difkit::DVAUDIO_ERROR_SAMPLES |
                                 difkit::DVAUDIO_BAD_PACK | difkit::DVAUDIO_NO_PACK;

}  // namespace

bool AudioFrameReport::HasErrors() const { return errorSamples > 0 || (flags & kErrorFlags) != 0; }

std::string AudioFrameReport::PairsText() const {
    if (pairs.empty()) return "none";
    std::string s;
    for (const auto& p : pairs) s += (s.empty() ? "" : "; ") + PairText(p);
    return s;
}

std::vector<std::string> AudioFrameReport::PairLines() const {
    std::vector<std::string> lines;
    for (const auto& p : pairs)
        lines.push_back(PairText(p) + " (channels " + std::to_string(2 * p.slot + 1) + "-" +
                        std::to_string(2 * p.slot + 2) + ")");
    return lines;
}

std::string AudioFrameReport::ErrorText() const {
    if (!HasErrors()) return "";
    return std::to_string(errorSamples) + " error samples" + AudioProblemsText(flags);
}

std::string AudioProblemsText(uint32_t flags) {
    std::string s;
    if (flags & difkit::DVAUDIO_TRUNCATED) s += ", frame truncated";
    if (flags & difkit::DVAUDIO_DAMAGED) s += ", audio blocks damaged";
    if (flags & difkit::DVAUDIO_BAD_PACK) s += ", inconsistent audio packs";
    if (flags & difkit::DVAUDIO_NO_PACK) s += ", audio packs unreadable";
    return s;
}

AudioFrameReport ReportFrameAudio(const uint8_t* frame, uint32_t size) {
    static thread_local std::unique_ptr<difkit::DVAudioFrame> audio;
    if (!audio) audio = std::make_unique<difkit::DVAudioFrame>();
    difkit::DVDecodeAudio(frame, size, audio.get());
    return ReportDecodedAudio(*audio);
}

AudioFrameReport ReportDecodedAudio(const difkit::DVAudioFrame& audio) {
    AudioFrameReport r;
    r.pairSlots = audio.pairSlots;
    r.flags = audio.flags;
    for (int s = 0; s < audio.pairSlots; ++s) {
        const difkit::DVAudioPair& p = audio.pair[s];
        if (!p.present) continue;
        r.pairs.push_back(AudioPairInfo{s, p.sampleRate, p.bits, p.locked, p.emphasis, p.samples});
        r.errorSamples += p.errorSamples;
    }
    return r;
}

}  // namespace difkit_support
