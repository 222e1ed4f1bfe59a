// SPDX-License-Identifier: BSD-2-Clause
// Progress line on standard error for long work: frames done, frames per second and the
// time left. Shown only when standard error is a terminal and not turned off.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace difkit_support {

class Progress {
public:
    Progress(std::string what, int64_t total, bool quiet);
    ~Progress();
    void Update(int64_t done);
    void Done();  // clears the line

private:
    std::string what_;
    int64_t total_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace difkit_support
