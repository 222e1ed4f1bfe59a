// Output formats and the picture decoder.
#include "picture.h"

#include <cstring>
#include <new>
#include <utility>

#include "common.h"
#include "driver/driver.h"
#include "base/dv_type.h"

namespace difkit_cli {
namespace {

const OutputFormat kFormats[] = {
    {"UYVY", 2, OutputFormat::Yuv422}, {"UyVy", 2, OutputFormat::Yuv422}, {"YUY2", 2, OutputFormat::Yuv422},
    {"YUYV", 2, OutputFormat::Yuv422}, {"YuYv", 2, OutputFormat::Yuv422}, {"VUYA", 4, OutputFormat::Yuv444},
    {"BGR3", 3, OutputFormat::Rgb},    {"BGR4", 4, OutputFormat::Rgb},    {"BGRA", 4, OutputFormat::Rgb},
    {"R555", 2, OutputFormat::Rgb},    {"R565", 2, OutputFormat::Rgb},    {"R24C", 3, OutputFormat::Rgb},
    {"R32C", 4, OutputFormat::Rgb},
};

}  // namespace

const OutputFormat* FindFormat(const std::string& fourcc) {
    for (const auto& f : kFormats)
        if (fourcc == f.fourcc) return &f;
    return nullptr;
}

std::string FormatList() {
    std::string s;
    for (const auto& f : kFormats) s += (s.empty() ? "" : ", ") + std::string(f.fourcc);
    return s;
}

void PictureSize(const FrameDesc& d, bool half, int* width, int* height) {
    *width = half ? d.displayWidth / 2 : d.displayWidth;
    *height = half ? d.displayHeight / 2 : d.displayHeight;
}

void SetDecodeThreads(int threads) {
    difkit::DVSetThreadCountOverride(threads > 1 && threads <= 8 ? threads : 0);
}

void FillBlack(std::vector<uint8_t>& p, const OutputFormat& f) {
    const std::string cc = f.fourcc;
    if (f.kind == OutputFormat::Rgb) {
        std::memset(p.data(), 0, p.size());
        if (cc == "R24C" || cc == "R32C") std::memset(p.data(), 16, p.size());
        return;
    }
    uint8_t pattern[4];
    if (cc == "UYVY" || cc == "UyVy") pattern[0] = 128, pattern[1] = 16, pattern[2] = 128, pattern[3] = 16;
    else if (cc == "VUYA") pattern[0] = 128, pattern[1] = 128, pattern[2] = 16, pattern[3] = 255;
    else pattern[0] = 16, pattern[1] = 128, pattern[2] = 16, pattern[3] = 128;
    for (size_t i = 0; i + 4 <= p.size(); i += 4) std::memcpy(&p[i], pattern, 4);
}

PictureDecoder::PictureDecoder(const OutputFormat& format, const DecodeSettings& settings)
    : format_(format), settings_(settings) {
    handle_ = DVNewDec();
    if (!handle_) throw std::bad_alloc();
    if (settings.damageMap || settings.conceal != difkit::DVConcealMode::Off) {
        map_ = std::make_unique<difkit::DVDamageMap>();
        if (!difkit::DVDecSetDamageMap(handle_, map_.get()) || !difkit::DVDecSetConcealment(handle_, settings.conceal)) {
            DVDoneDec(handle_);
            throw std::bad_alloc();
        }
    }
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
    uint32_t flags = 0;
    if (settings_.swapFields) flags |= DVDEC_SWAP_FIELDS;
    if (settings_.fast) flags |= DVDEC_FAST;
    // The picture always fills the destination: the 16:9 signal would only move a
    // half-size picture down inside a letterbox frame.
    if (settings_.noWide || settings_.half) flags |= DVDEC_NO_WIDE;
    if (settings_.threads == 1) flags |= DVDEC_SINGLE_THREAD;
    const int status = DVDecompressBuffer(handle_, frame, size, picture_.data(), Pitch(), width_,
                                          height_, flags, format_.Code(), 0, nullptr);
    written_ = status != 0 || (map_ && map_->pictureWritten);
    // A frame that could not be decoded is written black, never as the previous picture.
    if (!written_) FillBlack(picture_, format_);
    return status;
}

}  // namespace difkit_cli
