// SPDX-License-Identifier: BSD-2-Clause
// Reading back a container through ffprobe and ffmpeg.
#include "support/container_readback.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/fixtures.h"

namespace difkit_test {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first "TAG:timecode=..." line (any case) of ffprobe's tag listing.
std::string TimecodeTag(const std::string& listing) {
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == "tag:timecode") return line.substr(eq + 1);
    }
    return "";
}

}  // namespace

bool ReadBackContainer(const std::string& file, const std::string& dir, ContainerReadBack* out) {
    *out = ContainerReadBack();
    const std::string q = "'" + file + "'";
    if (RunCommand("ffprobe -v error -of json -show_streams -show_format " + q, &out->probe) != 0) return false;
    std::string tags;
    if (RunCommand("ffprobe -v error -of default=nw=1 -show_entries format_tags:stream_tags " + q, &tags) != 0)
        return false;
    out->timecode = TimecodeTag(tags);
    const std::string video = dir + "/readback_video", audio = dir + "/readback_audio";
    if (RunCommand("ffmpeg -v error -y -i " + q + " -map 0:v -c copy -f rawvideo '" + video +
                   "' -map 0:a -c copy -f s16le '" + audio + "'") != 0)
        return false;
    out->video = Slurp(video);
    out->audio = Slurp(audio);
    return true;
}

}  // namespace difkit_test
