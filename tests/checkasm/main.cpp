// SPDX-License-Identifier: BSD-2-Clause
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "checkasm.h"

namespace checkasm {

namespace {
struct Family {
    const char* name;
    CheckFn fn;
};
std::vector<Family>& families() {
    static std::vector<Family> f;
    return f;
}
}  // namespace

Registrar::Registrar(const char* name, CheckFn fn) { families().push_back({name, fn}); }

void Context::fail(const char* fmt, ...) {
    ++failures;
    if (failures > 20) return;  // enough to see the pattern
    std::fprintf(stderr, "FAIL [%s] ", family);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, " (seed %llu)\n", static_cast<unsigned long long>(seed));
}

void Context::listKernel(const char* kernel, const char* choice) {
    std::printf("%-12s %-28s %s\n", family, kernel, choice);
}

void Context::reportBench(const char* kernel, double scalarNs, double simdNs) {
    std::printf("%-12s %-28s scalar %9.1f ns  simd %9.1f ns  x%.2f\n", family, kernel, scalarNs, simdNs,
                simdNs > 0 ? scalarNs / simdNs : 0.0);
}

}  // namespace checkasm

int main(int argc, char** argv) {
    using namespace checkasm;
    Context ctx;
    ctx.seed = 20261230;
    const char* filter = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--bench")) {
            ctx.bench = true;
        } else if (!std::strcmp(argv[i], "--list")) {
            ctx.list = true;
        } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
            ctx.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--help")) {
            std::printf("usage: checkasm [--bench] [--list] [--seed N] [family]\n");
            return 0;
        } else {
            filter = argv[i];
        }
    }
    int total = 0;
    for (const Family& f : families()) {
        if (filter && std::strcmp(filter, f.name) != 0) continue;
        ctx.family = f.name;
        ctx.rng.state = ctx.seed * 0x9E3779B97F4A7C15ull + 1;
        int before = ctx.failures;
        f.fn(ctx);
        if (!ctx.list && !ctx.bench) std::printf("%-12s %s\n", f.name, ctx.failures == before ? "ok" : "FAILED");
        ++total;
    }
    if (total == 0) {
        std::fprintf(stderr, "checkasm: no kernel family matched\n");
        return 1;
    }
    if (ctx.failures) {
        std::fprintf(stderr, "checkasm: %d mismatches (seed %llu)\n", ctx.failures,
                     static_cast<unsigned long long>(ctx.seed));
        return 1;
    }
    return 0;
}
