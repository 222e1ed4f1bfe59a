// Decoding frames into pictures: the output formats, the picture size of a frame, and a
// decoder that owns a library handle and a destination buffer.
#pragma once

#include <difkit/difkit.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/conceal.h"
#include "frame_desc.h"

namespace difkit_cli {

struct OutputFormat {
    const char* fourcc;
    int bytesPerPixel;
    enum Kind { Yuv422, Yuv444, Rgb } kind;
    uint32_t Code() const { return DIFKIT_FOURCC(fourcc[0], fourcc[1], fourcc[2], fourcc[3]); }
};

// One of the 13 FourCCs (exact case); null when unknown.
const OutputFormat* FindFormat(const std::string& fourcc);
// "UYVY, UyVy, ..." for messages.
std::string FormatList();

struct DecodeSettings {
    bool half = false;
    bool swapFields = false;
    bool fast = false;
    bool noWide = false;
    int threads = 0;  // 0: all
    // Damaged macroblocks: left out, concealed from the previous frame, or highlighted.
    // Concealment needs the frames in order on this one decoder.
    difkit::DVConcealMode conceal = difkit::DVConcealMode::Off;
    bool damageMap = false;  // keep the damage map of every decode (DamageMap())
};

// Size of the decoded picture: the display size (high definition resampled to 1280 or
// 1920), halved in both directions at half size.
void PictureSize(const FrameDesc& d, bool half, int* width, int* height);

class PictureDecoder {
public:
    PictureDecoder(const OutputFormat& format, const DecodeSettings& settings);
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    // Decodes one frame into the picture buffer (resized to the frame's size); returns the
    // library's status (0 failed, 1 clean, 2 damaged). With concealment, a frame whose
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

    // Exchanges the picture buffer and its size with the caller's: a picture decoded on
    // one worker's decoder moves to the writer without a copy, and the decoder goes on
    // with the buffer it gets back (re-made on its next frame when its size is not the
    // frame's). A clean decode writes every byte, so what the buffer held does not matter.
    void ExchangePicture(std::vector<uint8_t>* picture, int* width, int* height);

private:
    OutputFormat format_;
    DecodeSettings settings_;
    DVDecHandle* handle_ = nullptr;
    std::vector<uint8_t> picture_;
    std::unique_ptr<difkit::DVDamageMap> map_;
    int width_ = 0, height_ = 0;
    bool written_ = false;
};

// Applies the thread count to every later decode of the process (0: all processors).
void SetDecodeThreads(int threads);

// Fills `picture` with black in `format` (video black for YUV).
void FillBlack(std::vector<uint8_t>& picture, const OutputFormat& format);

}  // namespace difkit_cli
