// SPDX-License-Identifier: BSD-2-Clause
// DV in a container (QuickTime/MOV, Matroska, AVI) through libavformat: the DV frames
// copied as they are, the sound as 16-bit PCM, one stereo track per channel pair of the
// first frame, and the time code and recording date in the container's metadata where
// it has a place for them. The file is written under a temporary name and renamed by
// Commit() (see OutputFile); without Commit() nothing is left behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "info/frame_meta.h"

namespace difkit_cli {

// True when the tool was built with libavformat's headers and writes containers. The
// library is loaded when the first container is written (or by LoadContainerOutput);
// whether it can be is not asked here.
bool HaveContainerOutput();

// Loads libavformat for writing `name` now, so that a command fails before its work
// when the library cannot be loaded: throws Failure(kExitFailure) naming the library.
void LoadContainerOutput(const std::string& name);

// The container an output name's extension asks for: "mov" (.mov), "matroska" (.mkv),
// "avi" (.avi), any case; "" for any other name.
std::string ContainerFormatOf(const std::string& name);

struct ContainerInfo {
    std::string format;                 // "mov", "matroska" or "avi"
    difkit::DVTimecode timecode;        // of the first frame (when valid)
    difkit::DVRecordingDate recording;  // recording date and time (when valid)
    int audioPairs = 0, audioRate = 0;  // stereo tracks, and their sample rate
};

class ContainerWriter {
public:
    // Throws Failure(kExitFailure) when the file cannot be created, the build has no
    // libavformat or it cannot be loaded.
    ContainerWriter(const std::string& name, const ContainerInfo& info);
    ~ContainerWriter();
    ContainerWriter(const ContainerWriter&) = delete;
    ContainerWriter& operator=(const ContainerWriter&) = delete;

    // Appends one whole DV frame and its sound. The first frame sets the video format and
    // the audio tracks; a later frame of another type is refused (Failure).
    void Add(const uint8_t* frame, uint32_t size);
    // Completes the file and gives it its name.
    void Commit();

    struct State;

private:
    std::unique_ptr<State> s_;
};

}  // namespace difkit_cli
