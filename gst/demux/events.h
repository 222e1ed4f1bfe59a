// SPDX-License-Identifier: BSD-2-Clause
// difkitdemux's events and queries: the sink pad's segments, flushes and end of stream;
// seeks in time or frames on the source pads, turned into byte seeks upstream; position,
// duration and seeking queries.
#pragma once

#include <gst/gst.h>

namespace difkit_gst {

gboolean DemuxSinkEvent(GstPad* pad, GstObject* parent, GstEvent* event);
gboolean DemuxSrcEvent(GstPad* pad, GstObject* parent, GstEvent* event);
gboolean DemuxSrcQuery(GstPad* pad, GstObject* parent, GstQuery* query);

}  // namespace difkit_gst
