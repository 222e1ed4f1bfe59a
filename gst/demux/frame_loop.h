// difkitdemux's frame loop: cuts the frames fed so far, numbers and times them, and
// pushes each one's picture and sound.
#pragma once

#include <gst/gst.h>

#include "difkit_demux.h"

namespace difkit_gst {

// Pushes every whole frame fed so far; with `eos` also what is left (a cut-short frame,
// trailing bytes). Posts the warnings and errors the stream calls for.
GstFlowReturn PushFrames(GstDifkitDemux* demux, bool eos);

}  // namespace difkit_gst
