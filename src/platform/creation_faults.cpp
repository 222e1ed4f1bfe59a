// SPDX-License-Identifier: BSD-2-Clause
// The test hook that fails thread and event creations, shared by both backends.
#include <atomic>

#include "platform/platform.h"

namespace difkit {

namespace {
std::atomic<int> g_failCreations{0};
}  // namespace

void DVPlatformFailCreations(int count) { g_failCreations.store(count > 0 ? count : 0); }

bool DVPlatformCreationShouldFail() {
    int n = g_failCreations.load();
    while (n > 0) {
        if (g_failCreations.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}

}  // namespace difkit
