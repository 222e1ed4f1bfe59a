// SPDX-License-Identifier: BSD-2-Clause
// Where a multi-threaded frame's time goes: the decoder's per-thread trace (a library
// built with DIFKIT_TRACE) summed up per thread over many frames.
#pragma once

#include <functional>
#include <string>

namespace difkit_compare {

// True when the library records the trace.
bool FrameTimelineAvailable();

// Clears the trace, calls `run` (which decodes frames on one handle, one at a time) and
// prints per thread the medians over the frames of when (microseconds from the decode
// call's entry) it woke, started and ended its segments, converted, and how long it was busy.
void PrintFrameTimeline(const std::string& title, const std::function<void()>& run);

}  // namespace difkit_compare
