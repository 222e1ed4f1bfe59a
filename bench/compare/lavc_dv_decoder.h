// SPDX-License-Identifier: BSD-2-Clause
// libavcodec's DV decoder behind its public API (send a packet, receive a frame), as
// the yardstick bench/compare measures difkit against. Decodes to libavcodec's own
// planar output; nothing is converted.
#pragma once

#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace difkit_compare {

class LavcDVDecoder {
public:
    // threads: 1 decodes on the calling thread; more use libavcodec's slice threads, so
    // one frame is spread over them as difkit spreads one frame.
    explicit LavcDVDecoder(int threads);
    ~LavcDVDecoder();
    LavcDVDecoder(const LavcDVDecoder&) = delete;
    LavcDVDecoder& operator=(const LavcDVDecoder&) = delete;

    // Decodes one frame (`data` padded as libavcodec asks); false when no picture came out.
    bool Decode(const uint8_t* data, uint32_t size);

    // The last picture: luma plane, its size and line pitch.
    const uint8_t* Luma() const;
    int LumaPitch() const;
    int Width() const;
    int Height() const;
    const AVFrame* Frame() const { return frame_; }

    static std::string Version();  // "59.37.100"

private:
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

}  // namespace difkit_compare
