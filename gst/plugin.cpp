// SPDX-License-Identifier: BSD-2-Clause
// The difkit GStreamer plugin: its two elements.
#include <gst/gst.h>

#include "difkit_dec.h"
#include "difkit_demux.h"

namespace {

// Ranked above the usual DV elements, so that decodebin and playbin take these for DV50
// and DV100 (which those cut or refuse) as well as for DV25.
constexpr guint kRank = GST_RANK_PRIMARY + 1;

gboolean PluginInit(GstPlugin* plugin) {
    return gst_element_register(plugin, "difkitdemux", kRank, GST_TYPE_DIFKIT_DEMUX) &&
           gst_element_register(plugin, "difkitdec", kRank, GST_TYPE_DIFKIT_DEC);
}

}  // namespace

// The licence is one of the names GStreamer knows ("BSD" covers the 2-clause licence);
// the origin is the project's home page.
#define PACKAGE "difkit"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, difkit,
                  "DV25, DV50 and DV100 demuxing and decoding with difkit", PluginInit, DIFKIT_GST_VERSION, "BSD",
                  "difkit", DIFKIT_GST_ORIGIN)
