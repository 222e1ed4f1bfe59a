// SPDX-License-Identifier: BSD-2-Clause
#include "support/input/pipeline_input.h"

#include "support/failure.h"

namespace difkit_support {

bool PipelineInput::Next(Frame* frame) {
    if (error_) return false;
    WarningCapture capture(&warnings_);
    try {
        return source_->Next(frame);
    } catch (...) {
        error_ = std::current_exception();
        return false;
    }
}

void PipelineInput::TakeWarnings(std::vector<std::string>* into) {
    into->clear();
    into->swap(warnings_);
}

void PipelineInput::Finish() {
    WarnAll(&warnings_);
    if (error_) std::rethrow_exception(error_);
}

}  // namespace difkit_support
