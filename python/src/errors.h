// SPDX-License-Identifier: BSD-2-Clause
// The failures the binding raises, as C++ exceptions that the module turns into Python
// ones: NotDVError, DecodeError (with the frame number), OSError (with errno).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace difkit_python {

// The input holds no DV frames.
class NotDVFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Frame `frame` could not be decoded.
class DecodeFailure : public std::runtime_error {
public:
    DecodeFailure(int64_t frame, const std::string& message) : std::runtime_error(message), frame_(frame) {}
    int64_t frame() const { return frame_; }

private:
    int64_t frame_;
};

// A file could not be opened, read or positioned; `error` is the errno value (0 unknown).
class FileFailure : public std::runtime_error {
public:
    FileFailure(int error, const std::string& message) : std::runtime_error(message), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

}  // namespace difkit_python
