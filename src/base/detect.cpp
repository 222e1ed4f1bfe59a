// SPDX-License-Identifier: BSD-2-Clause
// Frame type detection from the first DIF block, the VAUX source and source-control
// packs and, when the packs are missing, the frame's length.
#include "base/dv_type.h"

#include "base/packs.h"

namespace difkit {

namespace {

constexpr int kAbsent = -1;

// Byte o of the frame, or kAbsent when it lies outside frame[0, frameSize).
inline int ByteAt(const uint8_t* frame, uint32_t frameSize, uint32_t o) {
    return (frame != nullptr && o < frameSize) ? frame[o] : kAbsent;
}

DVTypeCode DetectByLength(uint32_t frameSize, int32_t height) {
    DVTypeCode code = 0;
    if (frameSize % 119200 == 0) code |= 0x0001;
    if (frameSize % 120000 == 0) code |= 0x4001;
    if (frameSize % 144000 == 0) code |= 0x4000;
    const uint32_t n = (code & 1) ? frameSize / 120000 : frameSize / 144000;
    const bool sixty = (code & 1) != 0;
    switch (n) {
        case 1: return sixty ? (code | 0x03) : code;
        case 2:
            if (sixty) return code | (height == 720 ? 0x15 : 0x05);
            return code | (height == 720 ? 0x14 : 0x04);
        case 4: return code | 0x24;
        default: return code;
    }
}

// Frame sizes that decide a header/pack disagreement in favour of 60 Hz.
bool SixtyHzSizeHD(uint32_t frameSize) { return frameSize == 480000 || frameSize == 240000; }
bool SixtyHzSizeSD(uint32_t frameSize) {
    // 525/60 at 25 Mb/s with and without header blocks, and at 50 Mb/s with and without
    // header blocks (20 x 12000 and 20 x 11920 bytes).
    return frameSize == 120000 || frameSize == 119200 || frameSize == 240000 || frameSize == 238400;
}

}  // namespace

DVTypeCode DVDetectType(const uint8_t* frame, uint32_t frameSize, int32_t height) {
    const int b0 = ByteAt(frame, frameSize, 0);
    int dsf = kAbsent;
    DVTypeCode typeCode;
    bool is314 = false;
    bool headerBlock;
    if (b0 != kAbsent && (b0 & 0x70) == 0x10) {
        const int b3 = ByteAt(frame, frameSize, 3);
        dsf = b3 == kAbsent ? kAbsent : (b3 >> 7);
        typeCode = DVTYPE_FULL_SEQUENCES;
        is314 = true;
        for (uint32_t o = 4; o < 8; ++o) {
            const int b = ByteAt(frame, frameSize, o);
            if (b == kAbsent || (b & 7) != 1) is314 = false;
        }
        headerBlock = true;
    } else if (b0 == 0x3F) {
        typeCode = 0;
        headerBlock = false;
    } else {
        typeCode = DVTYPE_FULL_SEQUENCES;
        headerBlock = true;
    }

    const DVVideoPacks packs = DVFindVideoPacks(frame, frameSize, headerBlock);
    if (!packs.Found()) return DetectByLength(frameSize, height);

    const int sys50 = DVSourceSys50(packs.source) ? 1 : 0;
    const int stype = DVSourceStype(packs.source);
    const bool hd = DVSourceIsHD(packs.source);

    bool sixty;
    if (dsf == kAbsent || dsf == sys50) sixty = sys50 == 0;
    else sixty = hd ? SixtyHzSizeHD(frameSize) : SixtyHzSizeSD(frameSize);
    if (sixty) typeCode |= 0x01;

    if (hd) {
        if (stype == 0x14 || stype == 0x15) return typeCode | 0x24;
        if (stype == 0x18) return typeCode | 0x14;
        return typeCode;
    }

    if (stype == 4) typeCode |= 0x04;
    else if (is314 || sixty) typeCode |= 0x02;

    if (DVWideForDecode(DVControlDisp(packs.control), DVControlBcsys(packs.control))) typeCode |= DVTYPE_WIDE;
    return typeCode;
}

}  // namespace difkit
