// SPDX-License-Identifier: BSD-2-Clause
// End-to-end tests of the difkit tool: the built program run on the committed clips and
// on damaged, truncated and broken files made from them.
#include <gtest/gtest.h>

#if defined(DIFKIT_CLI_CHECKS)

#include <png.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_fixture.h"
#include "support/damage_map_layout.h"
#include "support/fixtures.h"

namespace {

using difkit_test::FixturePath;
using difkit_test::LoadFixture;
using difkit_test::ReadFile;
using difkit_test::WriteFile;
using nlohmann::json;

struct Result {
    int status = -1;
    std::string out, err;
};

// Names in `dir` (sorted) but the captured standard output and error.
std::vector<std::string> FileNames(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != ".." && n != "stdout" && n != "stderr") names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class CliTest : public difkit_test::CliFixture {
protected:
    // Runs the tool with `args` (a shell fragment), standard input from `input` if given.
    Result Run(const std::string& args, const std::string& input = "") const {
        Result r;
        r.status = CliFixture::Run(args, &r.out, &r.err, input);
        return r;
    }

    json RunJson(const std::string& args, int expectStatus = 0) const {
        const Result r = Run(args);
        EXPECT_EQ(r.status, expectStatus) << args << "\n" << r.err;
        try {
            return json::parse(r.out);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not JSON: " << e.what() << "\n" << r.out;
            return json::object();
        }
    }
};

// STA/QNO byte of video block v of 150-block sequence i of the frame at `base`.
size_t Sta(size_t base, int i, int v) { return base + 12000u * i + 80u * (7 + v + v / 15) + 3; }

// Every VAUX pack with header `id` turned into an empty pack (all bytes 0xFF).
void DropVauxPacks(std::vector<uint8_t>& f, uint8_t id) {
    for (size_t s = 0; s + 12000 <= f.size(); s += 12000)
        for (int b = 3; b <= 5; ++b)
            for (int p = 0; p < 15; ++p) {
                uint8_t* q = &f[s + 80 * b + 3 + 5 * p];
                if (q[0] == id) std::fill(q, q + 5, 0xFF);
            }
}

struct PngImage {
    bool ok = false;
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(unsigned x, unsigned y) const { return &rgb[3 * (size_t(y) * width + x)]; }
};

PngImage ReadPng(const std::string& path) {
    PngImage img;
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&im, path.c_str())) return img;
    im.format = PNG_FORMAT_RGB;
    img.rgb.resize(PNG_IMAGE_SIZE(im));
    if (!png_image_finish_read(&im, nullptr, img.rgb.data(), 0, nullptr)) return img;
    img.ok = true;
    img.width = im.width;
    img.height = im.height;
    return img;
}

