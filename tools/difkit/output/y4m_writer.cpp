// YUV4MPEG2 writer.
#include "output/y4m_writer.h"

#include <cerrno>
#include <cstring>

#include "support/failure.h"

namespace difkit_cli {

using namespace difkit_support;

std::string Y4mWriter::Header(int width, int height, const FrameDesc& desc, const DecodeSettings& settings,
                              const OutputFormat& format) {
    std::string h = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height);
    h += " F" + std::to_string(desc.rate.num) + ":" + std::to_string(desc.rate.den);
    const FieldOrder order = PictureFieldOrder(desc, settings.half, settings.swapFields);
    h += order == FieldOrder::Progressive ? " Ip" : order == FieldOrder::TopFirst ? " It" : " Ib";
    int n = 0, d = 0;
    if (PixelAspect(desc, settings.noWide, &n, &d)) h += " A" + std::to_string(n) + ":" + std::to_string(d);
    else h += " A0:0";
    h += format.kind == OutputFormat::Yuv444 ? " C444" : " C422";
    return h;
}

void Y4mWriter::Planarize(const PictureDecoder& pic, std::vector<uint8_t>* frame) {
    static const char kFrame[] = "FRAME\n";
    const size_t luma = static_cast<size_t>(pic.Width()) * pic.Height();
    const bool full = pic.Format().kind == OutputFormat::Yuv444;
    const size_t chroma = full ? luma : luma / 2;
    frame->resize(6 + luma + 2 * chroma);
    std::memcpy(frame->data(), kFrame, 6);
    uint8_t* y = frame->data() + 6;
    uint8_t* cb = y + luma;
    uint8_t* cr = cb + chroma;
    const uint8_t* src = pic.Picture().data();
    if (full) {  // VUYA: Cr Cb Y A
        for (size_t i = 0; i < luma; ++i, src += 4) cr[i] = src[0], cb[i] = src[1], y[i] = src[2];
    } else if (pic.Format().ChromaFirst()) {  // Cb Y Cr Y
        for (size_t i = 0; i < luma / 2; ++i, src += 4)
            cb[i] = src[0], y[2 * i] = src[1], cr[i] = src[2], y[2 * i + 1] = src[3];
    } else {  // Y Cb Y Cr
        for (size_t i = 0; i < luma / 2; ++i, src += 4)
            y[2 * i] = src[0], cb[i] = src[1], y[2 * i + 1] = src[2], cr[i] = src[3];
    }
}

bool Y4mWriter::Write(int width, int height, const FrameDesc& desc, const DecodeSettings& settings,
                      const OutputFormat& format, const std::vector<uint8_t>& frame) {
    if (!started_) {
        const std::string head = Header(width, height, desc, settings, format) + "\n";
        if (std::fwrite(head.data(), 1, head.size(), out_) != head.size())
            throw Failure(kExitFailure, name_ + ": write error: " + std::strerror(errno));
        started_ = true;
        width_ = width, height_ = height;
    }
    if (width != width_ || height != height_) return false;
    if (std::fwrite(frame.data(), 1, frame.size(), out_) != frame.size())
        throw Failure(kExitFailure, name_ + ": write error: " + std::strerror(errno));
    return true;
}

}  // namespace difkit_cli
