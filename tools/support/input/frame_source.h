// SPDX-License-Identifier: BSD-2-Clause
// Where DV frames come from: a raw DV stream (file or standard input) or, when the tool
// is built with libavformat, the DV video stream of an AVI, QuickTime or Matroska file.
// Either way every frame is cut and assembled by the library's DIF stream reader, so a
// frame is always whole-size and carries the record of what its transfer lost.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stream/stream_frame.h"

namespace difkit_support {

// What the stream reader recorded of one frame's blocks.
struct FrameBlocks {
    uint32_t blocks = 0;    // of a whole frame of its type
    uint32_t present = 0;   // received (with a corrupted ID included)
    uint32_t missing = 0;   // not received: filled in by the reader
    uint32_t repeated = 0;  // further copies dropped
    uint32_t wrongId = 0;   // received with a corrupted ID, placed where the sequence predicts
    uint32_t stray = 0;     // IDs outside the frame's type, dropped
    bool headerFilled = false, subcodeFilled = false, vauxFilled = false;  // of the first DIF sequence
    int channels = 0;
    int sequencesPerChannel = 0;
    std::vector<difkit::DVSequenceBlocks> perSequence;  // channel c, sequence s: c x sequencesPerChannel + s
    std::vector<uint8_t> blockState;                    // difkit::DVBlockState per block, in frame order
};

struct Frame {
    std::vector<uint8_t> data;  // a whole frame; its lost blocks filled in
    uint64_t offset = 0;        // input offset of its first block read (UINT64_MAX when unknown)
    uint64_t end = 0;           // one past its last block read (UINT64_MAX when unknown)
    uint32_t expected = 0;      // bytes of a whole frame of its type (data.size())
    bool truncated = false;     // the input ended inside the frame: its last blocks are missing
    FrameBlocks blocks;
    uint64_t junkBefore = 0;               // non-DV bytes between the previous frame and this one
    uint32_t lostBefore = 0;               // frames lost between the previous frame and this one
    std::vector<difkit::DVJunkSpan> junk;  // non-DV spans from the previous frame's end to this one's

    // Blocks of the frame that the transfer lost (the input ending inside it included).
    bool Incomplete() const { return blocks.missing > 0; }
};

// What the reader found beside the frames, over the whole input.
struct InputTotals {
    uint64_t bytes = 0;
    uint64_t junkSpans = 0, junkBytes = 0;
    uint64_t lostFrames = 0;
    uint64_t lostAfter = 0;     // frames cut too short to read after the last frame
    uint64_t trailingJunk = 0;  // non-DV bytes after the last frame
    std::vector<difkit::DVJunkSpan> trailingSpans;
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
    // Junk and lost frames so far; complete once Next() has returned false.
    virtual const InputTotals& Totals() const = 0;
};

// Opens `path` ("-" is standard input). Throws Failure: kExitFailure when it cannot be
// opened or read, kExitNotDV when it holds no DV (empty, shorter than one DIF sequence,
// another kind of data, a container without a DV video stream or one this build cannot
// read). `readAhead`: a raw DV regular file is read by a thread of its own while the
// stream reader cuts frames; that is faster when the caller's own work per frame is light
// (a scan: about a third more frames a second) and slower when every core is busy
// decoding (a few per cent), so only the light commands ask for it.
std::unique_ptr<FrameSource> OpenInput(const std::string& path, bool readAhead = false);

// True when the build reads containers: it was compiled with libavformat's headers. The
// library itself is loaded when the first container is opened (support/avlib), so this
// says nothing about whether it can be loaded now; asking costs no load.
bool HaveContainerSupport();

// The libavformat soname the build loads for containers ("libavformat.so.59"); "" without
// container support.
std::string ContainerLibrary();

// Container reader for the file `path`, named `name` in messages; only in builds with
// libavformat (null otherwise). Throws Failure(kExitFailure) naming the library when
// libavformat, libavcodec or libavutil, or a function of theirs, cannot be loaded.
std::unique_ptr<FrameSource> OpenContainer(const std::string& path, const std::string& name);

// Copies the reader's frame into `frame`, warning (under `name`) about the junk and the
// frames lost before it. `base` is added to the reader's offsets (a container packet's
// position; UINT64_MAX when unknown).
void TakeStreamFrame(const difkit::DVStreamFrame& f, uint64_t base, const std::string& name, Frame* frame);

// The same without the bytes (frame->data is left as it is), for a source that takes
// them from the reader with DVStreamReader::TakeFrameBytes.
void TakeStreamRecord(const difkit::DVStreamFrame& f, uint64_t base, const std::string& name, Frame* frame);

// The one-line reason an input that gave no frame is not DV.
std::string NotDVReason(const difkit::DVStreamSummary& s);

// The reader's record of `frame` again, pointing into `frame` (valid while it lives), for
// the library's consumers of that record (the QC record). The type is left 0.
difkit::DVStreamFrame StreamRecordOf(const Frame& frame);

}  // namespace difkit_support
