// SPDX-License-Identifier: BSD-2-Clause
// PNG encoder: the row filters and the chunks are ours; the compression is ZlibRle at the
// default level and libdeflate's, which compresses a whole picture in one call several
// times faster than zlib at no larger size, at the others.
#include "support/png/png_encoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "support/failure.h"
#include "support/png/zlib_rle.h"

namespace difkit_support {
namespace {

// Expands one line of a 16-bit format (R555, R565) into 8-bit R G B.
void Rgb16ToRgb(const uint8_t* src, uint8_t* dst, int width, bool r565) {
    for (int x = 0; x < width; ++x, src += 2, dst += 3) {
        const unsigned v = src[0] | (src[1] << 8);
        const unsigned r = r565 ? (v >> 11) & 31 : (v >> 10) & 31;
        const unsigned g = r565 ? (v >> 5) & 63 : (v >> 5) & 31;
        const unsigned b = v & 31;
        dst[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        dst[1] = r565 ? static_cast<uint8_t>((g << 2) | (g >> 4)) : static_cast<uint8_t>((g << 3) | (g >> 2));
        dst[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    }
}

// The 24- and 32-bit formats are B G R [A]: reorders them to R G B, dropping the fourth byte.
void BgrToRgb(const uint8_t* src, uint8_t* dst, int width, int bpp) {
    for (int x = 0; x < width; ++x, src += bpp, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
    }
}

// The row filters of PNG, on 3-byte pixels: each byte less its prediction from the byte
// to the left (a), above (b) and above-left (c), all 0 outside the picture.
enum Filter : uint8_t { kNone, kSub, kUp, kAverage, kPaeth };
constexpr int kPixel = 3;

uint8_t Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

void FilterRow(Filter f, const uint8_t* cur, const uint8_t* up, size_t n, uint8_t* out) {
    const size_t first = n < kPixel ? n : kPixel;
    switch (f) {
        case kNone: std::memcpy(out, cur, n); break;
        case kSub:
            for (size_t i = 0; i < first; ++i) out[i] = cur[i];
            for (size_t i = kPixel; i < n; ++i) out[i] = static_cast<uint8_t>(cur[i] - cur[i - kPixel]);
            break;
        case kUp:
            for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(cur[i] - up[i]);
            break;
        case kAverage:
            for (size_t i = 0; i < first; ++i) out[i] = static_cast<uint8_t>(cur[i] - (up[i] >> 1));
            for (size_t i = kPixel; i < n; ++i)
                out[i] = static_cast<uint8_t>(cur[i] - ((cur[i - kPixel] + up[i]) >> 1));
            break;
        case kPaeth:
            for (size_t i = 0; i < first; ++i) out[i] = static_cast<uint8_t>(cur[i] - up[i]);
            for (size_t i = kPixel; i < n; ++i)
                out[i] = static_cast<uint8_t>(cur[i] - Paeth(cur[i - kPixel], up[i], up[i - kPixel]));
            break;
    }
}

// The usual measure of how well a filtered row compresses: the sum of its bytes taken as
// signed, so that small differences either way count little.
uint64_t Cost(const uint8_t* row, size_t n) {
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(row[i])));
    return sum;
}

// What each --png-level does: the compression, ZlibRle (kRle) or libdeflate's level (0
// stores; 1 is greedy and fast, 12 the slowest and smallest), and the row filter, a fixed
// one or the cheapest of the five per row.
constexpr int kRle = -1;
struct LevelSettings {
    int deflateLevel;
    Filter filter;
    bool chooseFilter;
};
constexpr LevelSettings kLevels[10] = {
    {0, kNone, false}, {kRle, kSub, false}, {2, kSub, false}, {4, kSub, false}, {5, kSub, false},
    {6, kSub, false},  {6, kSub, true},     {7, kSub, true},  {10, kSub, true}, {12, kSub, true},
};

// One compressor per level and thread, made on first use: making one costs more than
// compressing a small picture.
libdeflate_compressor* CompressorFor(int level) {
    struct Cache {
        libdeflate_compressor* at[13] = {};
        ~Cache() {
            for (auto* c : at) libdeflate_free_compressor(c);
        }
    };
    thread_local Cache cache;
    if (!cache.at[level]) cache.at[level] = libdeflate_alloc_compressor(level);
    return cache.at[level];
}

void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Writes a chunk at `p` (length, type, data, and the CRC of type and data), returning
// the end; its data, `n` bytes, is already in place when `data` is null.
uint8_t* PutChunk(uint8_t* p, const char* type, const uint8_t* data, size_t n) {
    Put32(p, static_cast<uint32_t>(n));
    std::memcpy(p + 4, type, 4);
    if (data && n) std::memcpy(p + 8, data, n);
    Put32(p + 8 + n, libdeflate_crc32(0, p + 4, 4 + n));
    return p + 12 + n;
}

// A thread's buffer, kept for its next picture. Not cleared: its memory is only taken up
// as far as it is written, which for the compressed file is mostly far less than its bound.
class Scratch {
public:
    uint8_t* Get(size_t n) {
        if (n > size_) {
            data_.reset(new uint8_t[n]);
            size_ = n;
        }
        return data_.get();
    }

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};

// The picture as PNG scanlines, each its filter type byte and the filtered row, made a
// run of rows at a time from the top down.
class RowFilter {
public:
    RowFilter(const PictureView& pic, const LevelSettings& s)
        : pic_(pic),
          s_(s),
          n_(static_cast<size_t>(pic.Width()) * kPixel),
          r565_(std::strcmp(pic.Format().fourcc, "R565") == 0),
          rgb_(2 * n_, 0),
          trial_(s.chooseFilter ? 5 * n_ : 0) {}
    size_t Stride() const { return n_ + 1; }

