// SPDX-License-Identifier: BSD-2-Clause
// Lookup of the fixed VAUX packs and the two 16:9 rules.
#include "base/packs.h"

namespace difkit {
namespace {

// Bytes read of a source or source-control pack (header and the three bytes after it),
// and of a recording-rate pack (with its check byte).
constexpr uint32_t kVideoPackBytesRead = 4;
constexpr uint32_t kRatePackBytes = 5;

// The pack at `at` when its first `bytes` bytes lie inside the frame and its header is `id`.
const uint8_t* packAt(const uint8_t* frame, size_t frameSize, uint32_t at, uint32_t bytes, uint8_t id) {
    if (!frame || frameSize < bytes || at > frameSize - bytes) return nullptr;
    return frame[at] == id ? frame + at : nullptr;
}

}  // namespace

DVVideoPacks DVFindVideoPacks(const uint8_t* frame, size_t frameSize, bool headerBlock) {
    DVVideoPacks p;
    const uint8_t* source = packAt(frame, frameSize, DVVauxPackAt(DV_VAUX_SOURCE_AT, headerBlock), kVideoPackBytesRead,
                                   DV_PACK_VIDEO_SOURCE);
    const uint8_t* control = packAt(frame, frameSize, DVVauxPackAt(DV_VAUX_CONTROL_AT, headerBlock),
                                    kVideoPackBytesRead, DV_PACK_VIDEO_CONTROL);
    if (source && control) {
        p.source = source;
        p.control = control;
    }
    return p;
}

const uint8_t* DVFindRatePack(const uint8_t* frame, size_t frameSize, bool headerBlock) {
    return packAt(frame, frameSize, DVVauxPackAt(DV_VAUX_RATE_AT, headerBlock), kRatePackBytes, DV_PACK_RECORDING_RATE);
}

bool DVWideForDecode(int disp, int bcsys) {
    return (disp == 2 && bcsys == 0) || (disp == 6 && bcsys == 1) || (disp == 7 && bcsys == 1);
}

bool DVWideForInfo(int disp, int bcsys, bool applicationIdsAllOne) {
    return (applicationIdsAllOne && disp == 2) || DVWideForDecode(disp, bcsys);
}

}  // namespace difkit
