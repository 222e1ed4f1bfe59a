// SPDX-License-Identifier: BSD-2-Clause
// Machine-readable progress: one JSON object per line on standard error,
//   {"frames_done":1200,"frames_total":9000,"fps":5230.1,"eta_seconds":1.5}
// (frames_total and eta_seconds null when the total is not known), at most twice a second
// and once at the end.
#pragma once

#include <chrono>
#include <cstdint>

namespace difkit_cli {

class ProgressJson {
public:
    ProgressJson(int64_t total, bool enabled);
    void Update(int64_t done);
    void Done(int64_t done);  // the final line

private:
    void Print(int64_t done);
    int64_t total_;
    bool enabled_;
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace difkit_cli
