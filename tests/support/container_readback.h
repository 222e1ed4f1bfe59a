// SPDX-License-Identifier: BSD-2-Clause
// A container the tool wrote, read back through ffprobe and ffmpeg (black boxes): what
// ffprobe says of it, its time code, and its video and sound copied out as stored.
#pragma once

#include <string>

namespace difkit_test {

struct ContainerReadBack {
    std::string probe;     // ffprobe's JSON: -show_streams -show_format
    std::string timecode;  // where the container keeps it (a format tag, or a stream's: a QuickTime time code track);
                           // "" without
    std::string video;     // the video stream's packets, one after another
    std::string audio;     // the sound as stored (16-bit PCM), copied out like the video
};

// Reads `file` back, copying its streams out into `dir`; false when ffprobe or ffmpeg fails.
bool ReadBackContainer(const std::string& file, const std::string& dir, ContainerReadBack* out);

}  // namespace difkit_test
