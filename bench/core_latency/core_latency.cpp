// SPDX-License-Identifier: BSD-2-Clause
// Core-to-core latency: for every pair of the CPUs this process may run on, two threads
// pinned to them pass a cache line back and forth; prints the one-way time (half a round
// trip, median of five runs) in nanoseconds. It tells how far apart the cores are that a
// many-thread measurement runs on: a frame shared by eight threads moves cache lines
// between them, and on a virtual machine whose CPUs span several cache domains that
// costs several times what it does on one die.
//
//   core_latency [--trips N] [--cpus LIST]    (LIST as 0-7 or 0,2,4; default: all allowed)
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct alignas(64) Line {
    std::atomic<int> value{0};
};

bool pin(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// One-way latency between cpus a and b, in nanoseconds.
double oneWay(int a, int b, int trips) {
    Line line;
    std::thread echo([&] {
        pin(b);
        for (int r = 0; r < trips; ++r) {
            while (line.value.load(std::memory_order_acquire) != 2 * r + 1) {}
            line.value.store(2 * r + 2, std::memory_order_release);
        }
    });
    pin(a);
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < trips; ++r) {
        line.value.store(2 * r + 1, std::memory_order_release);
        while (line.value.load(std::memory_order_acquire) != 2 * r + 2) {}
    }
    const auto end = std::chrono::steady_clock::now();
    echo.join();
    return std::chrono::duration<double, std::nano>(end - start).count() / trips / 2;
}

std::vector<int> parseCpus(const char* list) {
    std::vector<int> cpus;
    std::string s(list);
    size_t at = 0;
    while (at < s.size()) {
        size_t comma = s.find(',', at);
        if (comma == std::string::npos) comma = s.size();
        const std::string part = s.substr(at, comma - at);
        const size_t dash = part.find('-');
        const int lo = std::atoi(part.c_str());
        const int hi = dash == std::string::npos ? lo : std::atoi(part.c_str() + dash + 1);
        for (int c = lo; c <= hi; ++c) cpus.push_back(c);
        at = comma + 1;
    }
    return cpus;
}

}  // namespace

int main(int argc, char** argv) {
    int trips = 20000;
    std::vector<int> cpus;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--trips") && i + 1 < argc) {
            trips = std::max(100, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--cpus") && i + 1 < argc) {
            cpus = parseCpus(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: core_latency [--trips N] [--cpus LIST]\n");
            return 2;
        }
    }
    if (cpus.empty()) {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) cpus.push_back(c);
    }
    std::printf("one-way core-to-core latency, ns (median of 5 x %d round trips)\n%5s", trips, "");
    for (int b : cpus) std::printf("%5d", b);
    std::printf("\n");
    for (int a : cpus) {
        std::printf("%5d", a);
        for (int b : cpus) {
            if (a == b) {
                std::printf("%5s", "-");
                continue;
            }
            double runs[5];
            for (double& r : runs) r = oneWay(a, b, trips);
            std::sort(runs, runs + 5);
            std::printf("%5.0f", runs[2]);
        }
        std::printf("\n");
    }
    return 0;
}
