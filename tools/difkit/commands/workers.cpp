// SPDX-License-Identifier: BSD-2-Clause
#include "commands/workers.h"

#include <algorithm>

#include "base/thread_limit.h"
#include "platform/platform.h"

namespace difkit_cli {

WorkerPlan PlanWorkers(int threads, int64_t frames, bool inOrder) {
    const int all = threads > 0 ? std::min(threads, difkit::DV_MAX_THREADS)
                                : std::min(difkit::DV_MAX_THREADS, difkit::DVGetProcessorCount());
    WorkerPlan plan;
    if (inOrder || all <= 1 || frames <= 1) {
        plan.threadsPerFrame = threads;
        return plan;
    }
    plan.workers = static_cast<int>(std::min<int64_t>(all, frames));
    plan.threadsPerFrame = all / plan.workers;  // 1: each frame on its worker's thread only
    return plan;
}

}  // namespace difkit_cli
