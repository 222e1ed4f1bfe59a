// SPDX-License-Identifier: BSD-2-Clause
// SIGINT and SIGTERM as a request to stop: the command finishes the frames in flight and
// completes its outputs instead of dying with them half written.
#pragma once

namespace difkit_cli {

// Catches SIGINT and SIGTERM from now on (once per process is enough).
void CatchInterrupts();
// The signal caught (SIGINT or SIGTERM), or 0.
int Interrupted();
// 128 + the signal: the exit status of a command stopped by it.
int InterruptedExitStatus();

}  // namespace difkit_cli
