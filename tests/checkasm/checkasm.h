// SPDX-License-Identifier: BSD-2-Clause
// The kernel check tool: every SIMD kernel against its scalar twin, byte for byte, on
// random and extreme inputs, with guard bytes around every output. `--bench` times both.
//
// A kernel family adds itself with one registrar in its own file:
//   static checkasm::Registrar reg("idct", checkIdct);
// and reports through the Context: ctx.fail(...) for a mismatch, ctx.listKernel(...)
// for --list, ctx.reportBench(...) when ctx.bench is set.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace checkasm {

// xorshift64*: fixed, reproducible sequence from the seed.
struct Rng {
    uint64_t state;
    uint32_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<uint32_t>((state * 2685821657736338717ull) >> 32);
    }
    // Uniform in [lo, hi].
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
};

struct Context {
    Rng rng;
    uint64_t seed;
    bool bench = false;
    bool list = false;
    int failures = 0;
    const char* family = "";

    // Records a mismatch; prints the family, the message and the seed.
    void fail(const char* fmt, ...)
#if defined(__MINGW32__)
        __attribute__((format(gnu_printf, 2, 3)))  // mingw's C++ stdio is the C99 one
#elif defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // --list: the kernel's name and which version the dispatch table holds.
    void listKernel(const char* kernel, const char* choice);
    // --bench: nanoseconds per call of the scalar and the SIMD version.
    void reportBench(const char* kernel, double scalarNs, double simdNs);
};

// Nanoseconds per call of f(), best of 5 runs of `iters` calls.
template <class F>
double timeNs(F&& f, int iters) {
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < iters; ++i) f();
        auto t1 = std::chrono::steady_clock::now();
        double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / iters;
        if (ns < best) best = ns;
    }
    return best;
}

using CheckFn = void (*)(Context& ctx);

struct Registrar {
    Registrar(const char* name, CheckFn fn);
};

}  // namespace checkasm
