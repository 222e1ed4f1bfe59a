// SPDX-License-Identifier: BSD-2-Clause
// Reads a regular file ahead of its consumer, on a thread of its own: the kernel's copy
// out of the page cache, most of the cost of reading DV from a cached file, then runs
// beside the parsing of the chunks before it instead of between them.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace difkit_support {

class ReadAhead {
public:
    // Reads `f` from its current position in chunks of `chunk` bytes, at most `depth`
    // chunks ahead of the consumer. The thread starts with the first Next(); `f` must not
    // be used otherwise until the ReadAhead is destroyed. `name` is for error messages.
    ReadAhead(FILE* f, std::string name, size_t chunk, int depth);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next chunk of the input, valid until the next call: its size, 0 at the end. A
    // read error is thrown (Failure, kExitFailure) after the chunks read before it. So is
    // a call in a process forked after the reading started (the reading thread stayed in
    // the parent); destroying the ReadAhead there is harmless.
    size_t Next(const uint8_t** data);

private:
    // What the reading thread shares with the consumer. Held apart so that a forked copy
    // can leave it alone: a condition variable that had a waiter in the parent never
    // finishes being destroyed in the child.
    struct State {
        std::vector<std::vector<uint8_t>> chunks;
        std::vector<size_t> sizes;
        uint64_t consumed = 0;  // chunks handed back by the consumer
        uint64_t filled = 0;    // chunks read
        bool holding = false;   // the consumer holds chunk `consumed`
        bool ended = false;     // no more chunks: end of input or `error`
        bool stop = false;
        int error = 0;  // errno of a read error
        std::mutex mutex;
        std::condition_variable readable, writable;
    };

    void Run();

    FILE* f_;
    std::string name_;
    std::unique_ptr<State> state_;
    std::unique_ptr<std::thread> thread_;
    pid_t owner_ = 0;  // the process the thread runs in
};

}  // namespace difkit_support
