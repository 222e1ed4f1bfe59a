// SPDX-License-Identifier: BSD-2-Clause
// DVGetInfoEx: the size-prefixed successor of DVGetInfo, with the nominal and the recorded
// frame rate and an optional detailed audio record.
#include <cstddef>
#include <cstring>

#include "difkit/difkit.h"
#include "info/audio_info.h"
#include "info/video_header.h"

namespace difkit {

namespace {

static_assert(sizeof(DVVideoInfoEx) == 72, "DVVideoInfoEx is eighteen 32-bit fields");
static_assert(offsetof(DVVideoInfoEx, streamRateCode) == 28 && offsetof(DVVideoInfoEx, pulldownPhase) == 48 &&
                  offsetof(DVVideoInfoEx, frameBytes) == 60 && offsetof(DVVideoInfoEx, format) == 68,
              "DVVideoInfoEx layout");

// Bytes of a record the caller's size covers: none when negative.
uint32_t CoveredBytes(int32_t size) { return size < 0 ? 0 : static_cast<uint32_t>(size); }

void Put(DVVideoInfoEx* info, uint32_t limit, size_t offset, int32_t value) {
    if (offset + 4 <= limit) std::memcpy(reinterpret_cast<uint8_t*>(info) + offset, &value, 4);
}

int32_t GetInfoEx(const uint8_t* frame, int32_t frameSize, DVVideoInfoEx* info, DVAudioInfoEx* audio,
                  int32_t* hasAudio) {
    if (hasAudio) *hasAudio = 0;
    if (!frame || !info || frameSize < static_cast<int32_t>(kMinFrameBytes)) return 1;
    const uint32_t size = static_cast<uint32_t>(frameSize);

    DVVideoHeader h;
    if (!DVParseVideoHeader(frame, size, &h)) return 1;

    const int32_t rateNum = DVBcdValue(h.rateCode) * (h.integerRate ? 1 : 1000);
    int32_t streamRateCode = h.streamRateCode;
    int32_t streamRateNum = DVBcdValue(h.streamRateCode) * (h.sys50 ? 1 : 1000);
    if (h.format == 4 && h.pulldown == 0 && (h.rateCode == 0x24 || h.rateCode == 0x25 || h.rateCode == 0x30)) {
        streamRateCode = h.rateCode;
        streamRateNum = rateNum;
    }

    const uint32_t limit = CoveredBytes(info->size);
    Put(info, limit, offsetof(DVVideoInfoEx, width), h.width);
    Put(info, limit, offsetof(DVVideoInfoEx, height), h.height);
    Put(info, limit, offsetof(DVVideoInfoEx, aspectX), h.wide ? 16 : 4);
    Put(info, limit, offsetof(DVVideoInfoEx, aspectY), h.wide ? 9 : 3);
    Put(info, limit, offsetof(DVVideoInfoEx, rateCode), h.rateCode);
    Put(info, limit, offsetof(DVVideoInfoEx, rateNum), rateNum);
    Put(info, limit, offsetof(DVVideoInfoEx, streamRateCode), streamRateCode);
    Put(info, limit, offsetof(DVVideoInfoEx, streamRateNum), streamRateNum);
    Put(info, limit, offsetof(DVVideoInfoEx, integerRate), h.integerRate ? 1 : 0);
    Put(info, limit, offsetof(DVVideoInfoEx, rateDen), h.integerRate ? 1 : 1001);
    Put(info, limit, offsetof(DVVideoInfoEx, pulldown), h.pulldown);
    Put(info, limit, offsetof(DVVideoInfoEx, pulldownPhase), h.pulldownPhase < 0 ? 15 : h.pulldownPhase);
    Put(info, limit, offsetof(DVVideoInfoEx, rateFlag), h.rateFlag);
    Put(info, limit, offsetof(DVVideoInfoEx, scan), h.scan);
    Put(info, limit, offsetof(DVVideoInfoEx, frameBytes), h.frameBytes);
    Put(info, limit, offsetof(DVVideoInfoEx, reserved), 0);
    Put(info, limit, offsetof(DVVideoInfoEx, format), h.format);

    if (audio) {
        const uint32_t audioLimit = DVAudioRecordLimit(audio->size);
        DVClearAudioRecord(audio, audioLimit);
        if (!h.rateMutesAudio && DVAnalyseAudio(frame, size, audio, audioLimit) != DVAudioOk) return 1;
    }
    if (hasAudio) *hasAudio = h.Audio() ? 1 : 0;
    return 0;
}

}  // namespace

}  // namespace difkit

extern "C" DIFKIT_API int32_t DVGetInfoEx(const uint8_t* frame, int32_t frameSize, DVVideoInfoEx* info,
                                          DVAudioInfoEx* audio, int32_t* hasAudio) {
    try {
        return difkit::GetInfoEx(frame, frameSize, info, audio, hasAudio);
    } catch (...) {
        return 1;
    }
}
