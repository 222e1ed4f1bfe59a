// SPDX-License-Identifier: BSD-2-Clause
// Warnings on standard error, or collected per thread while a WarningCapture is alive.
#include <cstdio>

#include "support/failure.h"

namespace difkit_support {
namespace {
thread_local std::vector<std::string>* t_warningCapture = nullptr;
}  // namespace

void Warn(const std::string& message) {
    if (t_warningCapture) t_warningCapture->push_back(message);
    else std::fprintf(stderr, "difkit: %s\n", message.c_str());
}

WarningCapture::WarningCapture(std::vector<std::string>* into) : previous_(t_warningCapture) {
    t_warningCapture = into;
}

WarningCapture::~WarningCapture() { t_warningCapture = previous_; }

void WarnAll(std::vector<std::string>* lines) {
    for (const auto& line : *lines) Warn(line);
    lines->clear();
}

}  // namespace difkit_support
