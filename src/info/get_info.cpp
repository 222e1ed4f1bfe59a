// SPDX-License-Identifier: BSD-2-Clause
// DVGetInfo: picture and basic audio properties of one frame, without decoding.
#include <cstddef>
#include <cstring>

#include "base/audio_source_pack.h"
#include "difkit/difkit.h"
#include "info/video_header.h"

namespace difkit {

namespace {

static_assert(sizeof(DVVideoInfo) == 72, "DVVideoInfo is eighteen 32-bit fields");
static_assert(offsetof(DVVideoInfo, frameBytes) == 44 && offsetof(DVVideoInfo, format) == 68, "DVVideoInfo layout");
static_assert(sizeof(DVAudioInfo) == 40, "DVAudioInfo is ten 32-bit fields");
static_assert(offsetof(DVAudioInfo, sampleRate) == 16 && offsetof(DVAudioInfo, blockAlign) == 36, "DVAudioInfo layout");

constexpr uint32_t kSequenceBytes = 12000;
constexpr uint32_t kFirstAudioPack = 483;     // pack of audio block 0 (block 6, byte 3)
constexpr uint32_t kAudioBlockStride = 1280;  // 16 blocks between audio blocks
constexpr int kAudioBlocks = 9;

// Sampling rate of the first AAUX source pack in the chunk at `base`, or 0 when the chunk
// signals no audio, has no source pack, or its first source pack names no known rate.
// Packs that would lie beyond the frame are not there.
int32_t SearchSampleRate(const uint8_t* frame, uint32_t frameSize, uint32_t base, int sequences) {
    if (base + 6 > frameSize || (frame[base + 5] & 0x80)) return 0;
    for (int s = 0; s < sequences; ++s) {
        for (int a = 0; a < kAudioBlocks; ++a) {
            const uint64_t pack =
                uint64_t{base} + uint64_t{kSequenceBytes} * s + kFirstAudioPack + uint64_t{kAudioBlockStride} * a;
            if (pack + 5 > frameSize) return 0;
            const DVAudioSource source = DVParseAudioSource(frame + pack);
            if (source.found) return DVAudioSampleRate(source.smp);
        }
    }
    return 0;
}

int32_t GetInfo(const uint8_t* frame, int32_t frameSize, DVVideoInfo* videoInfo, DVAudioInfo* audioInfo,
                int32_t* hasAudio) {
    if (!hasAudio) return 1;
    *hasAudio = 0;
    if (!frame || !videoInfo || frameSize < static_cast<int32_t>(kMinFrameBytes)) return 1;
    const uint32_t size = static_cast<uint32_t>(frameSize);

    std::memset(videoInfo, 0, sizeof *videoInfo);
    if (audioInfo) std::memset(audioInfo, 0, sizeof *audioInfo);

    DVVideoHeader h;
    if (!DVParseVideoHeader(frame, size, &h)) return 1;
    if (h.sys50 && size < kChunkBytes50) return 1;
    if (size < static_cast<uint32_t>(h.frameBytes)) return 1;

    int32_t rateDen = h.integerRate ? 1 : 1001;
    if (h.rateFlag) rateDen = 1;

    videoInfo->width = h.width;
    videoInfo->height = h.height;
    videoInfo->aspectX = h.wide ? 16 : 4;
    videoInfo->aspectY = h.wide ? 9 : 3;
    videoInfo->rateCode = h.rateCode;
    videoInfo->rateNum = DVBcdValue(h.rateCode) * (rateDen == 1 ? 1 : 1000);
    videoInfo->rateDen = rateDen;
    videoInfo->pulldown = h.pulldown;
    videoInfo->pulldownPhase = h.pulldownPhase < 0 ? 0 : h.pulldownPhase;
    videoInfo->rateFlag = h.rateFlag;
    videoInfo->scan = h.scan;
    videoInfo->frameBytes = h.frameBytes;
    videoInfo->format = h.format;

    if (!h.Audio() || !audioInfo) {
        *hasAudio = h.Audio() ? 1 : 0;
        return 0;
    }

    // One pair of channels per chunk pair that reports a rate, stopping at the first
    // chunk without one; at most one pair is reported.
    const uint32_t chunkBytes = h.sys50 ? kChunkBytes50 : kChunkBytes60;
    const int sequences = h.sys50 ? 12 : 10;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    for (int c = 0; c < h.count; c += 2) {
        const int32_t rate = SearchSampleRate(frame, size, static_cast<uint32_t>(c / 2) * chunkBytes, sequences);
        if (!rate) break;
        sampleRate = rate;
        channels += 2;
    }
    if (channels > 2) channels = 2;

    *hasAudio = channels > 0 ? 1 : 0;
    audioInfo->tag = 4;
    audioInfo->sampleRate = sampleRate;
    audioInfo->bitsPerSample = 16;
    audioInfo->channels = channels;
    audioInfo->blockAlign = channels * 2;
    return 0;
}

}  // namespace

}  // namespace difkit

extern "C" DIFKIT_API int32_t DVGetInfo(const uint8_t* frame, int32_t frameSize, DVVideoInfo* videoInfo,
                                        DVAudioInfo* audioInfo, int32_t* hasAudio) {
    try {
        return difkit::GetInfo(frame, frameSize, videoInfo, audioInfo, hasAudio);
    } catch (...) {
        return 1;
    }
}
