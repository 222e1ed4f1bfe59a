// SPDX-License-Identifier: BSD-2-Clause
// Where a Reader's raw bytes come from: a file opened by its path, or a Python binary
// file object (read with readinto, or read, under the GIL it takes itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace difkit_python {

class ByteInput {
public:
    virtual ~ByteInput() = default;
    // Up to `capacity` bytes into `buffer`: the count read, 0 at the end. Throws
    // ReadFailure when the input cannot be read.
    virtual size_t Read(uint8_t* buffer, size_t capacity) = 0;
    virtual bool Seekable() const = 0;
    // Moves to `offset` (only when Seekable); throws ReadFailure on failure.
    virtual void Seek(uint64_t offset) = 0;
    // The name messages start with: the path, or the file object's name.
    virtual const std::string& Name() const = 0;
};

// Opens `path` for reading; throws FileFailure (errno and the tool's message) when it
// cannot be opened or is a directory.
std::unique_ptr<ByteInput> OpenPath(const std::string& path);
// Reads `file` (a Python object with read or readinto); the caller holds the GIL. The
// input holds a reference to it and takes the GIL for every call.
std::unique_ptr<ByteInput> WrapPythonFile(void* file);

}  // namespace difkit_python
