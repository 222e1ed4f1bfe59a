// SPDX-License-Identifier: BSD-2-Clause
// What the plugin's elements say about a DV frame in caps: the DV type's name, the
// picture's scanning and pixel aspect, and the compressed-frame caps of difkitdemux.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include "support/frame_desc.h"

namespace difkit_gst {

// "dv25-420-625", "dv50-525", "dv100-1080i-50", ... (the `dv-type` caps field).
const char* DVTypeName(int typeByte);

// Pixel aspect of the picture at its display size; a standard-definition frame without
// an aspect pack counts as 4:3.
void PixelAspectOf(const difkit_support::FrameDesc& d, bool ignoreWide, int* num, int* den);

// The decoded picture's scanning and field order (support::PictureFieldOrder).
GstVideoInterlaceMode InterlaceOf(const difkit_support::FrameDesc& d, bool half);
GstVideoFieldOrder FieldOrderOf(const difkit_support::FrameDesc& d, bool half, bool swapFields);

// video/x-dv, systemstream=false with the frame's display size, rate, pixel aspect,
// scanning and DV type.
GstCaps* CompressedCaps(const difkit_support::FrameDesc& d);

}  // namespace difkit_gst
