// SPDX-License-Identifier: BSD-2-Clause
#include "support/output_format.h"

#include <cstring>

namespace difkit_support {
namespace {

using K = OutputFormat::Kind;

const OutputFormat kFormats[] = {
    {"UYVY", 2, K::Yuv422, {128, 16, 128, 16}}, {"UyVy", 2, K::Yuv422, {128, 16, 128, 16}},
    {"YUY2", 2, K::Yuv422, {16, 128, 16, 128}}, {"YUYV", 2, K::Yuv422, {16, 128, 16, 128}},
    {"YuYv", 2, K::Yuv422, {16, 128, 16, 128}}, {"VUYA", 4, K::Yuv444, {128, 128, 16, 255}},
    {"BGR3", 3, K::Rgb, {0, 0, 0, 0}},          {"BGR4", 4, K::Rgb, {0, 0, 0, 255}},
    {"BGRA", 4, K::Rgb, {0, 0, 0, 255}},        {"R555", 2, K::Rgb, {0, 0, 0, 0}},
    {"R565", 2, K::Rgb, {0, 0, 0, 0}},          {"R24C", 3, K::Rgb, {16, 16, 16, 16}},
    {"R32C", 4, K::Rgb, {16, 16, 16, 255}},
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

void FillBlack(uint8_t* rows, size_t pitch, int width, int height, const OutputFormat& f) {
    if (width <= 0 || height <= 0) return;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(f.bytesPerPixel);
    // 3-byte and 16-bit formats repeat one byte; the others a 4-byte group.
    const bool group = f.bytesPerPixel == 4 || f.kind == OutputFormat::Yuv422;
    for (int y = 0; y < height; ++y, rows += pitch) {
        if (!group) {
            std::memset(rows, f.black[0], bytes);
            continue;
        }
        for (size_t i = 0; i + 4 <= bytes; i += 4) std::memcpy(rows + i, f.black, 4);
    }
}

void FillBlack(std::vector<uint8_t>& picture, const OutputFormat& f) {
    // One row of every pixel.
    const size_t pixels = picture.size() / static_cast<size_t>(f.bytesPerPixel);
    FillBlack(picture.data(), picture.size(), static_cast<int>(pixels), 1, f);
}

}  // namespace difkit_support
