// SPDX-License-Identifier: BSD-2-Clause
// Reads a regular file ahead of its consumer, on a thread of its own: the kernel's copy
// out of the page cache, most of the cost of reading DV from a cached file, then runs
// beside the parsing of the chunks before it instead of between them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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
    // read error is thrown (Failure, kExitFailure) after the chunks read before it.
    size_t Next(const uint8_t** data);

private:
    void Run();

    FILE* f_;
    std::string name_;
    std::vector<std::vector<uint8_t>> chunks_;
    std::vector<size_t> sizes_;
    uint64_t consumed_ = 0;  // chunks handed back by the consumer
    uint64_t filled_ = 0;    // chunks read
    bool holding_ = false;   // the consumer holds chunk consumed_
    bool ended_ = false;     // no more chunks: end of input or error_
    bool stop_ = false;
    int error_ = 0;  // errno of a read error
    std::mutex mutex_;
    std::condition_variable readable_, writable_;
    std::thread thread_;
};

}  // namespace difkit_support
