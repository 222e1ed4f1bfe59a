// SPDX-License-Identifier: BSD-2-Clause
// A file the tool writes. It is created under a temporary name beside its own and renamed
// to it by Commit(), so a run that fails leaves neither an empty nor a partial file; one
// that is not committed is removed. "-" is standard output, written as it goes; an
// existing name that is not a regular file (a device, a pipe) is written in place, and a
// symbolic link replaces the file it names.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace difkit_cli {

class OutputFile {
public:
    // Throws Failure: kExitFailure when the file cannot be created; kExitUsage for binary
    // data to standard output on a terminal.
    OutputFile(const std::string& name, bool binary);
    // True when `name` would be written under a temporary name and renamed (not standard
    // output, not a device or pipe written in place).
    static bool Replaces(const std::string& name);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    FILE* get() const { return f_; }
    // The name the data ends up under ("<stdout>" for standard output), for messages.
    const std::string& name() const { return name_; }
    bool ToStdout() const { return f_ == stdout; }

    // Throws Failure(kExitFailure) when writing fails.
    void Write(const void* data, size_t bytes);
    // Flushes and closes the file, still under its temporary name (removed when that
    // fails); throws Failure when that fails. Commit() is then only the rename, which
    // lets the file be written on one thread and named in order on another.
    void Close();
    // Flushes and closes the file (unless Close() did) and gives it its name; throws
    // Failure when that fails.
    void Commit();

private:
    std::string name_;
    std::string target_;  // the file replaced: the name, or the file a symbolic link names
    std::string temp_;    // the temporary name; empty when written in place
    FILE* f_ = nullptr;
};

// Output names the tool knows, by extension, ignoring case ("x.Y4M" ends in ".y4m").
bool HasExtension(const std::string& name, const char* extension);

// Throws Failure(kExitUsage) for an output name whose kind is not known, in the same words
// for every command: "cannot tell the output kind of 'x.mp3'; known: .wav, '-' (standard output)".
[[noreturn]] void RefuseOutputName(const std::string& name, const std::string& known);

}  // namespace difkit_cli
