// SPDX-License-Identifier: BSD-2-Clause
// Subcode and auxiliary pack access: time code, recording date and time.
#include "info/frame_meta.h"

#include "base/packs.h"

namespace difkit {
namespace {

constexpr uint32_t kBlock = 80;
constexpr uint32_t kPackBytes = 5;

// A BCD field: tens in `tensMask` bits above the low nibble, units in the low nibble.
bool bcd(uint8_t byte, uint8_t tensMask, int limit, int* out) {
    const int units = byte & 0x0F;
    const int tens = (byte >> 4) & tensMask;
    if (units > 9) return false;
    const int v = 10 * tens + units;
    if (v >= limit) return false;
    *out = v;
    return true;
}

bool validTimecode(const uint8_t* pack) {
    DVTimecode tc;
    return DVDecodeTimecodePack(pack, &tc);
}

// Pack at byte `at` of the frame when the whole pack lies inside it.
const uint8_t* packAt(const uint8_t* frame, uint32_t frameSize, uint64_t at) {
    if (at + kPackBytes > frameSize) return nullptr;
    return frame + at;
}

int sequencesIn(uint32_t frameSize, const DVSequenceLayout& l) {
    // A partial last sequence is searched too: every pack is checked on its own.
    const uint32_t n = (frameSize + l.sequenceBytes - 1) / l.sequenceBytes;
    return static_cast<int>(n > 48 ? 48 : n);
}

}  // namespace

DVSequenceLayout DVSequenceLayoutOf(const uint8_t* frame, uint32_t frameSize) {
    DVSequenceLayout l;
    if (frame && frameSize > 0 && frame[0] == 0x3F) {
        l.full = false;
        l.sequenceBytes = 11920;
        l.blockShift = 1;
    }
    return l;
}

const uint8_t* DVFindVauxPack(const uint8_t* frame, uint32_t frameSize, uint8_t id) {
    if (!frame) return nullptr;
    const DVSequenceLayout l = DVSequenceLayoutOf(frame, frameSize);
    const int n = sequencesIn(frameSize, l);
    for (int s = 0; s < n; ++s) {
        for (uint32_t b = 3; b <= 5; ++b) {
            const uint64_t block = uint64_t(s) * l.sequenceBytes + kBlock * (b - l.blockShift);
            for (uint32_t p = 0; p < 15; ++p) {
                const uint8_t* pack = packAt(frame, frameSize, block + 3 + kPackBytes * p);
                if (!pack) return nullptr;  // packs only lie further on from here
                if (pack[0] == id) return pack;
            }
        }
    }
    return nullptr;
}

const uint8_t* DVFindAauxPack(const uint8_t* frame, uint32_t frameSize, uint8_t id) {
    if (!frame) return nullptr;
    const DVSequenceLayout l = DVSequenceLayoutOf(frame, frameSize);
    const int n = sequencesIn(frameSize, l);
    for (int s = 0; s < n; ++s) {
        for (uint32_t a = 0; a < 9; ++a) {
            const uint64_t block = uint64_t(s) * l.sequenceBytes + kBlock * (6 + 16 * a - l.blockShift);
            const uint8_t* pack = packAt(frame, frameSize, block + 3);
            if (!pack) return nullptr;
            if (pack[0] == id) return pack;
        }
    }
    return nullptr;
}

const uint8_t* DVFindSubcodePack(const uint8_t* frame, uint32_t frameSize, uint8_t id,
                                 bool (*accept)(const uint8_t* pack)) {
    if (!frame) return nullptr;
    const DVSequenceLayout l = DVSequenceLayoutOf(frame, frameSize);
    const int n = sequencesIn(frameSize, l);
    for (int s = 0; s < n; ++s) {
        for (uint32_t b = 1; b <= 2; ++b) {
            const uint64_t block = uint64_t(s) * l.sequenceBytes + kBlock * (b - l.blockShift);
            // Six sync blocks of 8 bytes: 2 ID bytes, 1 parity byte, then the pack.
            for (uint32_t k = 0; k < 6; ++k) {
                const uint8_t* pack = packAt(frame, frameSize, block + 3 + 8 * k + 3);
                if (!pack) return nullptr;
                if (pack[0] == id && (!accept || accept(pack))) return pack;
            }
        }
    }
    return nullptr;
}

bool DVDecodeTimecodePack(const uint8_t* pack, DVTimecode* out) {
    if (!pack || pack[0] != DV_PACK_TIMECODE) return false;
    DVTimecode tc;
    tc.present = true;
    tc.dropFrame = (pack[1] & 0x40) != 0;
    if (!bcd(pack[1], 0x3, 30, &tc.frames) || !bcd(pack[2], 0x7, 60, &tc.seconds) ||
        !bcd(pack[3], 0x7, 60, &tc.minutes) || !bcd(pack[4], 0x3, 24, &tc.hours))
        return false;
    tc.valid = true;
    *out = tc;
    return true;
}

DVTimecode DVReadTimecode(const uint8_t* frame, uint32_t frameSize) {
    DVTimecode tc;
    const uint8_t* good = DVFindSubcodePack(frame, frameSize, DV_PACK_TIMECODE, validTimecode);
    if (good) {
        DVDecodeTimecodePack(good, &tc);
        return tc;
    }
    tc.present = DVFindSubcodePack(frame, frameSize, DV_PACK_TIMECODE, nullptr) != nullptr;
    return tc;
}

bool DVDecodeDatePack(const uint8_t* d, DVRecordingDate* out) {
    int day, month, year;
    // byte 2: day (tens bits 5-4); byte 3: month (tens bit 4); byte 4: year (two digits)
    if (!bcd(d[2], 0x3, 32, &day) || !bcd(d[3], 0x1, 13, &month) || !bcd(d[4], 0xF, 100, &year) || day < 1 ||
        month < 1 || (d[4] >> 4) > 9)
        return false;
    out->dateValid = true;
    out->day = day;
    out->month = month;
    out->year = year >= 69 ? 1900 + year : 2000 + year;  // POSIX %y: 69-99, 00-68
    return true;
}

bool DVDecodeTimePack(const uint8_t* t, DVRecordingDate* out) {
    int s, m, h;
    if (!bcd(t[2], 0x7, 60, &s) || !bcd(t[3], 0x7, 60, &m) || !bcd(t[4], 0x3, 24, &h)) return false;
    out->timeValid = true;
    out->seconds = s;
    out->minutes = m;
    out->hours = h;
    return true;
}

DVRecordingDate DVReadRecordingDate(const uint8_t* frame, uint32_t frameSize) {
    DVRecordingDate r;
    if (const uint8_t* d = DVFindVauxPack(frame, frameSize, DV_PACK_RECORDING_DATE)) {
        r.datePresent = true;
        DVDecodeDatePack(d, &r);
    }
    if (const uint8_t* t = DVFindVauxPack(frame, frameSize, DV_PACK_RECORDING_TIME)) {
        r.timePresent = true;
        DVDecodeTimePack(t, &r);
    }
    return r;
}

}  // namespace difkit
