// SPDX-License-Identifier: BSD-2-Clause
// The PNG encoder of the tool's PNG sequences (tools/support/png): its zlib streams inflate
// to their input, its files read back to the source pixels at every level and in every
// RGB format, and the per-row filter choice takes the filter that predicts a row exactly.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/output_format.h"
#include "support/png/png_encoder.h"
#include "support/png/zlib_rle.h"

namespace {

using difkit_support::EncodePng;
using difkit_support::FindFormat;
using difkit_support::OutputFormat;
using difkit_support::PictureView;
using difkit_support::PngOptions;
using difkit_support::ZlibRle;
using difkit_support::ZlibRleBound;

std::vector<uint8_t> Inflate(const uint8_t* z, size_t n, size_t expected, int* status) {
    std::vector<uint8_t> out(expected + 1);
    uLongf got = out.size();
    *status = uncompress(out.data(), &got, z, static_cast<uLong>(n));
    out.resize(got);
    return out;
}

// Compressed into a buffer of exactly the bound, so that a write past it is caught under
// the address sanitizer.
std::vector<uint8_t> Rle(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out(ZlibRleBound(in.size()));
    const size_t n = ZlibRle(in.data(), in.size(), out.data());
    EXPECT_LE(n, out.size());
    out.resize(n);
    return out;
}

// Bytes as a filtered video row mostly is: small differences either way, now and then a
// run of zeros.
std::vector<uint8_t> VideoLike(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::geometric_distribution<int> diff(0.25);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        if (rng() % 500 == 0) {
            const size_t run = std::min<size_t>(n - i, rng() % 700);
            std::memset(&v[i], 0, run);
            i += run;
            if (i >= n) break;
        }
        const int d = diff(rng);
        v[i] = static_cast<uint8_t>(rng() & 1 ? d : -d);
    }
    return v;
}

TEST(ZlibRle, InflatesToItsInput) {
    std::mt19937 rng(7);
    auto random = [&rng](size_t n) {
        std::vector<uint8_t> v(n);
        for (auto& b : v) b = static_cast<uint8_t>(rng());
        return v;
    };
    // Counts growing as the Fibonacci numbers: the plain Huffman code of these is 24 deep,
    // past deflate's 15 bits.
    std::vector<uint8_t> fibonacci;
    for (uint32_t k = 0, a = 1, b = 1; k < 25; ++k, b = a + b, a = b - a) fibonacci.insert(fibonacci.end(), a, k * 9);
    std::shuffle(fibonacci.begin(), fibonacci.end(), rng);
    // Runs of every length about the length codes' edges and the block's edge, each run
    // starting after a different byte.
    std::vector<uint8_t> runs;
    for (int len : {1, 2, 3, 4, 10, 11, 18, 19, 130, 131, 257, 258, 259, 516, 517, 1000}) {
        runs.push_back(static_cast<uint8_t>(len));
        runs.insert(runs.end(), len, static_cast<uint8_t>(len + 1));
    }
    std::vector<uint8_t> acrossBlocks = random((1 << 16) - 2);
    acrossBlocks.insert(acrossBlocks.end(), 600, 0x55);
    const struct {
        const char* name;
        std::vector<uint8_t> in;
    } cases[] = {
        {"empty", {}},
        {"one byte", {42}},
        {"three equal bytes", {9, 9, 9}},
        {"zeros over several blocks", std::vector<uint8_t>(200000, 0)},
        {"random bytes (stored)", random(150000)},
        {"deep code", fibonacci},
        {"runs", runs},
        {"run across a block edge", acrossBlocks},
        {"video-like", VideoLike(300000, 1)},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> z = Rle(c.in);
        int status = 0;
        EXPECT_EQ(Inflate(z.data(), z.size(), c.in.size(), &status), c.in) << c.name;
        EXPECT_EQ(status, Z_OK) << c.name;
    }
    // Written in pieces (the last one short): the stream is still the input, runs and all.
    std::vector<uint8_t> pieces = VideoLike(100000, 4);
    pieces.insert(pieces.begin() + 30000, 1000, 7);  // a run over the first piece's end
    std::vector<uint8_t> z(ZlibRleBound(pieces.size()));
    difkit_support::ZlibRleWriter writer(z.data());
    for (size_t at = 0; at < pieces.size(); at += 30500)
        writer.Add(&pieces[at], std::min<size_t>(30500, pieces.size() - at), at + 30500 >= pieces.size());
    z.resize(writer.Finish());
    int status = 0;
    EXPECT_EQ(Inflate(z.data(), z.size(), pieces.size(), &status), pieces);
    EXPECT_EQ(status, Z_OK);
    // What does not compress is stored: a few bytes a block more than the input.
    const std::vector<uint8_t> noise = random(150000);
    EXPECT_LE(Rle(noise).size(), noise.size() + 64);
}

