// SPDX-License-Identifier: BSD-2-Clause
// Whole inputs through a stream reader.
#include "stream/stream_source.h"

#include <vector>

namespace difkit {
namespace {

constexpr size_t kDefaultChunk = size_t{1} << 20;
constexpr size_t kMaxChunk = size_t{16} << 20;

long readFile(void* context, uint8_t* buffer, size_t capacity) {
    std::FILE* file = static_cast<std::FILE*>(context);
    const size_t n = std::fread(buffer, 1, capacity, file);
    if (n == 0 && std::ferror(file)) return -1;
    return static_cast<long>(n);
}

// Hands out every ready frame; false when onFrame asked to stop.
bool drain(DVStreamReader& reader, DVStreamFrameFn onFrame, void* context) {
    while (const DVStreamFrame* f = reader.Next())
        if (!onFrame(context, *f)) return false;
    return true;
}

}  // namespace

DVStreamReadResult DVReadStream(DVStreamReader& reader, DVStreamReadFn read, void* readContext, DVStreamFrameFn onFrame,
                                void* frameContext, size_t chunkBytes) {
    reader.Reset();
    if (chunkBytes == 0) chunkBytes = kDefaultChunk;
    if (chunkBytes > kMaxChunk) chunkBytes = kMaxChunk;
    std::vector<uint8_t> buffer(chunkBytes);
    bool failed = false;
    for (;;) {
        const long got = read(readContext, buffer.data(), buffer.size());
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        const uint8_t* p = buffer.data();
        size_t n = static_cast<size_t>(got) < buffer.size() ? static_cast<size_t>(got) : buffer.size();
        while (n > 0) {
            const size_t used = reader.Feed(p, n);
            p += used;
            n -= used;
            if (!drain(reader, onFrame, frameContext)) return DVStreamReadResult::kStopped;
        }
    }
    reader.Finish();
    if (!drain(reader, onFrame, frameContext)) return DVStreamReadResult::kStopped;
    return failed ? DVStreamReadResult::kReadError : DVStreamReadResult::kEnd;
}

DVStreamReadResult DVReadStreamFile(DVStreamReader& reader, std::FILE* file, DVStreamFrameFn onFrame,
                                    void* frameContext, size_t chunkBytes) {
    return DVReadStream(reader, readFile, file, onFrame, frameContext, chunkBytes);
}

}  // namespace difkit
