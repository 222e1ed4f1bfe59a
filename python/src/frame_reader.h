// SPDX-License-Identifier: BSD-2-Clause
// Frames by number from one input: a raw DIF stream (stream reader) or the DV track of a
// container. Frames are copies that outlive the reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stream/stream_frame.h"

namespace difkit_python {

struct FrameData {
    std::vector<uint8_t> bytes;
    std::string source;  // the input's name, for messages
    int64_t index = 0;
    int64_t offset = -1;        // byte offset in the input (-1 when unknown)
    uint32_t expected = 0;      // bytes of a whole frame of its type (0 when unknown)
    bool truncated = false;     // the input ended inside the frame
    uint32_t filledBlocks = 0;  // blocks the stream reader filled in (lost in transfer)
    // The rest of the stream reader's record, for the frame's QC record.
    uint32_t repeatedBlocks = 0, wrongIdBlocks = 0, lostBefore = 0;
    uint64_t junkBefore = 0;
    int blocksPerSequence = 0;
    std::vector<uint8_t> blockState;  // a DVBlockState per block of a whole frame; empty when not kept
};
using FramePtr = std::shared_ptr<const FrameData>;

class FrameReader {
public:
    virtual ~FrameReader() = default;
    // Frames of the input; -1 when unknown (a stream that cannot seek).
    virtual int64_t Count() const = 0;
    // Frame `index` and the frame before it (null for the first); false past the end. On
    // an input of unknown length only the next frame in order can be read (others throw
    // std::out_of_range).
    virtual bool Read(int64_t index, FramePtr* frame, FramePtr* before) = 0;
    // The frame Read gives next without going back (where an input of unknown length is).
    virtual int64_t NextIndex() const = 0;
    // "raw DV", "AVI", ...
    virtual std::string Container() const = 0;
    // The stream reader's counts over the whole input (raw DV read to its end only).
    virtual const difkit::DVStreamSummary* Summary() const { return nullptr; }
};

class ByteInput;
// A raw DIF stream on the stream reader. A seekable input is read once to index its
// frames (throws NotDVFailure when it holds none); one that cannot seek is checked for a
// first frame. Throws FileFailure for read errors.
std::unique_ptr<FrameReader> OpenRawStream(std::unique_ptr<ByteInput> input);
// The DV track of an AVI, QuickTime/MOV or Matroska file (its frames counted on open).
std::unique_ptr<FrameReader> OpenContainerFile(const std::string& path);

// What the first bytes of a file name: an AVI, QuickTime/MOV or Matroska file ("" for
// none: raw DV or something else).
std::string ContainerKind(const uint8_t* head, size_t n);

}  // namespace difkit_python
