// SPDX-License-Identifier: BSD-2-Clause
#include "picture_check.h"

#include <cmath>

namespace difkit_compare {

LumaPlane LumaFromUYVY(const uint8_t* picture, int width, int height) {
    LumaPlane p{std::vector<uint8_t>(static_cast<size_t>(width) * height), width, height};
    for (size_t i = 0; i < p.samples.size(); ++i) p.samples[i] = picture[2 * i + 1];
    return p;
}

LumaPlane LumaFromBGRA(const uint8_t* picture, int width, int height) {
    LumaPlane p{std::vector<uint8_t>(static_cast<size_t>(width) * height), width, height};
    for (size_t i = 0; i < p.samples.size(); ++i) {
        const uint8_t* px = picture + 4 * i;
        const double y = 16.0 + (219.0 / 255.0) * (0.114 * px[0] + 0.587 * px[1] + 0.299 * px[2]);
        p.samples[i] = static_cast<uint8_t>(y + 0.5);
    }
    return p;
}

LumaPlane LumaFromPlane(const uint8_t* plane, int pitch, int width, int height) {
    LumaPlane p{std::vector<uint8_t>(static_cast<size_t>(width) * height), width, height};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.samples[static_cast<size_t>(y) * width + x] = plane[static_cast<std::ptrdiff_t>(y) * pitch + x];
    return p;
}

LumaPlane BlockMeans(const LumaPlane& p, int blockWidth) {
    constexpr int kLines = 8;
    const int w = p.width / blockWidth, h = p.height / kLines;
    LumaPlane m{std::vector<uint8_t>(static_cast<size_t>(w) * h), w, h};
    for (int by = 0; by < h; ++by)
        for (int bx = 0; bx < w; ++bx) {
            int sum = 0;
            for (int y = 0; y < kLines; ++y)
                for (int x = 0; x < blockWidth; ++x)
                    sum += p.samples[static_cast<size_t>(by * kLines + y) * p.width + bx * blockWidth + x];
            const int n = blockWidth * kLines;
            m.samples[static_cast<size_t>(by) * w + bx] = static_cast<uint8_t>((sum + n / 2) / n);
        }
    return m;
}

double LumaPsnr(const LumaPlane& a, const LumaPlane& b) {
    if (a.width != b.width || a.height != b.height || a.samples.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        const double d = static_cast<double>(a.samples[i]) - b.samples[i];
        sum += d * d;
    }
    if (sum == 0) return 99;
    const double mse = sum / static_cast<double>(a.samples.size());
    return 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace difkit_compare