// Tokens of a Y4M stream header line.
std::vector<std::string> Y4mHeader(const std::string& data) {
    std::istringstream line(data.substr(0, data.find('\n')));
    std::vector<std::string> t;
    for (std::string w; line >> w;) t.push_back(w);
    return t;
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST_F(CliTest, InfoJsonPerType) {
    const struct {
        const char* file;
        const char* type;
        int coded[2], display[2];
        const char* aspect;
        int rate[2];
        const char* order;
        int frames, sampleRate;
    } cases[] = {
        {"sd625_420.dv", "DV25 4:2:0 625/50", {720, 576}, {720, 576}, "4:3", {25, 1}, "bff", 2, 48000},
        {"sd625_420_32k.dv", "DV25 4:2:0 625/50", {720, 576}, {720, 576}, "4:3", {25, 1}, "bff", 2, 32000},
        {"sd525_411_wide.dv", "DV25 4:1:1 525/60", {720, 480}, {720, 480}, "16:9", {30000, 1001}, "bff", 2, 48000},
        {"dv50_625.dv", "DV50 4:2:2 625/50", {720, 576}, {720, 576}, "4:3", {25, 1}, "bff", 2, 48000},
        {"hd720_60.dv", "DV100 720p 59.94", {960, 720}, {1280, 720}, "16:9", {60000, 1001}, "progressive", 1, 0},
        {"hd1080_50.dv", "DV100 1080i 50", {1440, 1080}, {1920, 1080}, "16:9", {25, 1}, "tff", 1, 48000},
        {"hd1080_60.dv", "DV100 1080i 59.94", {1280, 1080}, {1920, 1080}, "16:9", {30000, 1001}, "tff", 1, 48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const json j = RunJson("info --json '" + FixturePath(c.file) + "'");
        EXPECT_EQ(j.value("type", ""), c.type);
        EXPECT_EQ(j.value("coded_width", 0), c.coded[0]);
        EXPECT_EQ(j.value("coded_height", 0), c.coded[1]);
        EXPECT_EQ(j.value("display_width", 0), c.display[0]);
        EXPECT_EQ(j.value("display_height", 0), c.display[1]);
        EXPECT_EQ(j.value("aspect", ""), c.aspect);
        EXPECT_EQ(j["frame_rate"].value("num", 0), c.rate[0]);
        EXPECT_EQ(j["frame_rate"].value("den", 0), c.rate[1]);
        EXPECT_EQ(j.value("field_order", ""), c.order);
        EXPECT_EQ(j.value("frame_count", 0), c.frames);
        // The duration exactly (a reduced rational), and in seconds rounded to microseconds.
        const json& exact = j["duration_exact"];
        EXPECT_EQ(exact.value("num", int64_t(0)) * c.rate[0],
                  int64_t(c.frames) * c.rate[1] * exact.value("den", int64_t(0)));
        EXPECT_NEAR(j.value("duration_seconds", 0.0), c.frames * double(c.rate[1]) / c.rate[0], 5e-7);
        const std::string seconds = j["duration_seconds"].dump();
        EXPECT_LE(seconds.size() - seconds.find('.'), 7u) << seconds;
        EXPECT_EQ(j.value("duration", "").size(), std::string("00:00:00.000000").size()) << j.value("duration", "");
        if (c.sampleRate) {
            EXPECT_EQ(j["audio"]["sample_rate"], c.sampleRate);
            EXPECT_EQ(j["audio"]["bits"], 16);
        } else {
            EXPECT_FALSE(j["audio"].value("present", true));  // the 720-line clips have no audio
        }
        EXPECT_TRUE(j["timecode_first"].value("valid", false));
        EXPECT_EQ(j["timecode_first"].value("value", ""), "00:00:00:00");
        EXPECT_EQ(j["timecode_last"].value("value", ""), c.frames == 2 ? "00:00:00:01" : "00:00:00:00");
        // The clips carry the two-digit year 70 (an unset camera clock): 1970.
        EXPECT_EQ(j["recording_date"].value("value", ""), "1970-01-01");
        EXPECT_TRUE(j["changes"].empty());
    }
}

TEST_F(CliTest, InfoTextAndMissingAspect) {
    const Result r = Run("info '" + FixturePath("sd625_420_wide.dv") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("DV25 4:2:0 625/50"), std::string::npos);
    EXPECT_NE(r.out.find("16:9"), std::string::npos);
    EXPECT_NE(r.out.find("bottom field first"), std::string::npos);

    auto f = LoadFixture("sd625_420.dv");
    DropVauxPacks(f, 0x61);
    WriteFile(Path("noaspect.dv"), f);
    const json j = RunJson("info --json '" + Path("noaspect.dv") + "'");
    EXPECT_FALSE(j.value("aspect_present", true));
    EXPECT_TRUE(j["aspect"].is_null());
    EXPECT_TRUE(j["pixel_aspect"].is_null());
    const Result t = Run("info '" + Path("noaspect.dv") + "'");
    EXPECT_NE(t.out.find("absent"), std::string::npos);
    ASSERT_EQ(Run("decode '" + Path("noaspect.dv") + "' -o '" + Path("a.y4m") + "'").status, 0);
    EXPECT_TRUE(Has(Y4mHeader(ReadFile(Path("a.y4m"))), "A0:0"));
}

TEST_F(CliTest, InfoFramesAndMidStreamChange) {
    auto f = LoadFixture("sd625_420.dv");
    const auto g = LoadFixture("sd525_411.dv");
    f.insert(f.end(), g.begin(), g.end());
    WriteFile(Path("mixed.dv"), f);
    const json j = RunJson("info --json --frames '" + Path("mixed.dv") + "'");
    EXPECT_EQ(j.value("frame_count", 0), 4);
    ASSERT_EQ(j["frames"].size(), 4u);
    EXPECT_EQ(j["frames"][2].value("offset", 0), 288000);
    EXPECT_EQ(j["frames"][3].value("type", ""), "DV25 4:1:1 525/60");
    EXPECT_EQ(j["frames"][1]["timecode"].value("value", ""), "00:00:00:01");
    ASSERT_FALSE(j["changes"].empty());
    EXPECT_EQ(j["changes"][0].value("frame", 0), 2);
    EXPECT_EQ(j["changes"][0].value("field", ""), "type");
    EXPECT_EQ(j["changes"][0].value("to", ""), "DV25 4:1:1 525/60");
}

TEST_F(CliTest, Y4mHeaderAndSize) {
    const struct {
        const char* file;
        const char* options;
        int w, h, frames, bytesPerPixel;
        const char *rate, *interlace, *aspect, *chroma;
    } cases[] = {
        {"sd625_420.dv", "", 720, 576, 2, 2, "F25:1", "Ib", "A16:15", "C422"},
        {"sd525_411_wide.dv", "--format YUY2", 720, 480, 2, 2, "F30000:1001", "Ib", "A32:27", "C422"},
        {"sd625_420.dv", "--swap-fields", 720, 576, 2, 2, "F25:1", "It", "A16:15", "C422"},
        {"sd625_420.dv", "--half --format VUYA", 360, 288, 2, 3, "F25:1", "Ip", "A16:15", "C444"},
        {"hd1080_60.dv", "", 1920, 1080, 1, 2, "F30000:1001", "It", "A1:1", "C422"},
        {"hd720_50.dv", "--threads 1", 1280, 720, 1, 2, "F50:1", "Ip", "A1:1", "C422"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.options);
        const Result r = Run("decode '" + FixturePath(c.file) + "' -o '" + Path("o.y4m") + "' " + c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string data = ReadFile(Path("o.y4m"));
        const auto t = Y4mHeader(data);
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t[0], "YUV4MPEG2");
        EXPECT_TRUE(Has(t, "W" + std::to_string(c.w)));
        EXPECT_TRUE(Has(t, "H" + std::to_string(c.h)));
        EXPECT_TRUE(Has(t, c.rate));
        EXPECT_TRUE(Has(t, c.interlace));
        EXPECT_TRUE(Has(t, c.aspect));
        EXPECT_TRUE(Has(t, c.chroma));
        const size_t header = data.find('\n') + 1;
        const size_t frame = 6 + size_t(c.w) * c.h * c.bytesPerPixel;
        EXPECT_EQ(data.size(), header + c.frames * frame);
        EXPECT_EQ(data.compare(header, 6, "FRAME\n"), 0);
    }
}

TEST_F(CliTest, PngReadableWithTestPattern) {
    ASSERT_EQ(Run("decode '" + FixturePath("sd625_420.dv") + "' -o '" + Path("f%03d.png") + "'").status, 0);
    for (const char* name : {"f000.png", "f001.png"}) {
        const PngImage img = ReadPng(Path(name));
        ASSERT_TRUE(img.ok) << name;
        EXPECT_EQ(img.width, 720u);
        EXPECT_EQ(img.height, 576u);
        // The pattern's first bar is red; the fourth is blue.
        const uint8_t* red = img.At(60, 400);
        EXPECT_GT(red[0], 180);
        EXPECT_LT(red[1], 70);
        EXPECT_LT(red[2], 70);
        const uint8_t* blue = img.At(420, 400);
        EXPECT_LT(blue[0], 70);
        EXPECT_GT(blue[2], 180);
    }
    // One frame of a high-definition clip, resampled to the display width.
    ASSERT_EQ(
        Run("decode '" + FixturePath("hd1080_50.dv") + "' --frames 0 --format R32C -o '" + Path("hd.png") + "'").status,
        0);
    const PngImage hd = ReadPng(Path("hd.png"));
    ASSERT_TRUE(hd.ok);
    EXPECT_EQ(hd.width, 1920u);
    EXPECT_EQ(hd.height, 1080u);
    EXPECT_GT(hd.At(150, 700)[0], 150);
    EXPECT_LT(hd.At(150, 700)[2], 80);
}

TEST_F(CliTest, FrameMd5MatchesRawPictures) {
    const Result md5 = Run("decode --framemd5 '" + FixturePath("sd525_411.dv") + "'");
    ASSERT_EQ(md5.status, 0) << md5.err;
    std::vector<std::string> lines;
    std::istringstream in(md5.out);
    for (std::string l; std::getline(in, l);)
        if (!l.empty() && l[0] != '#') lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].substr(lines[0].rfind(',')), lines[1].substr(lines[1].rfind(',')));

    ASSERT_EQ(Run("decode '" + FixturePath("sd525_411.dv") + "' --frames 1 -o '" + Path("f1.yuv") + "'").status, 0);
    EXPECT_EQ(ReadFile(Path("f1.yuv")).size(), 720u * 480u * 2u);
    std::string sum;
    ASSERT_EQ(difkit_test::RunCommand("md5sum '" + Path("f1.yuv") + "'", &sum), 0);
    EXPECT_EQ(lines[1], "1,720,480,ok," + sum.substr(0, 32));
}

TEST_F(CliTest, ScanListsDamagedFrames) {
    auto f = LoadFixture("sd525_411.dv");
    for (int i = 1; i < 10; i += 2)
        for (int v = 0; v < 135; ++v) f[Sta(0, i, v)] |= 0x10;  // frame 0: alternate sequences
    WriteFile(Path("clog.dv"), f);

    const Result r = Run("scan '" + Path("clog.dv") + "'");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find("frame 0 "), std::string::npos);
    EXPECT_EQ(r.out.find("frame 1 "), std::string::npos);
    EXPECT_NE(r.out.find("sequences 1,3,5,7,9"), std::string::npos);
    EXPECT_NE(r.out.find("summary:"), std::string::npos);

    const json j = RunJson("scan --json '" + Path("clog.dv") + "'", 3);
    EXPECT_FALSE(j.value("clean", true));
    EXPECT_EQ(j.value("frames", 0), 2);
    ASSERT_EQ(j["problems"].size(), 1u);
    const json& p = j["problems"][0];
    EXPECT_EQ(p.value("frame", -1), 0);
    EXPECT_EQ(p.value("status", ""), "damaged");
    EXPECT_EQ(p.value("damaged_macroblocks", 0), 675);
    EXPECT_TRUE(p.value("alternate_sequences", false));
    ASSERT_EQ(p["sequences"].size(), 5u);
    EXPECT_EQ(p["sequences"][0].value("sequence", -1), 1);

    const Result clean = Run("scan '" + FixturePath("sd525_411.dv") + "'");
    EXPECT_EQ(clean.status, 0);
    EXPECT_NE(clean.out.find("clean"), std::string::npos);
}

