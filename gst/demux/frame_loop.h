// SPDX-License-Identifier: BSD-2-Clause
// difkitdemux's frame loop: cuts the frames fed so far, numbers and times them, and
// pushes each one's picture and sound.
#pragma once

#include <gst/gst.h>

#include "difkit_demux.h"

namespace difkit_gst {

// Pushes every frame fed so far; with `eos` also what is left (a cut-short frame, trailing
// bytes). Posts the warnings and errors the stream calls for; once the stream was refused
// as not DV, only returns GST_FLOW_ERROR.
GstFlowReturn PushFrames(GstDifkitDemux* demux, bool eos);

// Posts the transfer loss summed up but not yet told (before a jump in the stream).
void ReportPendingLoss(GstDifkitDemux* demux);

}  // namespace difkit_gst
