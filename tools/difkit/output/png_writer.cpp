// SPDX-License-Identifier: BSD-2-Clause
// PNG writer on libpng.
#include "output/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <new>
#include <vector>

#include "output/output_file.h"
#include "support/failure.h"

namespace difkit_cli {

using namespace difkit_support;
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

void AppendBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

void NoFlush(png_structp) {}

// The row filter for a level: none when nothing is compressed, the cheap left-neighbour
// filter for the fast levels, libpng's per-row choice among all five for the strong ones.
// Level 1 also compresses with run-length matches only (zlib's Z_RLE): on filtered video
// rows nearly as small as zlib's level 1 and a quarter faster.
int FilterFor(int level) {
    if (level == 0) return PNG_FILTER_NONE;
    return level <= 5 ? PNG_FILTER_SUB : PNG_ALL_FILTERS;
}

// The libpng part of EncodePng, kept free of objects with destructors because a libpng
// error returns here by longjmp. False on such an error.
bool EncodeRows(png_structp png, png_infop info, const PictureView& pic, const PngOptions& opt,
                std::vector<uint8_t>* out, uint8_t* line) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int w = pic.Width(), h = pic.Height(), bpp = pic.Format().bytesPerPixel;
    png_set_write_fn(png, out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Pixel aspect as pixels per unit of unknown size: a pixel is num/den as wide as high.
    if (opt.aspectNum > 0 && opt.aspectDen > 0)
        png_set_pHYs(png, info, static_cast<png_uint_32>(opt.aspectDen), static_cast<png_uint_32>(opt.aspectNum),
                     PNG_RESOLUTION_UNKNOWN);
    png_set_compression_level(png, opt.level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, FilterFor(opt.level));
    png_set_compression_buffer_size(png, 1u << 18);  // fewer, larger IDAT chunks
    if (opt.level == 1) {
        png_set_compression_strategy(png, Z_RLE);
        png_set_compression_mem_level(png, 9);  // longer deflate blocks: 6% faster, no larger
    }
    png_write_info(png, info);
    // The 24- and 32-bit formats are B G R [A]: libpng reorders them and drops the fourth byte.
    if (bpp >= 3) png_set_bgr(png);
    if (bpp == 4) png_set_filler(png, 0, PNG_FILLER_AFTER);
    const uint8_t* src = pic.Data();
    const bool r565 = std::strcmp(pic.Format().fourcc, "R565") == 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = src + static_cast<size_t>(y) * pic.Pitch();
        if (bpp == 2) {
            Rgb16ToRgb(row, line, w, r565);
            row = line;
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

// Position of the integer conversion of a pattern, or npos; throws for a bad pattern.
size_t NumberAt(const std::string& pattern, size_t* end) {
    size_t found = std::string::npos;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < pattern.size() && (pattern[j] == '0' || pattern[j] == '-' || pattern[j] == '+' || pattern[j] == ' '))
            ++j;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') ++j;
        if (j >= pattern.size() || (pattern[j] != 'd' && pattern[j] != 'u' && pattern[j] != 'i') ||
            found != std::string::npos || j - i > 8)
            throw Failure(kExitUsage, "output pattern '" + pattern + "': use one integer conversion such as %05d");
        found = i;
        *end = j + 1;
        i = j;
    }
    return found;
}

}  // namespace

bool PatternHasNumber(const std::string& pattern) {
    size_t end = 0;
    return NumberAt(pattern, &end) != std::string::npos;
}

std::string FrameFileName(const std::string& pattern, int64_t index) {
    size_t end = 0;
    const size_t at = NumberAt(pattern, &end);
    std::string out;
    auto literal = [&out](const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) {
            out += s[i];
            if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
        }
    };
    if (at == std::string::npos) {
        literal(pattern);
        return out;
    }
    literal(pattern.substr(0, at));
    // Flags and width of the conversion: "0" pads with zeros, "-" pads on the right.
    const std::string conversion = pattern.substr(at + 1, end - at - 2);
    bool zero = false, left = false, plus = false, space = false;
    size_t k = 0;
    for (; k < conversion.size() && !(conversion[k] >= '1' && conversion[k] <= '9'); ++k) {
        zero = zero || conversion[k] == '0';
        left = left || conversion[k] == '-';
        plus = plus || conversion[k] == '+';
        space = space || conversion[k] == ' ';
    }
    const size_t width = k < conversion.size() ? static_cast<size_t>(std::stoi(conversion.substr(k))) : 0;
    std::string digits = std::to_string(index < 0 ? -index : index);
    std::string sign = index < 0 ? "-" : plus ? "+" : space ? " " : "";
    std::string number;
    if (sign.size() + digits.size() >= width) number = sign + digits;
    else if (left) number = sign + digits + std::string(width - sign.size() - digits.size(), ' ');
    else if (zero) number = sign + std::string(width - sign.size() - digits.size(), '0') + digits;
    else number = std::string(width - sign.size() - digits.size(), ' ') + sign + digits;
    out += number;
    literal(pattern.substr(end));
    return out;
}

void EncodePng(const PictureView& pic, const PngOptions& opt, const std::string& name, std::vector<uint8_t>* out) {
    out->clear();
    std::vector<uint8_t> line(pic.Format().bytesPerPixel == 2 ? static_cast<size_t>(pic.Width()) * 3 : 0);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        throw Failure(kExitFailure, name + ": out of memory");
    }
    const bool ok = EncodeRows(png, info, pic, opt, out, line.data());
    png_destroy_write_struct(&png, &info);
    if (!ok) throw Failure(kExitFailure, name + ": PNG write error");
}

void WritePng(const std::string& path, const std::vector<uint8_t>& png) {
    OutputFile out(path, true);
    out.Write(png.data(), png.size());
    out.Commit();
}

}  // namespace difkit_cli