TEST_F(CliTest, DamagedFramesSkippedOrKept) {
    auto f = LoadFixture("sd625_420.dv");
    f[Sta(144000, 4, 20)] |= 0x10;  // one macroblock of frame 1
    WriteFile(Path("one.dv"), f);
    const Result skip = Run("decode '" + Path("one.dv") + "' -o '" + Path("s.yuv") + "'");
    EXPECT_EQ(skip.status, 0);
    EXPECT_NE(skip.err.find("frame 1"), std::string::npos);
    EXPECT_EQ(ReadFile(Path("s.yuv")).size(), 720u * 576u * 2u);
    const Result keep = Run("decode --keep-damaged '" + Path("one.dv") + "' -o '" + Path("k.yuv") + "'");
    EXPECT_EQ(keep.status, 0);
    EXPECT_EQ(ReadFile(Path("k.yuv")).size(), 2u * 720u * 576u * 2u);
}

// Frames of 625/50 4:2:0 with known damage: 0 clean; 1 head clog (odd sequences);
// 2 two fifths of sequence 3 (54 of 135 macroblocks); 3 the deck concealed 10
// macroblocks of sequence 5 (STA 2); 4 clean; 5 cut after 7 sequences and 100 bytes.
std::vector<uint8_t> KnownDamageClip() {
    const std::vector<uint8_t> clip = LoadFixture("sd625_420.dv");
    std::vector<uint8_t> out;
    for (int f = 0; f < 6; ++f) {
        std::vector<uint8_t> frame(clip.begin() + 144000 * (f % 2), clip.begin() + 144000 * (f % 2 + 1));
        auto set = [&](int i, int v, int sta) {
            frame[Sta(0, i, v)] = static_cast<uint8_t>((frame[Sta(0, i, v)] & 15) | (sta << 4));
        };
        if (f == 1)
            for (int i = 1; i < 12; i += 2)
                for (int v = 0; v < 135; ++v) set(i, v, 0xF);
        if (f == 2)
            for (int v = 0; v < 54; ++v) set(3, v, 0xF);
        if (f == 3)
            for (int v = 0; v < 10; ++v) set(5, v, 0x2);
        if (f == 5) frame.resize(7 * 12000 + 100);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

TEST_F(CliTest, ScanReportsStaClassesAndDrawsTheMap) {
    WriteFile(Path("known.dv"), KnownDamageClip());
    const json j = RunJson("scan --json '" + Path("known.dv") + "' --map '" + Path("map.png") + "'", 3);
    EXPECT_EQ(j.value("frames", 0), 6);
    EXPECT_EQ(j.value("deck_concealed_frames", 0), 1);
    ASSERT_EQ(j["problems"].size(), 4u);
    const json& clog = j["problems"][0];
    EXPECT_EQ(clog.value("frame", -1), 1);
    EXPECT_TRUE(clog.value("alternate_sequences", false));
    EXPECT_EQ(clog["sta"].value("not_concealed", 0), 6 * 135);
    const json& deck = j["problems"][2];
    EXPECT_EQ(deck.value("frame", -1), 3);
    EXPECT_EQ(deck.value("status", ""), "deck-concealed");
    EXPECT_EQ(deck["sta"].value("previous_frame", 0), 10);
    EXPECT_EQ(deck["sta"].value("not_concealed", -1), 0);
    EXPECT_EQ(j["problems"][3].value("status", ""), "truncated");

    const Result text = Run("scan '" + Path("known.dv") + "'");
    EXPECT_NE(text.out.find("STA: 10 concealed from the previous frame"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("STA: 810 not concealed"), std::string::npos) << text.out;

    const PngImage img = ReadPng(Path("map.png"));
    ASSERT_TRUE(img.ok);
    const difkit_support::MapLayout l = difkit_support::ComputeMapLayout(6, 12);
    ASSERT_EQ(img.width, static_cast<unsigned>(l.width));
    ASSERT_EQ(img.height, static_cast<unsigned>(l.height));
    auto cell = [&](int frame, int seq) {
        const uint8_t* p = img.At(l.ColumnX(frame) + l.cellWidth / 2, l.RowY(seq) + l.rowHeight / 2);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    auto colour = [](const uint8_t* rgb) { return std::vector<int>{rgb[0], rgb[1], rgb[2]}; };
    uint8_t partial[3];
    difkit_support::MapCellColour(54, 135, partial);
    for (int seq = 0; seq < 12; ++seq) {
        SCOPED_TRACE(seq);
        EXPECT_EQ(cell(0, seq), colour(difkit_support::kMapClean));
        EXPECT_EQ(cell(1, seq), colour(seq % 2 ? difkit_support::kMapAllDamaged : difkit_support::kMapClean));
        EXPECT_EQ(cell(2, seq), colour(seq == 3 ? partial : difkit_support::kMapClean));
        EXPECT_EQ(cell(3, seq), colour(seq == 5 ? difkit_support::kMapDeckConcealed : difkit_support::kMapClean));
        // The truncated frame's lost sequences are transfer loss, not damage.
        EXPECT_EQ(cell(5, seq), colour(seq >= 7 ? difkit_support::kMapIncomplete : difkit_support::kMapClean));
    }
    auto marker = [&](int frame) {
        const uint8_t* p = img.At(l.ColumnX(frame) + l.cellWidth / 2, l.markerY + l.markerHeight / 2);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(marker(5), colour(difkit_support::kMapTruncated));
    EXPECT_EQ(marker(4), colour(difkit_support::kMapBackground));

    // A last frame cut to fewer blocks than one DIF sequence is a lost frame: counted, and
    // a line at the end of the map.
    std::vector<uint8_t> cut = LoadFixture("sd625_420.dv");
    cut.resize(144000 + 5000);
    WriteFile(Path("cut.dv"), cut);
    const Result lost = Run("scan -q '" + Path("cut.dv") + "' --map '" + Path("cut.png") + "'");
    EXPECT_EQ(lost.status, 3);
    EXPECT_NE(lost.out.find("lost 1 frame after the last frame"), std::string::npos) << lost.out;
    const PngImage one = ReadPng(Path("cut.png"));
    ASSERT_TRUE(one.ok);
    const difkit_support::MapLayout m = difkit_support::ComputeMapLayout(1, 12);
    auto at = [&](int x, int y) {
        const uint8_t* p = one.At(x, y);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(m.ColumnX(0) + m.cellWidth - 1, m.RowY(4) + 1), colour(difkit_support::kMapLost));
    EXPECT_EQ(at(m.ColumnX(0) + 1, m.RowY(4) + 1), colour(difkit_support::kMapClean));
}

// A repeated frame with damage, then one damaged everywhere: with --conceal both are
// written and equal the first frame; without, they are skipped or (--keep-damaged) the
// second is black; --highlight paints the damaged areas.
TEST_F(CliTest, DecodeConcealsAndHighlights) {
    const std::vector<uint8_t> clip = LoadFixture("sd625_420.dv");
    std::vector<uint8_t> f(clip.begin(), clip.begin() + 144000);
    std::vector<uint8_t> bad = f;
    for (int i = 1; i < 12; i += 2)
        for (int v = 0; v < 135; ++v) bad[Sta(0, i, v)] |= 0x10;
    std::vector<uint8_t> all = f;
    for (int i = 0; i < 12; ++i)
        for (int v = 0; v < 135; ++v) all[Sta(0, i, v)] |= 0x10;
    std::vector<uint8_t> file = f;
    file.insert(file.end(), bad.begin(), bad.end());
    file.insert(file.end(), all.begin(), all.end());
    WriteFile(Path("rep.dv"), file);

    auto md5s = [&](const std::string& opts) {
        const Result r = Run("decode --framemd5 " + opts + " '" + Path("rep.dv") + "'");
        EXPECT_EQ(r.status, 0) << opts << r.err;
        std::vector<std::string> sums;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') sums.push_back(line.substr(line.find_first_of(',') + 1));
        return sums;
    };
    for (const char* threads : {"--threads 1", "--threads 8"}) {
        const auto concealed = md5s(std::string("--conceal ") + threads);
        ASSERT_EQ(concealed.size(), 3u) << threads;
        const std::string clean = concealed[0].substr(concealed[0].rfind(',') + 1);
        EXPECT_EQ(concealed[1].substr(concealed[1].rfind(',') + 1), clean);
        EXPECT_EQ(concealed[2].substr(concealed[2].rfind(',') + 1), clean);
        EXPECT_NE(concealed[1].find(",damaged,"), std::string::npos);
        // A range starting at the damaged frame conceals from the frame before it.
        const auto one = md5s(std::string("--conceal --frames 1 ") + threads);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].substr(one[0].rfind(',') + 1), clean);
    }
    EXPECT_EQ(md5s("").size(), 1u);
    // Kept as decoded, the wholly damaged frame has nothing decoded: black.
    const auto kept = md5s("--keep-damaged");
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_NE(kept[2].find(",failed,"), std::string::npos);
    EXPECT_NE(kept[2].substr(kept[2].rfind(',')), md5s("--conceal")[2].substr(kept[2].rfind(',')));
    const auto lit = md5s("--highlight");
    ASSERT_EQ(lit.size(), 3u);
    EXPECT_NE(lit[1], kept[1]);
    EXPECT_NE(lit[1], md5s("--conceal")[1]);

    // The highlight shows in a PNG: half the picture (the odd sequences) is a magenta
    // checker, half of whose cells are bright.
    ASSERT_EQ(Run("decode --highlight --frames 1 '" + Path("rep.dv") + "' -o '" + Path("lit.png") + "'").status, 0);
    const PngImage img = ReadPng(Path("lit.png"));
    ASSERT_TRUE(img.ok);
    int magenta = 0;
    for (unsigned y = 0; y < img.height; ++y)
        for (unsigned x = 0; x < img.width; ++x) {
            const uint8_t* p = img.At(x, y);
            magenta += p[0] > 230 && p[1] < 30 && p[2] > 230;
        }
    EXPECT_GT(magenta, 720 * 576 / 6);
}

TEST_F(CliTest, ErrorsNameTheFile) {
    WriteFile(Path("empty.dv"), "");
    std::vector<uint8_t> junk(300000);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    WriteFile(Path("junk.dv"), junk);
    const struct {
        std::string args;
        int status;
        std::string text;
    } cases[] = {
        {"info '" + Path("missing.dv") + "'", 1, "missing.dv: cannot open"},
        {"info '" + Path("empty.dv") + "'", 4, "empty.dv: empty"},
        {"scan '" + Path("junk.dv") + "'", 4, "junk.dv: not DV"},
        {"decode '" + Path("junk.dv") + "' -o '" + Path("x.y4m") + "'", 4, "junk.dv: not DV"},
        {"info '" + dir_ + "'", 1, "is a directory"},
        {"info", 2, "FILE"},
        {"decode '" + FixturePath("sd625_420.dv") + "' -o '" + Path("x.y4m") + "' --format XYZW", 2, "unknown format"},
        {"decode '" + FixturePath("sd625_420.dv") + "' -o '" + Path("x.y4m") + "' --format BGR3", 2, "YUV"},
        {"decode '" + FixturePath("sd625_420.dv") + "' -o '" + Path("x.png") + "'", 2, "pattern"},
        {"decode '" + FixturePath("sd625_420.dv") + "' -o '" + Path("x.y4m") + "' --frames 5-2", 2, "--frames"},
        {"decode '" + FixturePath("sd625_420.dv") + "' -o '" + Path("x.y4m") + "' --threads 9", 2, "threads"},
        {"decode '" + FixturePath("sd625_420.dv") + "' -o '" + Path("x.mp4") + "'", 2, "output kind"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Every file the tool writes gets its name only when the run succeeds: a failed run leaves
// neither an empty file nor a temporary one, and an existing file keeps its bytes.
TEST_F(CliTest, FailedRunsLeaveNoFiles) {
    const std::string clip = FixturePath("sd625_420.dv");
    WriteFile(Path("keep.y4m"), "keep");
    const struct {
        std::string args;
        std::string file;
    } cases[] = {
        {"decode '" + clip + "' -o '" + Path("x.y4m") + "' --frames 500", "x.y4m"},
        {"decode '" + clip + "' -o '" + Path("keep.y4m") + "' --frames 500", "keep.y4m"},
        {"decode --framemd5 '" + clip + "' -o '" + Path("x.md5") + "' --frames 500", "x.md5"},
        {"audio '" + clip + "' -o '" + Path("x.wav") + "' --frames 500", "x.wav"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.err;
    }
    EXPECT_EQ(ReadFile(Path("keep.y4m")), "keep");
    EXPECT_EQ(FileNames(dir_), std::vector<std::string>{"keep.y4m"});

    // A run that succeeds leaves exactly its files, readable like any other new file.
    ASSERT_EQ(Run("decode '" + clip + "' -o '" + Path("ok.y4m") + "'").status, 0);
    ASSERT_EQ(Run("decode '" + clip + "' -o '" + Path("f%d.png") + "'").status, 0);
    ASSERT_EQ(Run("audio '" + clip + "' -o '" + Path("ok.wav") + "'").status, 0);
    ASSERT_EQ(Run("scan '" + clip + "' --map '" + Path("map.png") + "'").status, 0);
    const std::vector<std::string> written{"f0.png", "f1.png", "keep.y4m", "map.png", "ok.wav", "ok.y4m"};
    EXPECT_EQ(FileNames(dir_), written);
    struct stat st {};
    ASSERT_EQ(stat(Path("ok.y4m").c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // A symbolic link is written through, and a device written in place.
    ASSERT_EQ(symlink(Path("ok.wav").c_str(), Path("via.y4m").c_str()), 0);
    ASSERT_EQ(Run("decode '" + clip + "' --frames 0 -o '" + Path("via.y4m") + "'").status, 0);
    ASSERT_EQ(lstat(Path("via.y4m").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(Path("ok.wav")).rfind("YUV4MPEG2 ", 0), 0u);
    ASSERT_EQ(Run("decode '" + clip + "' --as y4m -o /dev/null").status, 0);
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A PNG named by a FIFO is written in place, by the in-order thread, with the bytes the
// workers would have written to a file.
TEST_F(CliTest, PngToAFifoHasTheFilesBytes) {
    const std::string clip = "'" + FixturePath("sd625_420.dv") + "'";
    ASSERT_EQ(Run("decode " + clip + " --frames 1 --threads 4 -q -o '" + Path("file.png") + "'").status, 0);
    const std::string want = ReadFile(Path("file.png"));
    ASSERT_GT(want.size(), 8u);
    const std::string fifo = Path("fifo.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open for writing too, so that reading waits for the tool instead of ending.
    const int fd = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    std::string got;
    char buf[65536];
    auto readSome = [&](int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return false;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
        return n > 0;
    };
    std::thread reader([&] {
        while (got.size() < want.size() && readSome(10000)) {}
    });
    const Result r = Run("decode " + clip + " --frames 1 --threads 4 -q -o '" + fifo + "'");
    reader.join();
    while (readSome(0)) {  // the tool has ended: anything more is in the pipe
    }
    close(fd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(got == want) << got.size() << " bytes through the FIFO, " << want.size() << " in the file";
}

// A report on standard output that cannot be written is a failure, not a success with
// the report lost.
TEST_F(CliTest, ReportsToAFullStandardOutputFail) {
    const std::string clip = "'" + FixturePath("sd625_420.dv") + "'";
    const std::string cases[] = {
        "info --json " + clip,
        "info " + clip,
        "scan " + clip,
        "split " + clip + " -o '" + Path("p{n}.dv") + "' --dry-run --json",
        "merge " + clip + " " + clip + " -o '" + Path("m.dv") + "'",
    };
    for (const std::string& args : cases) {
        const int status = difkit_test::RunCommand("'" + difkit_test::CliPath() + "' " + args + " > /dev/full 2> '" +
                                                   Path("stderr") + "'");
        const std::string err = ReadFile(Path("stderr"));
        EXPECT_EQ(status, 1) << args << "\n" << err;
        EXPECT_NE(err.find("<stdout>: write error"), std::string::npos) << args << "\n" << err;
    }
}

// decode and audio refuse an output name they do not know, in the same words.
TEST_F(CliTest, UnknownOutputNamesAreRefused) {
    const std::string clip = FixturePath("sd625_420.dv");
    const Result a = Run("audio '" + clip + "' -o '" + Path("x.mp3") + "'");
    const Result d = Run("decode '" + clip + "' -o '" + Path("x.mp3") + "'");
    for (const Result* r : {&a, &d}) {
        EXPECT_EQ(r->status, 2) << r->err;
        EXPECT_NE(r->err.find("cannot tell the output kind of '" + Path("x.mp3") + "'; known: "), std::string::npos)
            << r->err;
    }
    EXPECT_NE(a.err.find(".wav"), std::string::npos) << a.err;
    EXPECT_NE(d.err.find(".y4m, .png"), std::string::npos) << d.err;
    EXPECT_EQ(Run("audio '" + clip + "' -o '" + Path("X.WAV") + "'").status, 0);
    EXPECT_FALSE(ReadFile(Path("x.mp3")).size());
}

TEST_F(CliTest, VersionInWords) {
    const Result v = Run("--version");
    ASSERT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("difkit 8.0.0 \u2014 library 8.0.0.46041, ", 0), 0u) << v.out;
    EXPECT_EQ(v.out.find("QXPLATFORM"), std::string::npos) << v.out;
#if defined(__x86_64__) && defined(__linux__)
    EXPECT_NE(v.out.find("x86-64 Linux"), std::string::npos) << v.out;
#endif
}

// The damage map's title shows the file name as it is named: small letters differ from capitals.
TEST_F(CliTest, DamageMapTitleKeepsTheCase) {
    WriteFile(Path("take.dv"), LoadFixture("sd625_420.dv"));
    WriteFile(Path("TAKE.dv"), LoadFixture("sd625_420.dv"));
    ASSERT_EQ(Run("scan '" + Path("take.dv") + "' --map '" + Path("small.png") + "'").status, 0);
    ASSERT_EQ(Run("scan '" + Path("TAKE.dv") + "' --map '" + Path("capital.png") + "'").status, 0);
    const PngImage small = ReadPng(Path("small.png")), capital = ReadPng(Path("capital.png"));
    ASSERT_TRUE(small.ok && capital.ok);
    ASSERT_EQ(small.rgb.size(), capital.rgb.size());
    const difkit_support::MapLayout l = difkit_support::ComputeMapLayout(2, 12);
    const size_t title = 3u * small.width * static_cast<size_t>(l.plotY);
    const auto lit = [&](const PngImage& img) {
        int n = 0;
        for (size_t i = 0; i < title; i += 3) n += img.rgb[i] == difkit_support::kMapText[0];
        return n;
    };
    EXPECT_GT(lit(small), 0);
    EXPECT_FALSE(std::equal(small.rgb.begin(), small.rgb.begin() + title, capital.rgb.begin()));
    // Below the title both maps are the same picture.
    EXPECT_TRUE(std::equal(small.rgb.begin() + title, small.rgb.end(), capital.rgb.begin() + title));
}

TEST_F(CliTest, TruncatedLastFrame) {
    auto f = LoadFixture("sd625_420.dv");
    f.resize(144000 + 70000);
    WriteFile(Path("cut.dv"), f);
    const json j = RunJson("info --json '" + Path("cut.dv") + "'");
    EXPECT_EQ(j.value("frame_count", 0), 2);
    EXPECT_EQ(j.value("truncated_frames", 0), 1);

    const Result d = Run("decode '" + Path("cut.dv") + "' -o '" + Path("c.yuv") + "'");
    EXPECT_EQ(d.status, 0);
    EXPECT_NE(d.err.find("truncated"), std::string::npos);
    EXPECT_EQ(ReadFile(Path("c.yuv")).size(), 720u * 576u * 2u);
    ASSERT_EQ(Run("decode --keep-damaged '" + Path("cut.dv") + "' -o '" + Path("k.yuv") + "'").status, 0);
    EXPECT_EQ(ReadFile(Path("k.yuv")).size(), 2u * 720u * 576u * 2u);

    const json s = RunJson("scan --json '" + Path("cut.dv") + "'", 3);
    ASSERT_EQ(s["problems"].size(), 1u);
    EXPECT_EQ(s["problems"][0].value("status", ""), "truncated");
    EXPECT_EQ(s["problems"][0].value("frame", -1), 1);
}

TEST_F(CliTest, StandardInput) {
    const json j = RunJson("info --json - < '" + FixturePath("dv50_525.dv") + "'");
    EXPECT_EQ(j.value("frame_count", 0), 2);
    EXPECT_EQ(j.value("type", ""), "DV50 4:2:2 525/60");
    const Result r = Run("decode - -o -", FixturePath("sd525_411.dv"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto t = Y4mHeader(r.out);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "YUV4MPEG2");
    EXPECT_EQ(r.out.size(), r.out.find('\n') + 1 + 2 * (6 + 720u * 480u * 2u));
}

TEST_F(CliTest, HelpOnEveryCommandAndBench) {
    for (const char* cmd : {"", "info ", "decode ", "scan ", "bench "}) {
        const Result r = Run(std::string(cmd) + "--help");
        EXPECT_EQ(r.status, 0) << cmd;
        EXPECT_NE(r.out.find("Usage"), std::string::npos) << cmd;
    }
    const Result b = Run("bench '" + FixturePath("sd625_420.dv") + "' --format UYVY --format BGR4 --seconds 0.02");
    ASSERT_EQ(b.status, 0) << b.err;
    for (const char* cc : {"UYVY", "BGR4"}) {
        const size_t at = b.out.find(std::string("\n") + cc);
        ASSERT_NE(at, std::string::npos) << b.out;
        double one = 0, all = 0;
        EXPECT_EQ(std::sscanf(b.out.c_str() + at + 5, "%lf fps %lf fps", &one, &all), 2) << b.out;
        EXPECT_GT(one, 0);
        EXPECT_GT(all, 0);
        // Under the medians, the slowest and fastest round of each measurement.
        const size_t range = b.out.find("\n range", at + 1);
        ASSERT_NE(range, std::string::npos) << b.out;
        double lo = 0, hi = 0;
        ASSERT_EQ(std::sscanf(b.out.c_str() + range + 7, "%lf-%lf", &lo, &hi), 2) << b.out;
        EXPECT_LE(lo, one + 0.5);
        EXPECT_GE(hi, one - 0.5);
    }
}

TEST_F(CliTest, ContainerInput) {
    const Result v = Run("--version");
    ASSERT_EQ(v.status, 0);
    EXPECT_NE(v.out.find("8.0.0.46041"), std::string::npos);
    if (!difkit_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not found: no AVI to read";
    ASSERT_EQ(difkit_test::RunCommand("ffmpeg -v error -y -i '" + FixturePath("sd625_420.dv") + "' -c copy -an '" +
                                      Path("clip.avi") + "'"),
              0);
    const Result info = Run("info '" + Path("clip.avi") + "'");
    if (v.out.find("libavformat") == std::string::npos || v.out.find("raw DV input only") != std::string::npos) {
        EXPECT_EQ(info.status, 4);
        EXPECT_NE(info.err.find("raw DV"), std::string::npos) << info.err;
        return;
    }
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("AVI"), std::string::npos);
    const Result a = Run("decode --framemd5 '" + Path("clip.avi") + "'");
    const Result b = Run("decode --framemd5 '" + FixturePath("sd625_420.dv") + "'");
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out);
}

// libavformat (with the codec and network libraries it brings) is loaded only when a
// container is read: a run on raw DV never maps it. The dynamic loader's own record of the
// files it opens (glibc's LD_DEBUG=files) tells.
TEST_F(CliTest, RawInputDoesNotLoadLibavformat) {
#if defined(__GLIBC__)
    const auto loaded = [&](const std::string& input) {
        const int status = difkit_test::RunCommand("LD_DEBUG=files '" + difkit_test::CliPath() + "' info '" + input +
                                                   "' > /dev/null 2> '" + Path("ld") + "'");
        EXPECT_EQ(status, 0) << input;
        return ReadFile(Path("ld"));
    };
    const std::string raw = loaded(FixturePath("sd625_420.dv"));
    if (raw.find("libc.so") == std::string::npos) GTEST_SKIP() << "the dynamic loader ignores LD_DEBUG";
    EXPECT_EQ(raw.find("libav"), std::string::npos) << raw;
    const Result v = Run("--version");
    if (v.out.find("raw DV input only") != std::string::npos) return;
    if (!difkit_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not found: no MOV to read";
    ASSERT_EQ(difkit_test::RunCommand("ffmpeg -v error -y -i '" + FixturePath("sd625_420.dv") + "' -c copy '" +
                                      Path("clip.mov") + "'"),
              0);
    EXPECT_NE(loaded(Path("clip.mov")).find("libavformat.so"), std::string::npos);
#else
    GTEST_SKIP() << "needs glibc's LD_DEBUG";
#endif
}

}  // namespace

// decode and scan keep several frames in flight; what they write, and the order of their
// messages, is the same on one thread as on eight: damaged and truncated frames and junk
// between frames included.
TEST_F(CliTest, FramesInFlightKeepOrderAndOutput) {
    const auto clean = LoadFixture("sd625_420.dv");
    std::vector<uint8_t> f;
    for (int copy = 0; copy < 9; ++copy) {
        std::vector<uint8_t> c = clean;
        if (copy == 2) c[Sta(0, 4, 20)] |= 0x10;                   // frame 4: one damaged macroblock
        if (copy == 5) std::fill(c.begin() + 144000, c.end(), 0);  // frame 11: not DV, skipped
        f.insert(f.end(), c.begin(), c.end());
        if (copy == 6) f.insert(f.end(), 3000, 0x5A);  // junk between frames
    }
    f.insert(f.end(), clean.begin(), clean.begin() + 70000);  // truncated last frame
    WriteFile(Path("mixed.dv"), f);
    for (const std::string& args :
         {std::string("decode --framemd5"), std::string("decode --framemd5 --format BGRA --half"),
          std::string("decode --framemd5 --keep-damaged"), std::string("decode --framemd5 --frames 3-13"),
          std::string("decode -o -"), std::string("decode --as raw --format YUY2 -o -"), std::string("scan"),
          std::string("scan --json")}) {
        const Result one = Run(args + " --threads 1 '" + Path("mixed.dv") + "'");
        const Result eight = Run(args + " --threads 8 '" + Path("mixed.dv") + "'");
        EXPECT_EQ(one.status, eight.status) << args;
        EXPECT_FALSE(one.out.empty()) << args;
        EXPECT_TRUE(one.out == eight.out) << args;  // the pictures are megabytes: not printed
        EXPECT_EQ(one.err, eight.err) << args;
        const std::string all = one.out + one.err;  // the damaged frame is reported
        EXPECT_TRUE(all.find("frame 4") != std::string::npos || all.find("\"frame\": 4") != std::string::npos)
            << args << "\n"
            << all;
        if (args == "decode --framemd5") {  // messages in frame order
            const size_t damagedAt = eight.err.find("frame 4"), junkAt = eight.err.find("skipped 3000 bytes"),
                         cutAt = eight.err.find("is truncated");
            EXPECT_TRUE(damagedAt < junkAt && junkAt < cutAt && cutAt != std::string::npos) << eight.err;
        }
    }
}

// The Y4M planes are the packed picture's bytes, taken apart: luma, then Cb, then Cr.
TEST_F(CliTest, Y4mPlanesAreThePackedPicture) {
    for (const char* fourcc : {"UYVY", "YUY2"}) {
        const std::string clip = "'" + FixturePath("dv50_625.dv") + "' --frames 1 --format " + fourcc;
        ASSERT_EQ(Run("decode " + clip + " -o '" + Path("p.y4m") + "'").status, 0);
        ASSERT_EQ(Run("decode " + clip + " -o '" + Path("p.yuv") + "'").status, 0);
        const std::string y4m = ReadFile(Path("p.y4m")), raw = ReadFile(Path("p.yuv"));
        const size_t pairs = raw.size() / 4, start = y4m.find("FRAME\n") + 6;
        ASSERT_EQ(y4m.size(), start + raw.size());
        const bool chromaFirst = fourcc[0] == 'U';
        size_t wrong = 0;
        for (size_t i = 0; i < pairs; ++i) {
            const char* p = &raw[4 * i];
            const char y0 = chromaFirst ? p[1] : p[0], y1 = chromaFirst ? p[3] : p[2];
            const char cb = chromaFirst ? p[0] : p[1], cr = chromaFirst ? p[2] : p[3];
            wrong += (y4m[start + 2 * i] != y0) + (y4m[start + 2 * i + 1] != y1) + (y4m[start + 2 * pairs + i] != cb) +
                     (y4m[start + 3 * pairs + i] != cr);
        }
        EXPECT_EQ(wrong, 0u) << fourcc;
    }
}

// PNG compression runs on the workers, also when the frames decode in order (--conceal):
// the files, and every byte of them, are the same on one thread as on eight.
TEST_F(CliTest, PngSequenceSameOnOneAndEightThreads) {
    const auto clean = LoadFixture("sd625_420.dv");
    std::vector<uint8_t> f;
    for (int copy = 0; copy < 6; ++copy) f.insert(f.end(), clean.begin(), clean.end());
    f[Sta(3 * 144000, 2, 40)] |= 0x10;  // frame 3: damaged, skipped unless concealed
    WriteFile(Path("six.dv"), f);
    for (const std::string mode : {"", "--conceal"}) {
        const std::string run = mode.empty() ? "plain" : "conceal";
        for (const std::string threads : {"1", "8"}) {
            ASSERT_EQ(mkdir(Path(run + threads).c_str(), 0755), 0);
            const Result r = Run("decode -q " + mode + " --threads " + threads + " '" + Path("six.dv") + "' -o '" +
                                 Path(run + threads + "/f%02d.png") + "'");
            ASSERT_EQ(r.status, 0) << r.err;
        }
        const std::vector<std::string> names = FileNames(Path(run + "1"));
        ASSERT_EQ(names.size(), mode.empty() ? 11u : 12u) << mode;
        EXPECT_EQ(std::count(names.begin(), names.end(), "f03.png"), mode.empty() ? 0 : 1) << mode;
        EXPECT_EQ(FileNames(Path(run + "8")), names);
        for (const auto& n : names) EXPECT_EQ(ReadFile(Path(run + "1/" + n)), ReadFile(Path(run + "8/" + n))) << n;
    }
}

// The workers write PNG files under temporary names ahead of the frame being named: a
// sequence stopped by a file that cannot be named (here a directory in its place) fails
// at that frame, as on one thread, and the files of the frames in flight behind it go.
TEST_F(CliTest, PngSequenceFailingMidwayLeavesNoTemporaryFiles) {
    const auto clean = LoadFixture("sd625_420.dv");
    std::vector<uint8_t> f;
    for (int copy = 0; copy < 12; ++copy) f.insert(f.end(), clean.begin(), clean.end());
    WriteFile(Path("many.dv"), f);
    for (const std::string threads : {"1", "8"}) {
        const std::string dir = Path("t" + threads);
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir + "/f03.png").c_str(), 0755), 0);
        const Result r = Run("decode --threads " + threads + " '" + Path("many.dv") + "' -o '" + dir + "/f%02d.png'");
        EXPECT_EQ(r.status, 1) << threads;
        EXPECT_NE(r.err.find("f03.png: cannot create"), std::string::npos) << r.err;
        const std::vector<std::string> names{"f00.png", "f01.png", "f02.png", "f03.png"};
        EXPECT_EQ(FileNames(dir), names) << threads;
    }
}

// --png-level: 0 to 9 only; every level holds the decoded pixels (those of the raw BGR3
// picture), the file size is what changes.
TEST_F(CliTest, PngLevelRangeAndSamePixels) {
    const std::string clip = "'" + FixturePath("sd625_411.dv") + "' --frames 1";
    for (const char* bad : {"-1", "10", "fast"}) {
        const Result r = Run("decode " + clip + " --png-level " + bad + " -o '" + Path("x.png") + "'");
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("png-level"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(FileNames(dir_).empty());
    ASSERT_EQ(Run("decode " + clip + " --format BGR3 -o '" + Path("raw.rgb") + "'").status, 0);
    const std::string bgr = ReadFile(Path("raw.rgb"));
    ASSERT_EQ(bgr.size(), 720u * 576u * 3u);
    std::vector<uint8_t> rgb(bgr.size());
    for (size_t i = 0; i < bgr.size(); i += 3)
        for (int k = 0; k < 3; ++k) rgb[i + k] = static_cast<uint8_t>(bgr[i + 2 - k]);
    for (int level = 0; level <= 9; ++level) {
        const std::string name = Path("l" + std::to_string(level) + ".png");
        ASSERT_EQ(Run("decode " + clip + " --png-level " + std::to_string(level) + " -o '" + name + "'").status, 0);
        const PngImage png = ReadPng(name);
        ASSERT_TRUE(png.ok) << level;
        EXPECT_EQ(png.width, 720u);
        EXPECT_TRUE(png.rgb == rgb) << "level " << level;
    }
    ASSERT_EQ(Run("decode " + clip + " --format R565 --png-level 9 -o '" + Path("r565.png") + "'").status, 0);
    const PngImage best = ReadPng(Path("l9.png"));
    EXPECT_GT(ReadFile(Path("l0.png")).size(), 720u * 576u * 3u);  // stored: more than the pixels
    EXPECT_LT(ReadFile(Path("l1.png")).size(), ReadFile(Path("l0.png")).size() / 2);
    EXPECT_LT(ReadFile(Path("l9.png")).size(), ReadFile(Path("l1.png")).size());
    // The 16-bit formats are expanded to 8 bits: within one step of 5 bits of the BGR3 pixels.
    const PngImage r565 = ReadPng(Path("r565.png"));
    ASSERT_TRUE(r565.ok);
    ASSERT_EQ(r565.rgb.size(), best.rgb.size());
    int worst = 0;
    for (size_t i = 0; i < best.rgb.size(); ++i) worst = std::max(worst, std::abs(r565.rgb[i] - best.rgb[i]));
    EXPECT_LE(worst, 8);
}

// scan takes a whole frame's status from its macroblocks' STA without decoding: every
// macroblock damaged is "failed", some is "damaged", a cut frame "truncated".
TEST_F(CliTest, ScanStatusWithoutDecoding) {
    const auto clean = LoadFixture("sd625_420.dv");
    std::vector<uint8_t> f;
    for (int copy = 0; copy < 3; ++copy) f.insert(f.end(), clean.begin(), clean.end());
    for (int i = 0; i < 12; ++i)
        for (int v = 0; v < 135; ++v) f[Sta(2 * 144000, i, v)] |= 0x10;  // frame 2: all damaged
    for (int v = 0; v < 135; ++v) f[Sta(4 * 144000, 7, v)] |= 0x10;      // frame 4: one sequence
    f.insert(f.end(), clean.begin(), clean.begin() + 100000);            // frame 6: cut
    WriteFile(Path("s.dv"), f);
    const json j = RunJson("scan --json '" + Path("s.dv") + "'", 3);
    const json& p = j["problems"];
    ASSERT_EQ(p.size(), 3u) << j.dump(1);
    EXPECT_EQ(p[0]["frame"], 2);
    EXPECT_EQ(p[0]["status"], "failed");
    EXPECT_EQ(p[0]["damaged_macroblocks"], 1620);
    EXPECT_EQ(p[1]["frame"], 4);
    EXPECT_EQ(p[1]["status"], "damaged");
    EXPECT_EQ(p[1]["damaged_macroblocks"], 135);
    EXPECT_EQ(p[2]["frame"], 6);
    EXPECT_EQ(p[2]["status"], "truncated");
    EXPECT_EQ(j["failed_frames"], 1);
    EXPECT_EQ(j["damaged_frames"], 1);
}

// Reading captures: what is not DV, and what a transfer lost.

namespace {

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

std::string Md5Line(const std::string& framemd5, int frame) {
    const std::string key = "\n" + std::to_string(frame) + ",";
    const size_t at = framemd5.find(key);
    if (at == std::string::npos) return "";
    return framemd5.substr(at + key.size(), framemd5.find('\n', at + 1) - at - key.size());
}

}  // namespace

// Empty input, random data, a program, a PNG and a stub shorter than one DIF sequence are
// not DV: exit 4 from every command, with one line naming the file.
TEST_F(CliTest, NonDVInputGivesFourFromEveryCommand) {
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        WriteFile(Path("r.bin"), RandomBytes(300000, seed));
        const Result r = Run("info '" + Path("r.bin") + "'");
        ASSERT_EQ(r.status, 4) << "seed " << seed << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find("r.bin: not DV"), std::string::npos) << r.err;
    }
    ASSERT_EQ(Run("decode '" + FixturePath("sd625_420.dv") + "' --frames 0 -o '" + Path("frame.png") + "'").status, 0);
    WriteFile(Path("empty.dv"), "");
    std::vector<uint8_t> stub = LoadFixture("sd625_420.dv");
    stub.resize(100);
    WriteFile(Path("stub.dv"), stub);
    const std::string out = " -o '" + Path("out") + "'";
    for (const std::string& file :
         {Path("r.bin"), std::string("/usr/bin/ls"), Path("frame.png"), Path("empty.dv"), Path("stub.dv")}) {
        for (const std::string& cmd :
             {"info '" + file + "'", "info --json '" + file + "'", "decode '" + file + "'" + out + ".y4m",
              "decode --framemd5 '" + file + "'", "scan '" + file + "'", "audio '" + file + "'" + out + ".wav"}) {
            const Result r = Run(cmd);
            EXPECT_EQ(r.status, 4) << cmd << "\n" << r.out << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << cmd << "\n" << r.err;
        }
    }
    EXPECT_NE(Run("scan '" + Path("stub.dv") + "'").err.find("too short"), std::string::npos);
    EXPECT_NE(Run("info -", Path("empty.dv")).err.find("<stdin>: empty"), std::string::npos);
}

// A capture that dropped 10,000 bytes inside frame 2: f0, junk, f1, f2 short, f3. Frame 3
// is read whole and decodes as the clean frame does; frame 2 is incomplete.
TEST_F(CliTest, BytesDroppedInsideAFrame) {
    const auto clip = LoadFixture("sd625_420.dv");
    const std::vector<uint8_t> f0(clip.begin(), clip.begin() + 144000), f1(clip.begin() + 144000, clip.end());
    std::vector<uint8_t> cap = f0;
    const auto junk = RandomBytes(5000, 7);
    cap.insert(cap.end(), junk.begin(), junk.end());
    cap.insert(cap.end(), f1.begin(), f1.end());
    cap.insert(cap.end(), f0.begin(), f0.begin() + 50000);
    cap.insert(cap.end(), f0.begin() + 60000, f0.end());
    cap.insert(cap.end(), f1.begin(), f1.end());
    WriteFile(Path("cap.dv"), cap);

    const json j = RunJson("info --json --frames '" + Path("cap.dv") + "'");
    EXPECT_EQ(j.value("frame_count", 0), 4);
    EXPECT_EQ(j.value("incomplete_frames", 0), 1);
    EXPECT_EQ(j["junk"].value("bytes", 0), 5000);
    ASSERT_EQ(j["junk_spans"].size(), 1u);
    EXPECT_EQ(j["junk_spans"][0].value("offset", 0), 144000);
    EXPECT_EQ(j["junk_spans"][0].value("before_frame", -1), 1);
    ASSERT_EQ(j["frames"].size(), 4u);
    EXPECT_EQ(j["frames"][1].value("junk_before", 0), 5000);
    const json& b = j["frames"][2]["blocks"];
    EXPECT_EQ(b.value("missing", 0), 125);  // 10,000 bytes
    ASSERT_EQ(b["sequences"].size(), 1u);
    EXPECT_EQ(b["sequences"][0].value("sequence", -1), 4);
    EXPECT_EQ(b["sequences"][0]["missing"].value("video", 0) + b["sequences"][0]["missing"].value("audio", 0), 125);
    for (int f : {0, 1, 3}) EXPECT_EQ(j["frames"][f]["blocks"].value("missing", -1), 0) << f;
    const Result text = Run("info --frames '" + Path("cap.dv") + "'");
    EXPECT_NE(text.out.find("frame 2: 125 of 1800 blocks missing"), std::string::npos) << text.out;

    const Result md5 = Run("decode --framemd5 --keep-damaged '" + Path("cap.dv") + "'");
    const Result clean = Run("decode --framemd5 '" + FixturePath("sd625_420.dv") + "'");
    ASSERT_EQ(md5.status, 0) << md5.err;
    EXPECT_EQ(Md5Line(md5.out, 3), Md5Line(clean.out, 1));
    EXPECT_EQ(Md5Line(md5.out, 0), Md5Line(clean.out, 0));
    EXPECT_EQ(Md5Line(md5.out, 2).rfind("720,576,damaged,", 0), 0u) << md5.out;
    EXPECT_NE(md5.err.find("frame 2 (00:00:00:00) is incomplete (125 of 1800 blocks missing)"), std::string::npos)
        << md5.err;

    const json s = RunJson("scan --json '" + Path("cap.dv") + "'", 3);
    EXPECT_EQ(s.value("incomplete_frames", 0), 1);
    ASSERT_EQ(s["problems"].size(), 1u);
    EXPECT_EQ(s["problems"][0].value("frame", -1), 2);
    EXPECT_EQ(s["problems"][0].value("status", ""), "incomplete");
    // Transfer loss, not the deck's damage.
    EXPECT_EQ(s["problems"][0].value("damaged_macroblocks", -1), 0);
    EXPECT_EQ(s["problems"][0]["sta"].value("not_concealed", -1), 0);
    EXPECT_GT(s["problems"][0].value("missing_macroblocks", 0), 0);
}

// 500 random bytes over the start of frame 70 of 100: the frame is read without those few
// blocks, nothing is renumbered, and scan reports it and draws it. A frame's worth of
// zeros where frame 40 was is a lost frame.
TEST_F(CliTest, OverwrittenAndLostFramesAreReported) {
    const auto clip = LoadFixture("sd625_420.dv");
    std::vector<uint8_t> tape;
    for (int i = 0; i < 50; ++i) tape.insert(tape.end(), clip.begin(), clip.end());
    const auto noise = RandomBytes(500, 70);
    std::copy(noise.begin(), noise.end(), tape.begin() + 70 * 144000);
    WriteFile(Path("over.dv"), tape);
    std::fill(tape.begin() + 40 * 144000, tape.begin() + 41 * 144000, 0);
    WriteFile(Path("lost.dv"), tape);

    const json info = RunJson("info --json '" + Path("over.dv") + "'");
    EXPECT_EQ(info.value("frame_count", 0), 100);
    EXPECT_EQ(info.value("timecode_last", json())["value"], "00:00:00:01");
    const json s = RunJson("scan --json '" + Path("over.dv") + "' --map '" + Path("over.png") + "'", 3);
    EXPECT_EQ(s.value("frames", 0), 100);
    ASSERT_EQ(s["problems"].size(), 1u);
    EXPECT_EQ(s["problems"][0].value("frame", -1), 70);
    EXPECT_EQ(s["problems"][0].value("status", ""), "incomplete");
    EXPECT_EQ(s["problems"][0].value("timecode", ""), "00:00:00:00");  // frame 70 is an even frame
    const PngImage img = ReadPng(Path("over.png"));
    ASSERT_TRUE(img.ok);
    const difkit_support::MapLayout l = difkit_support::ComputeMapLayout(100, 12);
    auto marker = [&](const PngImage& p, int frame) {
        const uint8_t* c = p.At(l.ColumnX(frame) + l.cellWidth / 2, l.markerY + l.markerHeight / 2);
        return std::vector<int>{c[0], c[1], c[2]};
    };
    auto colour = [](const uint8_t* rgb) { return std::vector<int>{rgb[0], rgb[1], rgb[2]}; };
    EXPECT_EQ(marker(img, 70), colour(difkit_support::kMapIncomplete));
    EXPECT_EQ(marker(img, 69), colour(difkit_support::kMapBackground));

    const json lost = RunJson("scan --json '" + Path("lost.dv") + "' --map '" + Path("lost.png") + "'", 3);
    EXPECT_EQ(lost.value("frames", 0), 99);
    EXPECT_EQ(lost.value("lost_frames", 0), 1);
    ASSERT_EQ(lost["lost"].size(), 1u);
    EXPECT_EQ(lost["lost"][0].value("before_frame", -1), 40);
    const Result text = Run("scan '" + Path("lost.dv") + "'");
    EXPECT_NE(text.out.find("lost 1 frame before frame 40"), std::string::npos) << text.out;
    const PngImage drawn = ReadPng(Path("lost.png"));
    ASSERT_TRUE(drawn.ok);
    const difkit_support::MapLayout m = difkit_support::ComputeMapLayout(99, 12);
    const uint8_t* line = drawn.At(m.ColumnX(40), m.RowY(3));
    EXPECT_EQ((std::vector<int>{line[0], line[1], line[2]}), colour(difkit_support::kMapLost));
    EXPECT_EQ(RunJson("info --json '" + Path("lost.dv") + "'").value("lost_frames", 0), 1);
}

// A MOV (its index at the end) on standard input is read as a container, not as raw DV.
TEST_F(CliTest, ContainerOnStandardInput) {
    if (!difkit_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not found: no MOV to read";
    ASSERT_EQ(difkit_test::RunCommand("ffmpeg -v error -y -i '" + FixturePath("sd625_420.dv") + "' -c copy '" +
                                      Path("tape.mov") + "'"),
              0);
    const Result v = Run("--version");
    const Result r = Run("info --json -", Path("tape.mov"));
    if (v.out.find("raw DV input only") != std::string::npos) {
        EXPECT_EQ(r.status, 4);
        EXPECT_NE(r.err.find("QuickTime/MOV"), std::string::npos) << r.err;
        return;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const json j = json::parse(r.out);
    EXPECT_NE(j.value("container", "").find("QuickTime"), std::string::npos) << r.out;
    EXPECT_EQ(j.value("frame_count", 0), 2);
    EXPECT_EQ(j.value("type", ""), "DV25 4:2:0 625/50");
    EXPECT_EQ(Run("decode --framemd5 -", Path("tape.mov")).out,
              Run("decode --framemd5 '" + FixturePath("sd625_420.dv") + "'").out);
}

#else

TEST(CliTest, NotBuilt) { GTEST_SKIP() << "libpng or nlohmann-json is not part of this build"; }

#endif
