// SPDX-License-Identifier: BSD-2-Clause
// Per-thread timeline of frame decodes, for finding where a multi-threaded frame's time
// goes. Built only with the CMake option DIFKIT_TRACE (it defines DIFKIT_TRACE=1); without
// it DV_TRACE expands to nothing and no record or clock read exists. Each decoding
// thread writes only the log of its slot index, so marks take no lock; the logs are read
// (DVTraceLog) and cleared (DVTraceClear) only while no decode runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace difkit {

enum class DVTraceEvent : uint8_t {
    FrameStart,   // caller: decode call entered
    SetupEnd,     // caller: sink bound and work shared, workers about to be woken
    WakeSent,     // caller: every worker launched or woken
    Awake,        // worker: out of its wait for the frame
    DecodeStart,  // first segment claimed
    DecodeEnd,    // no segment left for this thread
    BandStart,    // band conversion by the put that completed it
    BandEnd,
    WaitStart,  // caller: waits for the workers' segments
    WaitEnd,
    ConvertStart,  // row conversion phase, or the band path's Finish
    ConvertEnd,
    FrameEnd,  // caller: every worker done, about to return
};

struct DVTraceRecord {
    int64_t ns;  // steady clock
    DVTraceEvent event;
};

#if defined(DIFKIT_TRACE)
void DVTraceMark(int thread, DVTraceEvent event);
#define DV_TRACE(thread, event) ::difkit::DVTraceMark((thread), ::difkit::DVTraceEvent::event)
#else
#define DV_TRACE(thread, event) ((void)0)
#endif

// Records of thread slot `thread` since the last clear, oldest first; *count of them.
// Null and 0 without DIFKIT_TRACE.
const DVTraceRecord* DVTraceLog(int thread, size_t* count);
void DVTraceClear();

}  // namespace difkit
