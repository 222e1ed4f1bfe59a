// SPDX-License-Identifier: BSD-2-Clause
// Caps fields of DV frames.
#include "frame_caps.h"

#include "base/dv_type.h"
#include "support/decode_settings.h"

namespace difkit_gst {

const char* DVTypeName(int typeByte) {
    switch (typeByte) {
        case 0x00: return "dv25-420-625";
        case 0x01: return "dv-525";
        case 0x02: return "dv25-411-625";
        case 0x03: return "dv25-411-525";
        case 0x04: return "dv50-625";
        case 0x05: return "dv50-525";
        case 0x14: return "dv100-720p-50";
        case 0x15: return "dv100-720p-60";
        case 0x24: return "dv100-1080i-50";
        case 0x25: return "dv100-1080i-60";
        default: return "unknown";
    }
}

void PixelAspectOf(const difkit_support::FrameDesc& d, bool ignoreWide, int* num, int* den) {
    if (difkit_support::PixelAspect(d, ignoreWide, num, den)) return;
    const bool sixty = d.codedHeight == 480;
    *num = sixty ? 8 : 16;
    *den = sixty ? 9 : 15;
}

GstVideoInterlaceMode InterlaceOf(const difkit_support::FrameDesc& d, bool half) {
    return difkit_support::PictureFieldOrder(d, half, false) == difkit_support::FieldOrder::Progressive
               ? GST_VIDEO_INTERLACE_MODE_PROGRESSIVE
               : GST_VIDEO_INTERLACE_MODE_INTERLEAVED;
}

GstVideoFieldOrder FieldOrderOf(const difkit_support::FrameDesc& d, bool half, bool swapFields) {
    switch (difkit_support::PictureFieldOrder(d, half, swapFields)) {
        case difkit_support::FieldOrder::TopFirst: return GST_VIDEO_FIELD_ORDER_TOP_FIELD_FIRST;
        case difkit_support::FieldOrder::BottomFirst: return GST_VIDEO_FIELD_ORDER_BOTTOM_FIELD_FIRST;
        default: return GST_VIDEO_FIELD_ORDER_UNKNOWN;
    }
}

GstCaps* CompressedCaps(const difkit_support::FrameDesc& d) {
    int parN = 1, parD = 1;
    PixelAspectOf(d, false, &parN, &parD);
    const GstVideoInterlaceMode mode = InterlaceOf(d, false);
    GstCaps* caps = gst_caps_new_simple(
        "video/x-dv", "systemstream", G_TYPE_BOOLEAN, FALSE, "width", G_TYPE_INT, d.displayWidth, "height", G_TYPE_INT,
        d.displayHeight, "framerate", GST_TYPE_FRACTION, static_cast<int>(d.rate.num), static_cast<int>(d.rate.den),
        "pixel-aspect-ratio", GST_TYPE_FRACTION, parN, parD, "interlace-mode", G_TYPE_STRING,
        gst_video_interlace_mode_to_string(mode), "dv-type", G_TYPE_STRING, DVTypeName(d.typeByte), nullptr);
    if (mode == GST_VIDEO_INTERLACE_MODE_INTERLEAVED)
        gst_caps_set_simple(caps, "field-order", G_TYPE_STRING,
                            gst_video_field_order_to_string(FieldOrderOf(d, false, false)), nullptr);
    return caps;
}

}  // namespace difkit_gst
