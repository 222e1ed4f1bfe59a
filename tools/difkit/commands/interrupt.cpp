// SPDX-License-Identifier: BSD-2-Clause
// Interrupt requests.
#include "commands/interrupt.h"

#include <csignal>

namespace difkit_cli {
namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void OnSignal(int sig) { caught = sig; }

}  // namespace

void CatchInterrupts() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

int Interrupted() { return caught; }

int InterruptedExitStatus() { return 128 + caught; }

}  // namespace difkit_cli
