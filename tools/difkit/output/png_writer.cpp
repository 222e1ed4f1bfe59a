// PNG writer on libpng.
#include "output/png_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "output/output_file.h"
#include "support/failure.h"

namespace difkit_cli {

using namespace difkit_support;
namespace {

// Expands one line of the decoded format into 8-bit R G B.
void ToRgb(const uint8_t* src, uint8_t* dst, int width, const std::string& cc, int bpp) {
    for (int x = 0; x < width; ++x, dst += 3) {
        const uint8_t* p = src + x * bpp;
        if (bpp >= 3) {  // B G R [A]
            dst[0] = p[2], dst[1] = p[1], dst[2] = p[0];
        } else {
            const unsigned v = p[0] | (p[1] << 8);
            unsigned r, g, b;
            if (cc == "R565") r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
            else r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            dst[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
            dst[1] = cc == "R565" ? static_cast<uint8_t>((g << 2) | (g >> 4)) : static_cast<uint8_t>((g << 3) | (g >> 2));
            dst[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
        }
    }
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

void WritePng(const std::string& path, const PictureDecoder& pic, int aspectNum, int aspectDen) {
    OutputFile out(path, true);
    FILE* f = out.get();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        throw Failure(kExitFailure, path + ": out of memory");
    }
    const int w = pic.Width(), h = pic.Height();
    std::vector<uint8_t> line(static_cast<size_t>(w) * 3);
    const std::string cc = pic.Format().fourcc;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw Failure(kExitFailure, path + ": PNG write error");
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Pixel aspect as pixels per unit of unknown size: a pixel is num/den as wide as high.
    if (aspectNum > 0 && aspectDen > 0)
        png_set_pHYs(png, info, static_cast<png_uint_32>(aspectDen), static_cast<png_uint_32>(aspectNum),
                     PNG_RESOLUTION_UNKNOWN);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    const uint8_t* src = pic.Picture().data();
    for (int y = 0; y < h; ++y) {
        ToRgb(src + static_cast<size_t>(y) * pic.Pitch(), line.data(), w, cc, pic.Format().bytesPerPixel);
        png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    out.Commit();
}

}  // namespace difkit_cli
