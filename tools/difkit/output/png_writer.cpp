// SPDX-License-Identifier: BSD-2-Clause
// PNG files: writing an encoded picture, and the names of a sequence's files.
#include "output/png_writer.h"

#include "output/output_file.h"
#include "support/failure.h"

namespace difkit_cli {

using namespace difkit_support;
namespace {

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

void WritePng(const std::string& path, const std::vector<uint8_t>& png) {
    OutputFile out(path, true);
    out.Write(png.data(), png.size());
    out.Commit();
}

std::unique_ptr<OutputFile> WritePngAhead(const std::string& path, const std::vector<uint8_t>& png) {
    if (!OutputFile::Replaces(path)) return nullptr;
    auto out = std::make_unique<OutputFile>(path, true);
    out->Write(png.data(), png.size());
    out->Close();
    return out;
}

}  // namespace difkit_cli
