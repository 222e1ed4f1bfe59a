// SPDX-License-Identifier: BSD-2-Clause
// The picture formats a Frame gives as arrays: the library's FourCCs as they are, and
// PyAV-style names, each either one of them or a documented rearrangement of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/output_format.h"

namespace difkit_python {

enum class Arrangement {
    Packed,        // the library's bytes: H x W x bytes per pixel
    RgbFromBgr,    // BGR3 with B and R exchanged: H x W x 3
    RgbaFromBgra,  // BGRA with B and R exchanged: H x W x 4
    Luma,          // the Y bytes of UYVY: H x W
    Planar422,     // UYVY split into Y (H x W), U and V (H x W/2)
    Planar444,     // VUYA split into Y, U and V (H x W each)
};

struct ArrayFormat {
    std::string name;
    const difkit_support::OutputFormat* decoded;  // what the library decodes to
    Arrangement arrangement;
};

// One plane of the result: rows x columns (x channels when channels > 0).
struct PlaneShape {
    int rows = 0, columns = 0, channels = 0;
    size_t Bytes() const { return size_t(rows) * size_t(columns) * size_t(channels > 0 ? channels : 1); }
};

// The format of `name` (a name below, or a FourCC in its exact case); null when unknown.
const ArrayFormat* FindArrayFormat(const std::string& name);
// "rgb24, bgr24, ..." for messages and documentation.
std::string ArrayFormatList();

std::vector<PlaneShape> PlaneShapes(const ArrayFormat& f, int width, int height);
// Rearranges a decoded picture (width x height in f.decoded, no padding) into the planes,
// each of PlaneShapes' size.
void Arrange(const ArrayFormat& f, const uint8_t* picture, int width, int height, uint8_t* const* planes);

}  // namespace difkit_python
