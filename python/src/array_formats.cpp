// SPDX-License-Identifier: BSD-2-Clause
#include "array_formats.h"

#include <cstring>

namespace difkit_python {
namespace {

using difkit_support::FindFormat;

struct NamedFormat {
    const char* name;
    const char* fourcc;
    Arrangement arrangement;
};

const NamedFormat kNamed[] = {
    {"rgb24", "BGR3", Arrangement::RgbFromBgr},  {"bgr24", "BGR3", Arrangement::Packed},
    {"rgba", "BGRA", Arrangement::RgbaFromBgra}, {"bgra", "BGRA", Arrangement::Packed},
    {"gray", "UYVY", Arrangement::Luma},         {"uyvy", "UYVY", Arrangement::Packed},
    {"uyvy422", "UYVY", Arrangement::Packed},    {"yuyv", "YUYV", Arrangement::Packed},
    {"yuyv422", "YUYV", Arrangement::Packed},    {"yuv422p", "UYVY", Arrangement::Planar422},
    {"yuv444p", "VUYA", Arrangement::Planar444},
};

std::vector<ArrayFormat> MakeFormats() {
    std::vector<ArrayFormat> all;
    for (const auto& n : kNamed) all.push_back({n.name, FindFormat(n.fourcc), n.arrangement});
    for (const char* cc :
         {"UYVY", "UyVy", "YUY2", "YUYV", "YuYv", "VUYA", "BGR3", "BGR4", "BGRA", "R555", "R565", "R24C", "R32C"})
        if (const auto* f = FindFormat(cc)) all.push_back({cc, f, Arrangement::Packed});
    return all;
}

const std::vector<ArrayFormat>& Formats() {
    static const std::vector<ArrayFormat> all = MakeFormats();
    return all;
}

}  // namespace

const ArrayFormat* FindArrayFormat(const std::string& name) {
    for (const auto& f : Formats())
        if (f.name == name) return &f;
    return nullptr;
}

std::string ArrayFormatList() {
    std::string s;
    for (const auto& f : Formats()) s += (s.empty() ? "" : ", ") + f.name;
    return s;
}

std::vector<PlaneShape> PlaneShapes(const ArrayFormat& f, int w, int h) {
    switch (f.arrangement) {
        case Arrangement::Packed: return {{h, w, f.decoded->bytesPerPixel}};
        case Arrangement::RgbFromBgr: return {{h, w, 3}};
        case Arrangement::RgbaFromBgra: return {{h, w, 4}};
        case Arrangement::Luma: return {{h, w, 0}};
        case Arrangement::Planar422: return {{h, w, 0}, {h, w / 2, 0}, {h, w / 2, 0}};
        case Arrangement::Planar444: return {{h, w, 0}, {h, w, 0}, {h, w, 0}};
    }
    return {};
}

void Arrange(const ArrayFormat& f, const uint8_t* in, int width, int height, uint8_t* const* planes) {
    const size_t pixels = size_t(width) * size_t(height);
    uint8_t* out = planes[0];
    switch (f.arrangement) {
        case Arrangement::Packed: std::memcpy(out, in, pixels * size_t(f.decoded->bytesPerPixel)); return;
        case Arrangement::RgbFromBgr:
            for (size_t i = 0; i < pixels; ++i, in += 3, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
            return;
        case Arrangement::RgbaFromBgra:
            for (size_t i = 0; i < pixels; ++i, in += 4, out += 4)
                out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
            return;
        case Arrangement::Luma:  // UYVY: Cb Y0 Cr Y1
            for (size_t i = 0; i < pixels; ++i) out[i] = in[2 * i + 1];
            return;
        case Arrangement::Planar422:
            for (size_t i = 0; i < pixels / 2; ++i, in += 4) {
                planes[1][i] = in[0];
                planes[0][2 * i] = in[1];
                planes[2][i] = in[2];
                planes[0][2 * i + 1] = in[3];
            }
            return;
        case Arrangement::Planar444:  // VUYA: Cr Cb Y 255
            for (size_t i = 0; i < pixels; ++i, in += 4)
                planes[0][i] = in[2], planes[1][i] = in[1], planes[2][i] = in[0];
            return;
    }
}

}  // namespace difkit_python
