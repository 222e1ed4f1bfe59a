// SPDX-License-Identifier: BSD-2-Clause
#include "support/input/read_ahead.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/failure.h"

namespace difkit_support {

ReadAhead::ReadAhead(FILE* f, std::string name, size_t chunk, int depth)
    : f_(f), name_(std::move(name)), state_(std::make_unique<State>()) {
    state_->chunks.assign(static_cast<size_t>(depth < 2 ? 2 : depth), std::vector<uint8_t>(chunk));
    state_->sizes.assign(state_->chunks.size(), 0);
}

ReadAhead::~ReadAhead() {
    if (!thread_) return;
    if (getpid() != owner_) {
        // A forked copy: the thread, and whatever it held, stayed in the parent.
        (void)thread_.release();
        (void)state_.release();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stop = true;
    }
    state_->writable.notify_all();
    thread_->join();
}

size_t ReadAhead::Next(const uint8_t** data) {
    if (!thread_) {
        owner_ = getpid();
        thread_ = std::make_unique<std::thread>(&ReadAhead::Run, this);
    } else if (getpid() != owner_) {
        throw Failure(kExitFailure,
                      name_ + ": read in a process forked after the reading started; open it again there");
    }
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.holding) {
        s.holding = false;
        ++s.consumed;
        s.writable.notify_one();
    }
    s.readable.wait(lock, [&] { return s.filled > s.consumed || s.ended; });
    if (s.filled > s.consumed) {
        const size_t i = static_cast<size_t>(s.consumed % s.chunks.size());
        s.holding = true;
        *data = s.chunks[i].data();
        return s.sizes[i];
    }
    if (s.error) throw Failure(kExitFailure, name_ + ": read error: " + std::strerror(s.error));
    return 0;
}

void ReadAhead::Run() {
    State& s = *state_;
    for (;;) {
        size_t i;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            s.writable.wait(lock, [&] { return s.stop || s.filled - s.consumed < s.chunks.size(); });
            if (s.stop) return;
            i = static_cast<size_t>(s.filled % s.chunks.size());
        }
        // A short read is followed by another, as the reads it replaces were: only a read
        // of nothing ends the input.
        const size_t got = std::fread(s.chunks[i].data(), 1, s.chunks[i].size(), f_);
        const int error = got == 0 && std::ferror(f_) ? (errno ? errno : EIO) : 0;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (got) {
                s.sizes[i] = got;
                ++s.filled;
            } else {
                s.error = error;
                s.ended = true;
            }
        }
        s.readable.notify_one();
        if (!got) return;
    }
}

}  // namespace difkit_support
