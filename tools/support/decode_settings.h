// SPDX-License-Identifier: BSD-2-Clause
// How a picture is asked for, shared by the tool and the plugin: half size, field
// exchange, fast decoding, the 16:9 signal, threads and damaged macroblocks; the library
// flags and concealment mode that follow from it; and the field order that results.
#pragma once

#include <cstdint>

#include "driver/conceal.h"
#include "support/frame_desc.h"

namespace difkit_support {

struct DecodeSettings {
    bool half = false;
    bool swapFields = false;
    bool fast = false;
    bool noWide = false;
    int threads = 0;  // per decode; 0: all (at most difkit::DV_MAX_THREADS)
    // Damaged macroblocks: left out, concealed from the previous frame, or highlighted.
    // Concealment needs the frames in order on one decoder.
    difkit::DVConcealMode conceal = difkit::DVConcealMode::Off;
    bool damageMap = false;  // keep the damage map of every decode
};

// The DVDecompressBuffer flags for the settings.
uint32_t DecodeFlags(const DecodeSettings& s);

// What damaged macroblocks can show, with the names and descriptions users see.
struct ConcealModeName {
    difkit::DVConcealMode mode;
    const char* name;
    const char* description;
};
extern const ConcealModeName kConcealModes[3];
// The mode of a value of difkit::DVConcealMode as an integer; Off for any other value.
difkit::DVConcealMode ConcealModeFromValue(int value);
// The mode of the tool's --conceal and --highlight flags (highlight wins).
difkit::DVConcealMode ConcealModeFromFlags(bool conceal, bool highlight);

// Field order of the decoded picture.
enum class FieldOrder { Progressive, TopFirst, BottomFirst };
// Interlaced frames keep their field order unless the fields are exchanged, which makes the
// field that comes first in time the top one and the other way round; half-size pictures
// have one field's worth of lines and count as progressive.
FieldOrder PictureFieldOrder(const FrameDesc& d, bool half, bool swapFields);

// Size of the decoded picture: the display size (high definition resampled to 1280 or
// 1920), halved in both directions at half size.
void PictureSize(const FrameDesc& d, bool half, int* width, int* height);

}  // namespace difkit_support
