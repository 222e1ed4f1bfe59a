// SPDX-License-Identifier: BSD-2-Clause
// Running a DVStreamReader over a whole input: a read callback or a FILE*, frames handed
// to a callback in order. For the tool and host integrations that pull their input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "stream/stream_reader.h"

namespace difkit {

// Reads up to `capacity` bytes into `buffer`: the count read, 0 at the end of the input,
// negative on a read error.
using DVStreamReadFn = long (*)(void* context, uint8_t* buffer, size_t capacity);
// Receives one frame (valid during the call only); false stops the reading.
using DVStreamFrameFn = bool (*)(void* context, const DVStreamFrame& frame);

enum class DVStreamReadResult : uint8_t {
    kEnd,        // the input ended; every frame was handed over, reader.Summary() is final
    kStopped,    // onFrame returned false (the reader is left mid-stream)
    kReadError,  // `read` failed; the frames before the failure were handed over and the
                 // reader was finished, so Summary() covers the bytes read
};

// Resets `reader`, then reads the input through `read` in chunks of `chunkBytes` (1 byte
// to 16 MB; 0 means 1 MB) from one buffer allocated for the call, and hands every frame
// to `onFrame`.
DVStreamReadResult DVReadStream(DVStreamReader& reader, DVStreamReadFn read, void* readContext, DVStreamFrameFn onFrame,
                                void* frameContext, size_t chunkBytes = 0);

// The same from an open FILE* (a file or a pipe, e.g. stdin), read with fread until its
// end; a read error is ferror(file).
DVStreamReadResult DVReadStreamFile(DVStreamReader& reader, std::FILE* file, DVStreamFrameFn onFrame,
                                    void* frameContext, size_t chunkBytes = 0);

}  // namespace difkit
