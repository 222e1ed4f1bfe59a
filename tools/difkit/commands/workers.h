// SPDX-License-Identifier: BSD-2-Clause
// How a command spreads a file's frames over the machine: several frames in flight, each
// on its own decoder and worker, or one frame after another on one decoder.
#pragma once

#include <cstdint>

namespace difkit_cli {

struct WorkerPlan {
    int workers = 1;          // frames in flight, each on its worker's decoder
    int threadsPerFrame = 0;  // threads of one decode (0: all, at most difkit::DV_MAX_THREADS)
    bool InOrder() const { return workers == 1; }
};

// `threads`: the --threads option (0: every processor, at most difkit::DV_MAX_THREADS);
// `frames`: how many frames the run decodes at most; `inOrder`: the frames must decode one
// after another on one decoder (each needs the picture of the one before). In order, or
// for a single frame, one decoder gets every thread; otherwise the threads are shared out.
WorkerPlan PlanWorkers(int threads, int64_t frames, bool inOrder);

}  // namespace difkit_cli
