// SPDX-License-Identifier: BSD-2-Clause
// A decoder that owns a library handle and a destination picture: decodes frames into
// pictures of one output format at the size each frame asks for.
#pragma once

#include <difkit/difkit.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/damage_map.h"
#include "decode/segment_check.h"
#include "support/decode_settings.h"
#include "support/frame_desc.h"
#include "support/output_format.h"

namespace difkit_support {

// A packed picture without padding, as the writers encode it.
class PictureView {
public:
    PictureView(const uint8_t* data, int width, int height, const OutputFormat& format)
        : data_(data), width_(width), height_(height), format_(&format) {}
    const uint8_t* Data() const { return data_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Pitch() const { return width_ * format_->bytesPerPixel; }
    size_t Bytes() const { return static_cast<size_t>(Pitch()) * height_; }
    const OutputFormat& Format() const { return *format_; }

private:
    const uint8_t* data_;
    int width_, height_;
    const OutputFormat* format_;
};

class PictureDecoder {
public:
    PictureDecoder(const OutputFormat& format, const DecodeSettings& settings);
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    // Decodes one frame into the picture buffer (resized to the frame's size); returns the
    // library's status (0 failed, 1 clean, 2 damaged). With concealment, macroblocks with
    // bitstream errors are concealed as damaged ones are (and counted damaged). With concealment, a frame whose
    // every macroblock was damaged is status 0 but written (Written()).
    int Decode(const uint8_t* frame, uint32_t size, const FrameDesc& desc);
    // The last decode wrote the picture (status 1 or 2, or a wholly concealed frame).
    bool Written() const { return written_; }
    // The last decode's damage map (null unless DecodeSettings::damageMap or concealment).
    const difkit::DVDamageMap* DamageMap() const { return map_.get(); }

    const std::vector<uint8_t>& Picture() const { return picture_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Pitch() const { return width_ * format_.bytesPerPixel; }
    const OutputFormat& Format() const { return format_; }
    PictureView View() const { return PictureView(picture_.data(), width_, height_, format_); }

    // Exchanges the picture buffer and its size with the caller's: a picture decoded on
    // one worker's decoder moves to the writer without a copy, and the decoder goes on
    // with the buffer it gets back (re-made on its next frame when its size is not the
    // frame's). A clean decode writes every byte, so what the buffer held does not matter.
    void ExchangePicture(std::vector<uint8_t>* picture, int* width, int* height);

private:
    const uint8_t* MarkBitErrors(const uint8_t* frame, uint32_t size, const FrameDesc& desc);

    OutputFormat format_;
    DecodeSettings settings_;
    DVDecHandle* handle_ = nullptr;
    std::vector<uint8_t> picture_;
    std::unique_ptr<difkit::DVDamageMap> map_;
    std::unique_ptr<difkit::DVBitCheckReport> bits_;  // with concealment
    std::vector<uint8_t> marked_;                     // the frame with its bitstream errors marked
    int width_ = 0, height_ = 0;
    bool written_ = false;
};

}  // namespace difkit_support
