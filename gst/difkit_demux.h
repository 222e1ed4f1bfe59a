// SPDX-License-Identifier: BSD-2-Clause
// difkitdemux: a raw DIF stream (video/x-dv, systemstream=true) into whole compressed
// frames of any DV type on its video pad, each frame's length read from its own header.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_DIFKIT_DEMUX (gst_difkit_demux_get_type())
G_DECLARE_FINAL_TYPE(GstDifkitDemux, gst_difkit_demux, GST, DIFKIT_DEMUX, GstElement)

G_END_DECLS
