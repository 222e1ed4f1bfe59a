// SPDX-License-Identifier: BSD-2-Clause
#include "info/video_header.h"

#include "base/packs.h"

namespace difkit {

namespace {

constexpr uint32_t kHeaderBytesRead = DV_VAUX_RATE_AT + 5;

void ReadRecordingRatePack(const uint8_t* frame, uint32_t frameSize, DVVideoHeader* h) {
    const uint8_t* p = DVFindRatePack(frame, frameSize, true);
    if (!p) return;
    const uint8_t p1 = p[1], p2 = p[2], p3 = p[3];
    if ((((p1 + p2 + p3) & 0xFF) ^ 0x55) != p[4]) return;

    h->ratePack = true;
    h->integerRate = (p1 & 0x20) != 0;
    h->rateFlag = (p1 >> 4) & 1;
    h->rateCode = p2;
    const int32_t pulldownKind = 1 + ((p1 >> 6) & 1);

    if (h->format == 4) {
        if (p2 == 0x25 || p2 == 0x30) {
            if ((p1 & 0x03) != 0x03) h->pulldown = 3;
        } else if (p2 == 0x24 && (p3 & 0xF) != 0xF) {
            h->pulldownPhase = p3 & 0xF;
            h->pulldown = pulldownKind;
        }
        // A 720-line frame recorded at a non-native rate without pull-down carries no
        // usable audio.
        if (p2 != 0x50 && p2 != 0x60 && h->pulldown == 0) h->rateMutesAudio = true;
    } else {
        if (p2 == 0x50 || p2 == 0x60) {
            h->rateCode = h->sys50 ? 0x25 : 0x30;
        } else if (p2 == 0x24) {
            h->pulldownPhase = p3 & 0xF;
            h->pulldown = pulldownKind;
        }
    }
    if (p1 & 0x80) h->scan = 1;
    if (h->rateFlag) h->rateMutesAudio = true;
}

}  // namespace

bool DVParseVideoHeader(const uint8_t* frame, uint32_t frameSize, DVVideoHeader* out) {
    if (!frame || !out || frameSize < kMinFrameBytes || frameSize < kHeaderBytesRead) return false;
    DVVideoHeader h;

    if ((frame[0] & 0x70) != 0x10) return false;
    if (frame[6] & 0x80) return false;  // TF2: no video
    const bool dsf = (frame[3] & 0x80) != 0;
    h.tf1Clear = (frame[5] & 0x80) == 0;
    h.is314 = (frame[4] & 7) == 1 && (frame[5] & 7) == 1 && (frame[6] & 7) == 1 && (frame[7] & 7) == 1;

    const DVVideoPacks packs = DVFindVideoPacks(frame, frameSize, true);
    if (!packs.Found()) return false;
    h.sys50 = DVSourceSys50(packs.source);
    if (h.sys50 != dsf) return false;
    const int stype = DVSourceStype(packs.source);

    if (DVSourceIsHD(packs.source)) {
        if (stype == 0x18) {
            h.format = 4;
            h.width = 1280;
            h.height = 720;
            h.scan = 1;
            h.count = 2;
            h.streamRateCode = h.sys50 ? 0x50 : 0x60;
        } else if (stype == 0x14 || stype == 0x15) {
            h.format = 5;
            h.width = 1920;
            h.height = 1080;
            h.scan = 3;
            h.count = 4;
            h.streamRateCode = h.sys50 ? 0x25 : 0x30;
        } else {
            return false;
        }
        h.wide = true;
    } else {
        h.format = 1;
        h.count = 1;
        if (h.is314 || stype == 4) {
            if (stype == 0) {
                h.format = 2;
            } else if (stype == 4) {
                h.format = 3;
                h.count = 2;
            } else {
                return false;
            }
        }
        h.wide = DVWideForInfo(DVControlDisp(packs.control), DVControlBcsys(packs.control), h.is314);
        h.scan = 2;
        h.width = 720;
        h.height = h.sys50 ? 576 : 480;
        h.streamRateCode = h.sys50 ? 0x25 : 0x30;
    }
    h.frameBytes = h.count * static_cast<int32_t>(h.sys50 ? kChunkBytes50 : kChunkBytes60);
    h.rateCode = h.streamRateCode;
    h.integerRate = h.sys50;

    ReadRecordingRatePack(frame, frameSize, &h);
    *out = h;
    return true;
}

}  // namespace difkit
