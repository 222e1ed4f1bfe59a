// SPDX-License-Identifier: BSD-2-Clause
#include "support/picture_decoder.h"

#include <new>
#include <utility>

#include "base/thread_limit.h"
#include "decode/bit_error_marks.h"
#include "driver/driver.h"

namespace difkit_support {

PictureDecoder::PictureDecoder(const OutputFormat& format, const DecodeSettings& settings)
    : format_(format), settings_(settings) {
    handle_ = DVNewDec();
    if (!handle_) throw std::bad_alloc();
    const int threads = settings.threads;
    difkit::DVSetHandleThreadCount(handle_, threads > 0 && threads <= difkit::DV_MAX_THREADS ? threads : 0);
    if (settings.damageMap || settings.conceal != difkit::DVConcealMode::Off) {
        map_ = std::make_unique<difkit::DVDamageMap>();
        if (!difkit::DVDecSetDamageMap(handle_, map_.get()) ||
            !difkit::DVDecSetConcealment(handle_, settings.conceal)) {
            DVDoneDec(handle_);
            throw std::bad_alloc();
        }
    }
    if (settings.conceal != difkit::DVConcealMode::Off) bits_ = std::make_unique<difkit::DVBitCheckReport>();
}

// With concealment, macroblocks whose variable-length data is inconsistent are concealed
// too: a copy of the frame with them marked damaged is decoded instead.
const uint8_t* PictureDecoder::MarkBitErrors(const uint8_t* frame, uint32_t size, const FrameDesc& desc) {
    if (!bits_) return frame;
    difkit::DVCheckFrameBits(frame, size, desc.typeCode, bits_.get());
    if (bits_->errors == 0) return frame;
    marked_.assign(frame, frame + size);
    difkit::DVMarkBitErrors(marked_.data(), size, desc.typeCode, *bits_);
    return marked_.data();
}

PictureDecoder::~PictureDecoder() { DVDoneDec(handle_); }

void PictureDecoder::ExchangePicture(std::vector<uint8_t>* picture, int* width, int* height) {
    picture_.swap(*picture);
    std::swap(width_, *width);
    std::swap(height_, *height);
    if (picture_.size() != static_cast<size_t>(width_) * height_ * format_.bytesPerPixel) width_ = height_ = 0;
}

int PictureDecoder::Decode(const uint8_t* frame, uint32_t size, const FrameDesc& desc) {
    int w, h;
    PictureSize(desc, settings_.half, &w, &h);
    written_ = false;
    if (w <= 0 || h <= 0) return 0;
    if (w != width_ || h != height_) {
        width_ = w, height_ = h;
        picture_.assign(static_cast<size_t>(w) * h * format_.bytesPerPixel, 0);
        FillBlack(picture_, format_);
    }
    frame = MarkBitErrors(frame, size, desc);
    const int status = DVDecompressBuffer(handle_, frame, size, picture_.data(), Pitch(), width_, height_,
                                          DecodeFlags(settings_), format_.Code(), 0, nullptr);
    written_ = status != 0 || (map_ && map_->pictureWritten);
    // A frame that could not be decoded is written black, never as the previous picture.
    if (!written_) FillBlack(picture_, format_);
    return status;
}

}  // namespace difkit_support