    // Rows [y0, y1) to `lines`, Stride() bytes each; y0 is where the last call ended.
    void Rows(int y0, int y1, uint8_t* lines) {
        const int w = pic_.Width(), bpp = pic_.Format().bytesPerPixel;
        for (int y = y0; y < y1; ++y, lines += Stride()) {
            const uint8_t* src = pic_.Data() + static_cast<size_t>(y) * pic_.Pitch();
            // The RGB rows, this one and the one above (zeros above the first).
            uint8_t* cur = rgb_.data() + (y & 1) * n_;
            const uint8_t* up = rgb_.data() + ((y + 1) & 1) * n_;
            if (bpp == 2) Rgb16ToRgb(src, cur, w, r565_);
            else BgrToRgb(src, cur, w, bpp);
            if (!s_.chooseFilter) {
                lines[0] = s_.filter;
                FilterRow(s_.filter, cur, up, n_, lines + 1);
                continue;
            }
            Filter best = kNone;
            uint64_t bestCost = UINT64_MAX;
            for (int f = kNone; f <= kPaeth; ++f) {
                uint8_t* t = trial_.data() + static_cast<size_t>(f) * n_;
                FilterRow(static_cast<Filter>(f), cur, up, n_, t);
                const uint64_t c = Cost(t, n_);
                if (c < bestCost) best = static_cast<Filter>(f), bestCost = c;
            }
            lines[0] = best;
            std::memcpy(lines + 1, trial_.data() + static_cast<size_t>(best) * n_, n_);
        }
    }

private:
    const PictureView& pic_;
    const LevelSettings& s_;
    const size_t n_;
    const bool r565_;
    std::vector<uint8_t> rgb_, trial_;  // a trial row per filter when it is chosen per row
};

// The zlib stream of the scanlines at `out` (`bound` bytes); its size. ZlibRle takes them
// about 64 KiB at a time, filtered into a buffer that stays in the cache; libdeflate
// takes the whole picture at once.
size_t Compress(const PictureView& pic, const LevelSettings& s, libdeflate_compressor* c, uint8_t* out, size_t bound) {
    thread_local Scratch lineBuffer;
    RowFilter filter(pic, s);
    const int h = pic.Height();
    const size_t stride = filter.Stride();
    if (c) {
        uint8_t* lines = lineBuffer.Get(stride * static_cast<size_t>(h));
        filter.Rows(0, h, lines);
        return libdeflate_zlib_compress(c, lines, stride * static_cast<size_t>(h), out, bound);
    }
    const int rows = std::max(1, static_cast<int>((size_t{1} << 16) / stride));
    uint8_t* strip = lineBuffer.Get(stride * static_cast<size_t>(std::min(rows, h)));
    ZlibRleWriter z(out);
    for (int y = 0; y < h; y += rows) {
        const int end = std::min(h, y + rows);
        filter.Rows(y, end, strip);
        z.Add(strip, stride * static_cast<size_t>(end - y), end == h);
    }
    if (h == 0) z.Add(strip, 0, true);
    return z.Finish();
}

void Encode(const PictureView& pic, const PngOptions& opt, const std::string& name, std::vector<uint8_t>* out) {
    const LevelSettings& s = kLevels[opt.level < 0 ? 0 : opt.level > 9 ? 9 : opt.level];
    thread_local Scratch fileBuffer;
    const size_t bytes = (static_cast<size_t>(pic.Width()) * kPixel + 1) * static_cast<size_t>(pic.Height());
    libdeflate_compressor* c = s.deflateLevel == kRle ? nullptr : CompressorFor(s.deflateLevel);
    if (s.deflateLevel != kRle && !c) throw Failure(kExitFailure, name + ": out of memory");

    uint8_t ihdr[13] = {};
    Put32(ihdr, static_cast<uint32_t>(pic.Width()));
    Put32(ihdr + 4, static_cast<uint32_t>(pic.Height()));
    ihdr[8] = 8;  // bits per sample
    ihdr[9] = 2;  // RGB; compression, filter method and interlace are 0
    // Pixel aspect as pixels per unit of unknown size: a pixel is num/den as wide as high.
    const bool aspect = opt.aspectNum > 0 && opt.aspectDen > 0;
    uint8_t phys[9] = {};
    Put32(phys, static_cast<uint32_t>(opt.aspectDen));
    Put32(phys + 4, static_cast<uint32_t>(opt.aspectNum));

    // Written into the thread's buffer, then copied to `out`, which so holds no more than
    // the file.
    const size_t head = 8 + 25 + (aspect ? 21 : 0),
                 bound = c ? libdeflate_zlib_compress_bound(c, bytes) : ZlibRleBound(bytes);
    uint8_t* const file = fileBuffer.Get(head + 12 + bound + 12);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    uint8_t* p = file;
    std::memcpy(p, kSignature, 8);
    p = PutChunk(p + 8, "IHDR", ihdr, sizeof ihdr);
    if (aspect) p = PutChunk(p, "pHYs", phys, sizeof phys);
    // One IDAT holding the whole zlib stream, compressed straight after its header.
    const size_t n = Compress(pic, s, c, p + 8, bound);
    if (n == 0 || n > 0x7fffffff) throw Failure(kExitFailure, name + ": PNG write error");
    p = PutChunk(p, "IDAT", nullptr, n);
    p = PutChunk(p, "IEND", nullptr, 0);
    out->assign(file, p);
}

}  // namespace

void EncodePng(const PictureView& pic, const PngOptions& opt, const std::string& name, std::vector<uint8_t>* out) {
    try {
        Encode(pic, opt, name, out);
    } catch (const std::bad_alloc&) {
        throw Failure(kExitFailure, name + ": out of memory");
    }
}

}  // namespace difkit_support
