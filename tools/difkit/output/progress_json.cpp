// SPDX-License-Identifier: BSD-2-Clause
// Progress as JSON lines.
#include "output/progress_json.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace difkit_cli {

ProgressJson::ProgressJson(int64_t total, bool enabled) : total_(total), enabled_(enabled) {
    start_ = last_ = std::chrono::steady_clock::now();
}

void ProgressJson::Update(int64_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(500)) return;
    last_ = now;
    Print(done);
}

void ProgressJson::Done(int64_t done) {
    if (enabled_) Print(done);
    enabled_ = false;
}

void ProgressJson::Print(int64_t done) {
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double fps = secs > 0 ? double(done) / secs : 0.0;
    const bool known = total_ > 0 && done <= total_;
    nlohmann::json j{
        {"frames_done", done},
        {"frames_total", known ? nlohmann::json(total_) : nlohmann::json(nullptr)},
        {"fps", fps},
        {"eta_seconds", known && fps > 0 ? nlohmann::json(double(total_ - done) / fps) : nlohmann::json(nullptr)}};
    std::fprintf(stderr, "%s\n", j.dump().c_str());
    std::fflush(stderr);
}

}  // namespace difkit_cli
