// SPDX-License-Identifier: BSD-2-Clause
// The most threads one decode uses: the caller's and up to seven workers. Every layer that
// sizes per-thread records or checks a requested thread count uses this one value.
#pragma once

namespace difkit {

constexpr int DV_MAX_THREADS = 8;

}  // namespace difkit
