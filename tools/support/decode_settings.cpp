// SPDX-License-Identifier: BSD-2-Clause
#include "support/decode_settings.h"

#include <difkit/difkit.h>

namespace difkit_support {

uint32_t DecodeFlags(const DecodeSettings& s) {
    uint32_t flags = 0;
    if (s.swapFields) flags |= DVDEC_SWAP_FIELDS;
    if (s.fast) flags |= DVDEC_FAST;
    // The picture always fills the destination: the 16:9 signal would only move a
    // half-size picture down inside a letterbox frame.
    if (s.noWide || s.half) flags |= DVDEC_NO_WIDE;
    if (s.threads == 1) flags |= DVDEC_SINGLE_THREAD;
    return flags;
}

const ConcealModeName kConcealModes[3] = {
    {difkit::DVConcealMode::Off, "off", "Damaged macroblocks are left out (black)"},
    {difkit::DVConcealMode::Previous, "previous", "Damaged macroblocks show the previous frame's (grey without one)"},
    {difkit::DVConcealMode::Highlight, "highlight", "Damaged macroblocks show a magenta checker"},
};

difkit::DVConcealMode ConcealModeFromValue(int value) {
    for (const auto& c : kConcealModes)
        if (static_cast<int>(c.mode) == value) return c.mode;
    return difkit::DVConcealMode::Off;
}

difkit::DVConcealMode ConcealModeFromFlags(bool conceal, bool highlight) {
    if (highlight) return difkit::DVConcealMode::Highlight;
    return conceal ? difkit::DVConcealMode::Previous : difkit::DVConcealMode::Off;
}

FieldOrder PictureFieldOrder(const FrameDesc& d, bool half, bool swapFields) {
    if (d.progressive || half) return FieldOrder::Progressive;
    return (d.fieldOrder == "tff") != swapFields ? FieldOrder::TopFirst : FieldOrder::BottomFirst;
}

void PictureSize(const FrameDesc& d, bool half, int* width, int* height) {
    *width = half ? d.displayWidth / 2 : d.displayWidth;
    *height = half ? d.displayHeight / 2 : d.displayHeight;
}

}  // namespace difkit_support