// The coder stands in for zlib's run-length strategy at the default level: its streams
// must be no larger than zlib's on the data it is meant for.
TEST(ZlibRle, AsSmallAsZlibRunLength) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        const std::vector<uint8_t> in = VideoLike(1 << 20, seed);
        std::vector<uint8_t> out(compressBound(static_cast<uLong>(in.size())));
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 15, 9, Z_RLE), Z_OK);
        z.next_in = const_cast<uint8_t*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        const size_t zlibSize = z.total_out;
        deflateEnd(&z);
        EXPECT_LE(Rle(in).size(), zlibSize + zlibSize / 100) << seed;
    }
}

struct Png {
    bool ok = false;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::vector<std::string> chunks;  // the chunk types in order
    std::vector<uint8_t> phys;
    std::vector<uint8_t> filters;  // each row's filter type
};

uint32_t Get32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Reads the file with libpng; walks its chunks, checking each CRC, and inflates the IDAT
// data for the rows' filter types.
Png Read(const std::vector<uint8_t>& file) {
    Png p;
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&im, file.data(), file.size())) return p;
    im.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(im));
    if (!png_image_finish_read(&im, nullptr, p.rgb.data(), 0, nullptr)) return p;
    p.width = im.width;
    p.height = im.height;
    std::vector<uint8_t> idat;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t n = Get32(&file[at]);
        if (at + 12 + n > file.size()) return p;
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        if (crc32(0, &file[at + 4], n + 4) != Get32(&file[at + 8 + n])) return p;
        p.chunks.push_back(type);
        if (type == "pHYs") p.phys.assign(&file[at + 8], &file[at + 8 + n]);
        if (type == "IDAT") idat.insert(idat.end(), &file[at + 8], &file[at + 8 + n]);
        at += 12 + n;
    }
    const size_t stride = size_t{p.width} * 3 + 1;
    int status = 0;
    const std::vector<uint8_t> lines = Inflate(idat.data(), idat.size(), stride * p.height, &status);
    if (status != Z_OK || lines.size() != stride * p.height) return p;
    for (uint32_t y = 0; y < p.height; ++y) p.filters.push_back(lines[y * stride]);
    p.ok = true;
    return p;
}

// A picture in `format` and the 8-bit RGB it stands for.
struct Source {
    std::vector<uint8_t> pixels, rgb;
};

Source Make(const OutputFormat& f, int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    Source s;
    s.pixels.resize(static_cast<size_t>(w) * h * f.bytesPerPixel);
    s.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int i = 0; i < w * h; ++i) {
        // Flat areas, gradients and noise, so every filter has rows to win.
        const int x = i % w, y = i / w;
        const unsigned v = y % 3 == 0 ? 40u : y % 3 == 1 ? static_cast<unsigned>(x * 5) : rng();
        uint8_t* px = &s.pixels[static_cast<size_t>(i) * f.bytesPerPixel];
        uint8_t* out = &s.rgb[static_cast<size_t>(i) * 3];
        if (f.bytesPerPixel == 2) {
            const unsigned word = (v * 2654435761u) >> 16;
            px[0] = static_cast<uint8_t>(word);
            px[1] = static_cast<uint8_t>(word >> 8);
            const bool r565 = std::strcmp(f.fourcc, "R565") == 0;
            const unsigned r = r565 ? word >> 11 : (word >> 10) & 31, g = r565 ? (word >> 5) & 63 : (word >> 5) & 31,
                           b = word & 31;
            out[0] = static_cast<uint8_t>(r << 3 | r >> 2);
            out[1] = static_cast<uint8_t>(r565 ? (g << 2 | g >> 4) : (g << 3 | g >> 2));
            out[2] = static_cast<uint8_t>(b << 3 | b >> 2);
        } else {
            for (int k = 0; k < f.bytesPerPixel; ++k) px[k] = static_cast<uint8_t>((v >> (8 * (k % 3))) ^ (k * 31));
            out[0] = px[2];
            out[1] = px[1];
            out[2] = px[0];
        }
    }
    return s;
}

