// SPDX-License-Identifier: BSD-2-Clause
// Shared by the fuzz targets: decode parameters taken from the input's last bytes, and
// the frame placed in an exact-size heap copy so that any overread is caught.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "difkit/difkit.h"

namespace difkit_fuzz {

constexpr size_t kParamBytes = 8;

struct DecodeParams {
    uint32_t fourcc;
    uint32_t flags;
    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
    bool negativePitch;
    int32_t padding;  // extra bytes per destination line
    bool useHandle;
    bool conceal;  // with useHandle: the handle that conceals and keeps a damage map
};

inline const uint32_t kFourCCs[] = {
    DIFKIT_FOURCC('U', 'Y', 'V', 'Y'), DIFKIT_FOURCC('U', 'y', 'V', 'y'), DIFKIT_FOURCC('Y', 'U', 'Y', '2'),
    DIFKIT_FOURCC('Y', 'U', 'Y', 'V'), DIFKIT_FOURCC('Y', 'u', 'Y', 'v'), DIFKIT_FOURCC('V', 'U', 'Y', 'A'),
    DIFKIT_FOURCC('B', 'G', 'R', '3'), DIFKIT_FOURCC('B', 'G', 'R', '4'), DIFKIT_FOURCC('B', 'G', 'R', 'A'),
    DIFKIT_FOURCC('R', '5', '5', '5'), DIFKIT_FOURCC('R', '5', '6', '5'), DIFKIT_FOURCC('R', '2', '4', 'C'),
    DIFKIT_FOURCC('R', '3', '2', 'C'), DIFKIT_FOURCC('y', 'u', 'y', '2'),
};
inline const int32_t kBytesPerPixel[] = {2, 2, 2, 2, 2, 4, 3, 4, 4, 2, 2, 3, 4, 2};

// Destination sizes: the usual full and half sizes of every type, and a few wrong ones.
inline const int32_t kSizes[][2] = {
    {720, 576},   {720, 480}, {720, 486}, {360, 288}, {360, 240},  {720, 360},  {1920, 1080}, {1440, 1080},
    {1280, 1080}, {960, 540}, {720, 540}, {640, 540}, {1280, 720}, {960, 720},  {1440, 720},  {640, 360},
    {480, 360},   {16, 16},   {704, 576}, {720, 575}, {0, 576},    {-720, 576},
};

inline DecodeParams ParseParams(const uint8_t* tail) {
    DecodeParams p{};
    size_t f = tail[0] % (sizeof kFourCCs / sizeof kFourCCs[0]);
    p.fourcc = kFourCCs[f];
    p.bytesPerPixel = kBytesPerPixel[f];
    p.flags = (tail[1] & 0x7u) | ((tail[1] & 0x8u) ? DVDEC_SINGLE_THREAD : 0u);
    size_t s = tail[2] % (sizeof kSizes / sizeof kSizes[0]);
    p.width = kSizes[s][0];
    p.height = kSizes[s][1];
    p.negativePitch = tail[3] & 1;
    p.padding = (tail[3] >> 1) & 7;
    p.useHandle = tail[3] & 0x10;
    p.conceal = tail[3] & 0x20;
    return p;
}

// Exactly the bytes the caller describes: |pitch| x height.
struct Destination {
    std::vector<uint8_t> bytes;
    uint8_t* first = nullptr;  // line 0
    int32_t pitch = 0;
};

inline Destination MakeDestination(const DecodeParams& p) {
    Destination d;
    int32_t w = p.width > 0 ? p.width : 16;
    int32_t h = p.height > 0 ? p.height : 1;
    int32_t line = w * p.bytesPerPixel + p.padding;
    d.bytes.assign(static_cast<size_t>(line) * static_cast<size_t>(h), 0x5A);
    d.pitch = p.negativePitch ? -line : line;
    d.first =
        p.negativePitch ? d.bytes.data() + static_cast<size_t>(line) * static_cast<size_t>(h - 1) : d.bytes.data();
    return d;
}

}  // namespace difkit_fuzz
