// SPDX-License-Identifier: BSD-2-Clause
// difkitdec: compressed DV frames (video/x-dv, systemstream=false) into raw pictures.
#pragma once

#include <gst/video/gstvideodecoder.h>

G_BEGIN_DECLS

#define GST_TYPE_DIFKIT_DEC (gst_difkit_dec_get_type())
G_DECLARE_FINAL_TYPE(GstDifkitDec, gst_difkit_dec, GST, DIFKIT_DEC, GstVideoDecoder)

G_END_DECLS
