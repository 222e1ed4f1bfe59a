// SPDX-License-Identifier: BSD-2-Clause
// Exit statuses, the failure that ends a command, and warnings: what the tool, the plugin
// and the bindings report in the same words.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace difkit_support {

enum ExitStatus : int {
    kExitOk = 0,
    kExitFailure = 1,  // the work could not be done (I/O, decode failure, ...)
    kExitUsage = 2,    // bad command line
    kExitDamaged = 3,  // scan found damage
    kExitNotDV = 4,    // the input is not DV at all
};

// A failure that ends the command: a one-line message (already naming the file) and the
// exit status to leave with.
class Failure : public std::runtime_error {
public:
    Failure(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// Writes "difkit: <message>" to stderr as one line.
void Warn(const std::string& message);

// While alive, the calling thread's Warn() lines are collected in `into` instead of
// written: a reader that runs ahead of the output keeps its messages until the frame
// they come before is written.
class WarningCapture {
public:
    explicit WarningCapture(std::vector<std::string>* into);
    ~WarningCapture();
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

private:
    std::vector<std::string>* previous_;
};

// Warn()s each collected line, then empties the list.
void WarnAll(std::vector<std::string>* lines);

}  // namespace difkit_support