TEST(PngEncoder, ReadsBackToTheSourceAtEveryLevel) {
    std::vector<uint8_t> file;
    for (const char* fourcc : {"BGR3", "BGR4", "BGRA", "R24C", "R32C", "R555", "R565"}) {
        const OutputFormat* f = FindFormat(fourcc);
        ASSERT_NE(f, nullptr) << fourcc;
        ASSERT_EQ(f->kind, OutputFormat::Rgb) << fourcc;
        const struct { int first, second; } sizes[] = {{1, 1}, {2, 3}, {37, 19}};
        for (const auto& size : sizes) {
            const Source s = Make(*f, size.first, size.second, 5);
            const PictureView view(s.pixels.data(), size.first, size.second, *f);
            for (int level = 0; level <= 9; ++level) {
                PngOptions opt;
                opt.level = level;
                EncodePng(view, opt, "test.png", &file);
                const Png png = Read(file);
                const std::string what = std::string(fourcc) + " " + std::to_string(size.first) + "x" +
                                         std::to_string(size.second) + " level " + std::to_string(level);
                ASSERT_TRUE(png.ok) << what;
                EXPECT_EQ(png.width, static_cast<uint32_t>(size.first)) << what;
                EXPECT_EQ(png.height, static_cast<uint32_t>(size.second)) << what;
                EXPECT_EQ(png.rgb, s.rgb) << what;
                EXPECT_EQ(png.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"})) << what;
            }
        }
    }
}

// The buffer is reused from picture to picture: a smaller picture after a larger one
// leaves nothing of the larger behind, and the pixel aspect is carried in pHYs.
TEST(PngEncoder, ReusedBufferAndAspect) {
    const OutputFormat& f = *FindFormat("BGR3");
    const Source big = Make(f, 64, 48, 1), small = Make(f, 8, 4, 2);
    std::vector<uint8_t> file;
    PngOptions opt;
    EncodePng(PictureView(big.pixels.data(), 64, 48, f), opt, "big.png", &file);
    opt.aspectNum = 16;
    opt.aspectDen = 15;
    EncodePng(PictureView(small.pixels.data(), 8, 4, f), opt, "small.png", &file);
    const Png png = Read(file);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.rgb, small.rgb);
    EXPECT_EQ(png.chunks, (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
    // 15 pixels a unit across, 16 down (a pixel 16/15 as wide as high), the unit unknown.
    EXPECT_EQ(png.phys, (std::vector<uint8_t>{0, 0, 0, 15, 0, 0, 0, 16, 0}));
}

// From level 6 each row takes the cheapest of the five filters. Rows built so that one
// filter predicts them (nearly) exactly, each after a row of noise, must get that filter;
// the fast levels keep one filter (none when stored, the left neighbour's otherwise).
TEST(PngEncoder, FilterPerRow) {
    const int w = 50;
    const size_t n = size_t{w} * 3;
    std::mt19937 rng(3);
    std::vector<std::vector<uint8_t>> rows;
    std::vector<int> expect;  // the filter of each built row; -1 for the noise rows
    auto noise = [&](unsigned mask) {
        std::vector<uint8_t> r(n);
        for (auto& b : r) b = static_cast<uint8_t>(rng() & mask);
        rows.push_back(r);
        expect.push_back(-1);
    };
    auto paeth = [](int a, int b, int c) {
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    };
    // 5-8: Paeth again, on values 0-3 and a quarter of the bytes off by one, where its
    // distances are often equal and which one wins a tie decides the prediction.
    for (int built = 0; built <= 8; ++built) {
        const int filter = std::min(built, 4);
        noise(built > 4 ? 3 : 255);
        const std::vector<uint8_t> up = rows.back();
        std::vector<uint8_t> r(n, 0);  // none: zeros (also zero cost for the left-neighbour filter, tried later)
        for (size_t i = 0; i < n; ++i) {
            const int a = i >= 3 ? r[i - 3] : 0, c = i >= 3 ? up[i - 3] : 0;
            if (filter == 1) r[i] = 200;  // left neighbour: a flat row
            if (filter == 2) r[i] = up[i];
            if (filter == 3) r[i] = static_cast<uint8_t>((a + up[i]) >> 1);
            // Paeth: a row it predicts exactly equals the row above, which the filter of the
            // row above also predicts, so the first pixel is off by 100 (set apart from the
            // row above, later pixels take all three predictions).
            const int kick = rng() % 4 ? 0 : rng() % 2 ? 1 : -1;
            if (filter == 4)
                r[i] = static_cast<uint8_t>(built > 4 ? paeth(a, up[i], c) + kick
                                            : i < 3   ? up[i] + 100
                                                      : paeth(a, up[i], c));
        }
        rows.push_back(r);
        expect.push_back(filter);
    }
    const int h = static_cast<int>(rows.size());
    std::vector<uint8_t> bgr(n * h), rgb(n * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) {
                rgb[y * n + x * 3 + k] = rows[y][x * 3 + k];
                bgr[y * n + x * 3 + 2 - k] = rows[y][x * 3 + k];
            }
    const OutputFormat& f = *FindFormat("BGR3");
    std::vector<uint8_t> file;
    for (int level : {0, 1, 5, 6, 9}) {
        PngOptions opt;
        opt.level = level;
        EncodePng(PictureView(bgr.data(), w, h, f), opt, "rows.png", &file);
        const Png png = Read(file);
        ASSERT_TRUE(png.ok) << level;
        EXPECT_EQ(png.rgb, rgb) << level;
        for (int y = 0; y < h; ++y) {
            const int want = level == 0 ? 0 : level < 6 ? 1 : expect[y];
            if (want < 0) continue;
            EXPECT_EQ(png.filters[y], want) << "level " << level << " row " << y;
        }
    }
}

}  // namespace
