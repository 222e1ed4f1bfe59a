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

bool Y4mWriter::Write(const PictureDecoder& pic, const FrameDesc& desc, const DecodeSettings& settings) {
    const OutputFormat& f = pic.Format();
    const int w = pic.Width(), h = pic.Height();
    if (!started_) {
        const std::string head = Header(w, h, desc, settings, f) + "\n";
        if (std::fwrite(head.data(), 1, head.size(), out_) != head.size())
            throw Failure(kExitFailure, name_ + ": write error: " + std::strerror(errno));
        started_ = true;
        width_ = w, height_ = h;
    }
    if (w != width_ || h != height_) return false;

    const size_t luma = static_cast<size_t>(w) * h;
    const bool full = f.kind == OutputFormat::Yuv444;
    const size_t chroma = full ? luma : luma / 2;
    planes_.resize(luma + 2 * chroma);
    uint8_t* y = planes_.data();
    uint8_t* cb = y + luma;
    uint8_t* cr = cb + chroma;
    const uint8_t* src = pic.Picture().data();
    if (full) {  // VUYA: Cr Cb Y A
        for (size_t i = 0; i < luma; ++i) {
            cr[i] = src[4 * i];
            cb[i] = src[4 * i + 1];
            y[i] = src[4 * i + 2];
        }
    } else {
        const bool uyvy = f.ChromaFirst();
        for (size_t i = 0; i < luma / 2; ++i) {
            const uint8_t* p = src + 4 * i;
            if (uyvy) cb[i] = p[0], y[2 * i] = p[1], cr[i] = p[2], y[2 * i + 1] = p[3];
            else y[2 * i] = p[0], cb[i] = p[1], y[2 * i + 1] = p[2], cr[i] = p[3];
        }
    }
    static const char kFrame[] = "FRAME\n";
    if (std::fwrite(kFrame, 1, 6, out_) != 6 || std::fwrite(planes_.data(), 1, planes_.size(), out_) != planes_.size())
        throw Failure(kExitFailure, name_ + ": write error: " + std::strerror(errno));
    return true;
}

}  // namespace difkit_cli
