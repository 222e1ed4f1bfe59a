// SPDX-License-Identifier: BSD-2-Clause
// The frames bench/compare decodes: every clip of a directory, grouped by DV type. A
// clip's type comes from its name (<type>_<anything>.dv, as scripts/make-bench-clips.sh
// writes them) and is checked against each of its frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace difkit_compare {

struct DVTypeEntry {
    const char* name;   // clip name prefix: "sd625_420"
    const char* label;  // "625/50 4:2:0"
    int typeByte;       // detected type byte of its frames
    int codedHeight;    // lines; also separates 720-line frames from DV50 of the same size
    int displayWidth;   // width of the picture difkit writes (high definition resampled)
    int displayHeight;
};

// The nine DV types, in report order.
const std::vector<DVTypeEntry>& DVTypes();
const DVTypeEntry* FindDVType(const std::string& name);

struct ClipFrame {
    const uint8_t* data;  // `size` bytes followed by zeroed padding for libavcodec
    uint32_t size;
    std::string clip;  // file name, for messages
    int index;         // frame number in the clip
};

struct TypeFrames {
    const DVTypeEntry* type;
    std::vector<ClipFrame> frames;
    int clips = 0;
};

class ClipSet {
public:
    // Loads every *.dv file of `dir` whose name starts with a known type. Throws
    // std::runtime_error (naming the file) on a read error or a frame of another type.
    explicit ClipSet(const std::string& dir);

    // Frames of `type`, empty when the directory has none.
    const TypeFrames& Frames(const DVTypeEntry& type) const;
    int Files() const { return files_; }

private:
    std::vector<std::vector<uint8_t>> storage_;
    std::vector<TypeFrames> byType_;
    int files_ = 0;
};

}  // namespace difkit_compare
