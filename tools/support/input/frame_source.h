// Where DV frames come from: a raw DV stream (file or standard input) or, when the tool
// is built with libavformat, the DV video stream of an AVI, QuickTime or Matroska file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace difkit_support {

struct Frame {
    std::vector<uint8_t> data;
    uint64_t offset = 0;     // byte offset in the input (-1 when unknown)
    uint32_t expected = 0;   // bytes a whole frame of its type has (0 when unknown)
    bool truncated = false;  // the input ended inside the frame
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Reads the next frame; false at the end of the input. Non-DV data between frames is
    // skipped with a warning; an unreadable input throws Failure.
    virtual bool Next(Frame* frame) = 0;
    // Estimated number of frames (0 when unknown, for example on a pipe).
    virtual int64_t EstimatedFrames() const { return 0; }
    // "raw DV", "AVI", ... for reports.
    virtual std::string Container() const = 0;
};

// Opens `path` ("-" is standard input). Throws Failure: kExitFailure when it cannot be
// opened or read, kExitNotDV when it holds no DV (empty, another kind of data, a
// container without a DV video stream).
std::unique_ptr<FrameSource> OpenInput(const std::string& path);

// Bytes of a whole frame whose first DIF block starts at `head` (`n` bytes available,
// at least 480 for a reliable answer); 0 when `head` does not start a DV frame.
uint32_t FrameBytesFromHeader(const uint8_t* head, size_t n);

// True when `p` (80 bytes or more available) looks like the first DIF block of a frame.
bool StartsFrame(const uint8_t* p, size_t n);

// True when the tool can read containers (built with libavformat).
bool HaveContainerSupport();

// Container reader; only in builds with libavformat (null otherwise).
std::unique_ptr<FrameSource> OpenContainer(const std::string& path);

}  // namespace difkit_support
