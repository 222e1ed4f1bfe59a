// SPDX-License-Identifier: BSD-2-Clause
// DIF-block offset tables and macroblock placement tables, generated at compile time
// from the shuffling rules of each DV type.
#include "base/geometry.h"

#include <cstddef>

#include "base/dv_type.h"

namespace difkit {

namespace {

template <size_t N>
struct alignas(16) OffsetTable {
    uint32_t e[N];
};

template <size_t N>
struct alignas(16) PlacementTable {
    DVPlacement e[N];
};

// Byte 3 of video DIF block v (0..134) of sequence i. A sequence holds `lead` blocks
// before its first audio block (header, 2 subcode, 3 VAUX: 6; one fewer without the
// header), then nine groups of one audio block and fifteen video blocks.
constexpr OffsetTable<DV_MAX_MACROBLOCKS> MakeOffsets(uint32_t sequenceBytes, uint32_t lead) {
    OffsetTable<DV_MAX_MACROBLOCKS> t{};
    for (uint32_t m = 0; m < DV_MAX_MACROBLOCKS; ++m) {
        const uint32_t i = m / 135;
        const uint32_t v = m % 135;
        t.e[m] = sequenceBytes * i + 80 * (lead + 1 + v + v / 15) + 3;
    }
    return t;
}

constexpr int kOff[5] = {2, 6, 8, 0, 4};
constexpr int kColumnSD[5] = {18, 9, 27, 0, 36};
constexpr int kColumn411[5] = {9, 4, 13, 0, 18};
constexpr int kColumn1080[5] = {36, 18, 54, 0, 72};
constexpr int kColumn720[5] = {24, 12, 36, 0, 48};
constexpr int kRow720[10] = {0, 4, 9, 13, 18, 22, 27, 31, 36, 40};

constexpr int Snake3(int k) {
    constexpr int s[6] = {0, 1, 2, 2, 1, 0};
    return s[k % 6];
}
constexpr int Snake6(int k) {
    constexpr int s[12] = {0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0};
    return s[k % 12];
}

constexpr DVPlacement kAbsentMB = {-1, -1};

// Fills a table of `sequences` x 135 entries; f(i, k, j) gives the placement.
template <size_t N, typename F>
constexpr void Fill(PlacementTable<N>& t, size_t first, int sequences, F f) {
    for (int i = 0; i < sequences; ++i)
        for (int k = 0; k < 27; ++k)
            for (int j = 0; j < 5; ++j) t.e[first + static_cast<size_t>(i * 135 + k * 5 + j)] = f(i, k, j);
}

// 625/50 4:2:0: 16 x 16 macroblocks, 45 x 36.
constexpr PlacementTable<1620> Make420() {
    PlacementTable<1620> t{};
    Fill(t, 0, 12, [](int i, int k, int j) {
        const int mx = kColumnSD[j] + k / 3;
        const int my = Snake3(k) + 3 * ((i + kOff[j]) % 12);
        return DVPlacement{16 * mx, 16 * my};
    });
    return t;
}

// 4:2:2 (50 Mb/s): 16 x 8 macroblocks, two channels of n sequences interleaved by row
// band.
template <int Sequences>
constexpr PlacementTable<Sequences * 135> Make422() {
    PlacementTable<Sequences * 135> t{};
    Fill(t, 0, Sequences, [](int i, int k, int j) {
        constexpr int n = Sequences / 2;
        const int c = i / n;
        const int s = i % n;
        const int mx = kColumnSD[j] + k / 3;
        const int my = Snake3(k) + 3 * (2 * ((s + kOff[j]) % n) + c);
        return DVPlacement{16 * mx, 8 * my};
    });
    return t;
}

// 4:1:1: 32 x 8 macroblocks, except the rightmost column (x = 704), whose macroblocks
// are 16 x 16.
template <int Sequences>
constexpr PlacementTable<Sequences * 135> Make411() {
    PlacementTable<Sequences * 135> t{};
    Fill(t, 0, Sequences, [](int i, int k, int j) {
        const int r = (i + kOff[j]) % Sequences;
        const int kk = (j == 1 || j == 2) ? k + 3 : k;
        const int mx = kColumn411[j] + kk / 6;
        const int my = mx > 21 ? 2 * Snake6(kk) + 6 * r : Snake6(kk) + 6 * r;
        return DVPlacement{32 * mx, 8 * my};
    });
    return t;
}

// 1080-line 29.97 Hz: 1280 x 1080, 16 x 16 macroblocks in rows 0..66 and 32 x 8 in the
// last row (y = 1072). The shuffle's columns 80..89 are folded into the top rows, the
// rows 64..66 and the last row.
constexpr PlacementTable<5400> Make1080_60() {
    PlacementTable<5400> t{};
    Fill(t, 0, 40, [](int i, int k, int j) {
        const int c = i / 10;
        const int s = i % 10;
        const int b = (10 * c + s) * 27 + k;
        const int r = (4 * c + s / 5 + 2 * b + kOff[j]) % 10;
        const int q = (b / 5) % 27;
        int mx = kColumn1080[j] + 9 * (c % 2) + q % 9;
        int my = 2 * (3 * r + q / 9) + c / 2 + 4;
        if (mx >= 80) {
            const int dx = mx - 80;
            if (my < 36) {
                mx = 10 * ((my - 4) / 4) + dx;
                my = (my - 4) % 4;
            } else if (my < 60) {
                mx = 10 * ((my - 36) / 3) + dx;
                my = 64 + (my - 36) % 3;
            } else {
                mx = 20 * (my - 60) + 2 * dx;
                my = 67;
            }
        }
        return DVPlacement{16 * mx, 16 * my};
    });
    return t;
}

// 1080-line 25 Hz: 1440 x 1080, rows 0..66 of 16 x 16 plus a last row of 32 x 8.
// Sequence 11 of channel 0 carries row 0 and the last row; sequence 11 of the other
// channels carries nothing.
constexpr PlacementTable<6480> Make1080_50() {
    PlacementTable<6480> t{};
    Fill(t, 0, 48, [](int i, int k, int j) {
        const int c = i / 12;
        const int s = i % 12;
        if (s == 11) {
            if (c != 0) return kAbsentMB;
            const int u = 27 * j + k;
            if (u < 90) return DVPlacement{16 * u, 0};
            return DVPlacement{16 * 2 * (u - 90), 16 * 67};
        }
        const int b = (11 * c + s) * 27 + k;
        const int r = (4 * c + b + kOff[j]) % 11;
        const int q = (b / 11) % 27;
        const int mx = kColumn1080[j] + 9 * (c % 2) + q % 9;
        const int my = 2 * (3 * r + q / 9) + c / 2 + 1;
        return DVPlacement{16 * mx, 16 * my};
    });
    return t;
}

// 720-line: 960 x 720, 16 x 16 macroblocks. Two halves (channels 0-1 or 2-3 carry the
// picture); p = sequences per channel, of which the first ten carry macroblocks.
template <int Sequences, int P>
constexpr PlacementTable<2 * Sequences * 135> Make720() {
    PlacementTable<2 * Sequences * 135> t{};
    for (int h = 0; h < 2; ++h) {
        Fill(t, static_cast<size_t>(h * Sequences * 135), Sequences, [h](int i, int k, int j) {
            const int c = i / P;
            const int s = i % P;
            if (s >= 10) return kAbsentMB;
            const int e = 2 * h + c;
            const int b = (10 * e + s) * 27 + k;
            const int r = (4 * e + s / 5 + 2 * b + kOff[j]) % 10;
            const int q = (b / 5) % 27 + 3 * (r % 2);
            const int mx = kColumn720[j] + q % 6 + 6 * (e % 2);
            const int my = kRow720[r] + q / 6;
            return DVPlacement{16 * mx, 16 * my};
        });
    }
    return t;
}

constexpr OffsetTable<DV_MAX_MACROBLOCKS> kOffsets150 = MakeOffsets(12000, 6);
constexpr OffsetTable<DV_MAX_MACROBLOCKS> kOffsets149 = MakeOffsets(11920, 5);

constexpr PlacementTable<1620> kTable00 = Make420();
constexpr PlacementTable<1620> kTable02 = Make411<12>();
constexpr PlacementTable<1350> kTable03 = Make411<10>();
constexpr PlacementTable<3240> kTable04 = Make422<24>();
constexpr PlacementTable<2700> kTable05 = Make422<20>();
constexpr PlacementTable<6480> kTable14 = Make720<24, 12>();
constexpr PlacementTable<5400> kTable15 = Make720<20, 10>();
constexpr PlacementTable<6480> kTable24 = Make1080_50();
constexpr PlacementTable<5400> kTable25 = Make1080_60();

}  // namespace

const uint32_t* const DVDifOffsets150 = kOffsets150.e;
const uint32_t* const DVDifOffsets149 = kOffsets149.e;

const DVPlacement* DVPlacementTable(int typeByte) {
    switch (typeByte) {
        case 0x00: return kTable00.e;
        case 0x02: return kTable02.e;
        case 0x03: return kTable03.e;
        case 0x04: return kTable04.e;
        case 0x05: return kTable05.e;
        case 0x14: return kTable14.e;
        case 0x15: return kTable15.e;
        case 0x24: return kTable24.e;
        case 0x25: return kTable25.e;
        default: return nullptr;
    }
}

int DVDifSequences(int typeByte) {
    switch (typeByte) {
        case 0x00:
        case 0x02: return 12;
        case 0x03: return 10;
        case 0x04:
        case 0x14: return 24;
        case 0x05:
        case 0x15: return 20;
        case 0x24: return 48;
        case 0x25: return 40;
        default: return 0;
    }
}

int DVGeometryTypeByte(DVTypeCode type, int fallback) {
    const int typeByte = DVTypeByte(type);
    return DVPlacementTable(typeByte) ? typeByte : fallback;
}

const DVPlacement* DVFramePlacements(int typeByte, const uint8_t* frame, uint32_t frameSize) {
    const DVPlacement* table = DVPlacementTable(typeByte);
    const bool is720 = typeByte == 0x14 || typeByte == 0x15;
    if (table && is720 && (!frame || frameSize < 2 || !(frame[1] & 0x04))) table += 135 * DVDifSequences(typeByte);
    return table;
}

uint32_t DVRequiredFrameBytes(int typeByte, bool fullSequences) {
    return static_cast<uint32_t>(DVDifSequences(typeByte)) * DVSequenceBytes(fullSequences);
}

uint32_t DVMinimumFrameBytesHD(int typeByte) { return DVTypeIsHD(typeByte) ? DVRequiredFrameBytes(typeByte, true) : 0; }

uint32_t DVCompleteSequences(uint32_t frameSize, int typeByte, bool fullSequences) {
    const uint32_t have = frameSize / DVSequenceBytes(fullSequences);
    const uint32_t want = static_cast<uint32_t>(DVDifSequences(typeByte));
    return have < want ? have : want;
}

uint32_t DVUsableFrameBytes(uint32_t frameSize, int typeByte, bool fullSequences) {
    if (DVTypeIsHD(typeByte)) return frameSize;
    return DVCompleteSequences(frameSize, typeByte, fullSequences) * DVSequenceBytes(fullSequences);
}

int32_t DVPictureMacroblocks(const DVPlacement* table, int32_t macroblocks) {
    int32_t present = 0;
    for (int32_t m = 0; m < macroblocks; m += 5)
        if (table[m].x != -1) present += 5;
    return present;
}

int CDVCoder::SetType(uint32_t type) {
    const int typeByte = static_cast<int>(type & 0xFF);
    const DVPlacement* table = DVPlacementTable(typeByte);
    if (table == nullptr) return 0;
    difSequences = DVDifSequences(typeByte);
    macroblocks = 135 * difSequences;
    mbTable = table;
    typeSet = 1;
    return 1;
}

}  // namespace difkit
