// The difkit GStreamer plugin: its two elements.
#include <gst/gst.h>

#include "difkit_dec.h"
#include "difkit_demux.h"

namespace {

gboolean PluginInit(GstPlugin* plugin) {
    return gst_element_register(plugin, "difkitdemux", GST_RANK_NONE, GST_TYPE_DIFKIT_DEMUX) &&
           gst_element_register(plugin, "difkitdec", GST_RANK_NONE, GST_TYPE_DIFKIT_DEC);
}

}  // namespace

#define PACKAGE "difkit"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, difkit,
                  "DV25, DV50 and DV100 demuxing and decoding with difkit", PluginInit, DIFKIT_GST_VERSION,
                  "unknown", "difkit", "difkit")
