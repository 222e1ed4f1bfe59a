// SPDX-License-Identifier: BSD-2-Clause
#include "support/input/read_ahead.h"

#include <cerrno>
#include <cstring>

#include "support/failure.h"

namespace difkit_support {

ReadAhead::ReadAhead(FILE* f, std::string name, size_t chunk, int depth)
    : f_(f),
      name_(std::move(name)),
      chunks_(static_cast<size_t>(depth < 2 ? 2 : depth), std::vector<uint8_t>(chunk)),
      sizes_(chunks_.size()) {}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    writable_.notify_all();
    if (thread_.joinable()) thread_.join();
}

size_t ReadAhead::Next(const uint8_t** data) {
    if (!thread_.joinable() && !ended_) thread_ = std::thread(&ReadAhead::Run, this);
    std::unique_lock<std::mutex> lock(mutex_);
    if (holding_) {
        holding_ = false;
        ++consumed_;
        writable_.notify_one();
    }
    readable_.wait(lock, [&] { return filled_ > consumed_ || ended_; });
    if (filled_ > consumed_) {
        const size_t i = static_cast<size_t>(consumed_ % chunks_.size());
        holding_ = true;
        *data = chunks_[i].data();
        return sizes_[i];
    }
    if (error_) throw Failure(kExitFailure, name_ + ": read error: " + std::strerror(error_));
    return 0;
}

void ReadAhead::Run() {
    for (;;) {
        size_t i;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            writable_.wait(lock, [&] { return stop_ || filled_ - consumed_ < chunks_.size(); });
            if (stop_) return;
            i = static_cast<size_t>(filled_ % chunks_.size());
        }
        // A short read is followed by another, as the reads it replaces were: only a read
        // of nothing ends the input.
        const size_t got = std::fread(chunks_[i].data(), 1, chunks_[i].size(), f_);
        const int error = got == 0 && std::ferror(f_) ? (errno ? errno : EIO) : 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (got) {
                sizes_[i] = got;
                ++filled_;
            } else {
                error_ = error;
                ended_ = true;
            }
        }
        readable_.notify_one();
        if (!got) return;
    }
}

}  // namespace difkit_support
