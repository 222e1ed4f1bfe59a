// SPDX-License-Identifier: BSD-2-Clause
// Frames read for a frame pipeline. The reader's warnings are held for the next frame,
// so they print in order with that frame's own messages, and a read error ends the input
// but is raised only by Finish(), once the frames before it are out.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "support/input/frame_source.h"

namespace difkit_support {

class PipelineInput {
public:
    explicit PipelineInput(FrameSource* source) : source_(source) {}

    // The next frame; false at the end of the input or on a read error.
    bool Next(Frame* frame);
    // Moves the warnings given since the last call into `into`.
    void TakeWarnings(std::vector<std::string>* into);
    // Prints the warnings left over and raises the read error, if there was one.
    void Finish();

private:
    FrameSource* source_;
    std::vector<std::string> warnings_;
    std::exception_ptr error_;
};

}  // namespace difkit_support
