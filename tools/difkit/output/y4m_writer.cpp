// SPDX-License-Identifier: BSD-2-Clause
// YUV4MPEG2 writer.
#include "output/y4m_writer.h"

#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Splits `pairs` packed 4:2:2 pixel pairs (4 bytes each: C0 Y0 C1 Y1 when `chromaFirst`,
// Y0 C0 Y1 C1 otherwise; C0 is Cb, C1 Cr) into the three planes.
void Split422Scalar(const uint8_t* src, size_t pairs, bool chromaFirst, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    const int c = chromaFirst ? 0 : 1, l = 1 - c;
    for (size_t i = 0; i < pairs; ++i, src += 4) {
        cb[i] = src[c], y[2 * i] = src[l], cr[i] = src[c + 2], y[2 * i + 1] = src[l + 2];
    }
}

void Split422(const uint8_t* src, size_t pairs, bool chromaFirst, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    size_t done = 0;
#if defined(__SSE2__)
    // 16 pairs at a time: the luma bytes are the odd (or even) bytes of each 16-bit lane,
    // the chroma bytes the others, and Cb and Cr alternate among those.
    const __m128i low = _mm_set1_epi16(0x00FF);
    const auto lowBytes = [&](__m128i a, __m128i b) {
        return _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
    };
    const auto highBytes = [](__m128i a, __m128i b) {
        return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    };
    for (; done + 16 <= pairs; done += 16) {
        const uint8_t* p = src + 4 * done;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
        const __m128i luma0 = chromaFirst ? highBytes(a, b) : lowBytes(a, b);
        const __m128i luma1 = chromaFirst ? highBytes(c, d) : lowBytes(c, d);
        const __m128i chroma0 = chromaFirst ? lowBytes(a, b) : highBytes(a, b);
        const __m128i chroma1 = chromaFirst ? lowBytes(c, d) : highBytes(c, d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 2 * done), luma0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 2 * done + 16), luma1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + done), lowBytes(chroma0, chroma1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + done), highBytes(chroma0, chroma1));
    }
#endif
    Split422Scalar(src + 4 * done, pairs - done, chromaFirst, y + 2 * done, cb + done, cr + done);
}

}  // namespace

void Y4mWriter::Planarize(const PictureView& pic, std::vector<uint8_t>* frame) {
    static const char kFrame[] = "FRAME\n";
    const size_t luma = static_cast<size_t>(pic.Width()) * pic.Height();
    const bool full = pic.Format().kind == OutputFormat::Yuv444;
    const size_t chroma = full ? luma : luma / 2;
    frame->resize(6 + luma + 2 * chroma);
    std::memcpy(frame->data(), kFrame, 6);
    uint8_t* y = frame->data() + 6;
    uint8_t* cb = y + luma;
    uint8_t* cr = cb + chroma;
    const uint8_t* src = pic.Data();
    if (full) {  // VUYA: Cr Cb Y A
        for (size_t i = 0; i < luma; ++i, src += 4) cr[i] = src[0], cb[i] = src[1], y[i] = src[2];
    } else {
        Split422(src, luma / 2, pic.Format().ChromaFirst(), y, cb, cr);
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
