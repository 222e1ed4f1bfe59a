// SPDX-License-Identifier: BSD-2-Clause
// Per-thread timeline logs of frame decodes (see frame_trace.h).
#include "base/frame_trace.h"

#if defined(DIFKIT_TRACE)
#include <atomic>
#include <chrono>

#include "base/thread_limit.h"
#endif

namespace difkit {

#if defined(DIFKIT_TRACE)
namespace {

constexpr size_t kCapacity = size_t{1} << 18;  // records per thread; later marks are dropped

struct alignas(64) TraceLog {
    DVTraceRecord records[kCapacity];
    std::atomic<size_t> count{0};
};

TraceLog g_logs[DV_MAX_THREADS];

}  // namespace

void DVTraceMark(int thread, DVTraceEvent event) {
    if (thread < 0 || thread >= DV_MAX_THREADS) return;
    TraceLog& log = g_logs[thread];
    const size_t i = log.count.load(std::memory_order_relaxed);
    if (i >= kCapacity) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    log.records[i] = {std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), event};
    log.count.store(i + 1, std::memory_order_release);
}

const DVTraceRecord* DVTraceLog(int thread, size_t* count) {
    *count = 0;
    if (thread < 0 || thread >= DV_MAX_THREADS) return nullptr;
    *count = g_logs[thread].count.load(std::memory_order_acquire);
    return g_logs[thread].records;
}

void DVTraceClear() {
    for (TraceLog& log : g_logs) log.count.store(0, std::memory_order_release);
}

#else

const DVTraceRecord* DVTraceLog(int, size_t* count) {
    *count = 0;
    return nullptr;
}

void DVTraceClear() {}

#endif

}  // namespace difkit
