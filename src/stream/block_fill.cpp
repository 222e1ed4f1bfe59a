// SPDX-License-Identifier: BSD-2-Clause
// Filling in lost blocks: control blocks copied from the sequences that repeat them,
// audio as error samples, video as damaged macroblocks.
#include "stream/block_fill.h"

#include <cstring>
#include <initializer_list>

#include "base/audio_source_pack.h"
#include "stream/stream_frame.h"

namespace difkit {
namespace {

constexpr uint8_t kFill = 0xFF;
constexpr int kAudioPackByte = 3;  // the AAUX pack: bytes 3..7 of an audio block
constexpr int kAudioSamplesByte = 8;

bool held(const DVFrameView& f, const DVBlockPlace& p) {
    if (!f.data || !f.layout.Contains(p)) return false;
    const uint8_t s = f.state[DVSlotOf(p)];
    return s == DV_BLOCK_PRESENT || s == DV_BLOCK_WRONG_ID;
}

const uint8_t* blockAt(const DVFrameView& f, const DVBlockPlace& p) { return f.data + f.layout.Offset(p); }

// The nearest sequence of the same channel, parity and half of the channel that holds a
// block at the position of `p` (the packs of a sequence repeat in those); false if none.
bool sameHalfSource(const DVFrameView& f, const DVBlockPlace& p, DVBlockPlace* source) {
    const int half = f.layout.sequences / 2;
    const int lo = p.sequence < half ? 0 : half;
    for (int d = 2; d < f.layout.sequences; d += 2) {
        for (int s : {p.sequence - d, p.sequence + d}) {
            if (s < lo || s >= lo + half) continue;
            const DVBlockPlace q{p.channel, s, p.position};
            if (held(f, q)) {
                *source = q;
                return true;
            }
        }
    }
    return false;
}

// A block that carries the same packs as the one at `p`: from the frame itself (same
// half, then the same sequence of another channel, then any sequence of the same parity),
// else from the previous frame's same place.
const uint8_t* controlSource(const DVFrameView& f, const DVFrameView& previous, const DVBlockPlace& p) {
    DVBlockPlace q;
    if (sameHalfSource(f, p, &q)) return blockAt(f, q);
    for (int c = 0; c < f.layout.channels; ++c) {
        q = {c, p.sequence, p.position};
        if (c != p.channel && held(f, q)) return blockAt(f, q);
    }
    for (int s = p.sequence % 2; s < f.layout.sequences; s += 2) {
        q = {p.channel, s, p.position};
        if (held(f, q)) return blockAt(f, q);
    }
    if (held(previous, p)) return blockAt(previous, p);
    if (p.position == 0) {  // header blocks are alike in every sequence
        for (int s = 0; s < f.layout.sequences; ++s) {
            q = {p.channel, s, 0};
            if (held(f, q)) return blockAt(f, q);
        }
    }
    return nullptr;
}

void fillControl(const DVFrameView& f, const DVFrameView& previous, const DVBlockPlace& p) {
    uint8_t* out = f.data + f.layout.Offset(p);
    const uint8_t* source = controlSource(f, previous, p);
    if (source) {
        std::memmove(out, source, DV_BLOCK_BYTES);
    } else {
        std::memset(out, kFill, DV_BLOCK_BYTES);
        // Header byte 3: DSF (1 for twelve sequences per channel), then reserved bits.
        if (p.position == 0 && f.layout.sequences < DV_MAX_CHANNEL_SEQUENCES) out[3] = 0x3F;
    }
    DVWriteId(p, source ? source[0] : 0x0F, out);
}

// 12-bit coding when the half's AAUX source pack (0x50) says so (QU, bits 2-0 of its
// last byte, is 1); 16-bit otherwise.
bool halfIsTwelveBit(const DVFrameView& f, const DVBlockPlace& p) {
    const int half = f.layout.sequences / 2;
    const int lo = p.sequence < half ? 0 : half;
    for (int s = lo; s < lo + half; ++s) {
        for (int a = 0; a < 9; ++a) {
            const DVBlockPlace q{p.channel, s, 6 + 16 * a};
            if (!held(f, q)) continue;
            const uint8_t* b = blockAt(f, q);
            if (b[kAudioPackByte] == DV_PACK_AUDIO_SOURCE) return (b[kAudioPackByte + 4] & 7) == 1;
        }
    }
    return false;
}

void fillAudio(const DVFrameView& f, const DVBlockPlace& p) {
    uint8_t* out = f.data + f.layout.Offset(p);
    DVBlockPlace q;
    if (sameHalfSource(f, p, &q))
        std::memcpy(out + kAudioPackByte, blockAt(f, q) + kAudioPackByte, kAudioSamplesByte - kAudioPackByte);
    else std::memset(out + kAudioPackByte, kFill, kAudioSamplesByte - kAudioPackByte);
    // Error codes: 0x8000 as two bytes, or 0x800 for both channels of a 3-byte group.
    static const uint8_t kError16[2] = {0x80, 0x00};
    static const uint8_t kError12[3] = {0x80, 0x80, 0x00};
    const bool twelve = halfIsTwelveBit(f, p);
    for (uint32_t i = kAudioSamplesByte; i < DV_BLOCK_BYTES; ++i) {
        const uint32_t k = i - kAudioSamplesByte;
        out[i] = twelve ? kError12[k % 3] : kError16[k % 2];
    }
    DVWriteId(p, 0x0F, out);
}

void fillVideo(const DVFrameView& f, const DVBlockPlace& p) {
    uint8_t* out = f.data + f.layout.Offset(p);
    std::memset(out, kFill, DV_BLOCK_BYTES);
    out[3] = 0xF0;  // STA 0xF: an error that nobody concealed; QNO 0
    DVWriteId(p, 0x0F, out);
}

template <class Fill>
void forEachMissing(const DVFrameView& f, bool control, Fill fill) {
    const DVFrameLayout& l = f.layout;
    const int first = l.FirstPosition();
    for (int c = 0; c < l.channels; ++c) {
        for (int s = 0; s < l.sequences; ++s) {
            const uint8_t* st = f.state + DVSlotOf({c, s, 0});
            if (!std::memchr(st + first, DV_BLOCK_ABSENT, static_cast<size_t>(DV_SEQUENCE_BLOCKS - first))) continue;
            for (int pos = first; pos < DV_SEQUENCE_BLOCKS; ++pos) {
                const DVBlockPlace p{c, s, pos};
                const bool isControl = DVSectionAt(pos) < DV_SECTION_AUDIO;
                if (isControl != control || f.state[DVSlotOf(p)] != DV_BLOCK_ABSENT) continue;
                fill(p);
            }
        }
    }
}

}  // namespace

void DVFillControlBlocks(const DVFrameView& frame, const DVFrameView& previous) {
    // Filled blocks are not held, so they never serve as a source for one another;
    // they are marked once all are written.
    int filled[DV_MAX_FRAME_SLOTS / 25];
    int count = 0;
    forEachMissing(frame, true, [&](const DVBlockPlace& p) {
        fillControl(frame, previous, p);
        filled[count++] = DVSlotOf(p);
    });
    for (int i = 0; i < count; ++i) frame.state[filled[i]] = DV_BLOCK_FILLED;
}

void DVFillEssenceBlocks(const DVFrameView& frame) {
    forEachMissing(frame, false, [&](const DVBlockPlace& p) {
        if (DVSectionAt(p.position) == DV_SECTION_AUDIO) fillAudio(frame, p);
        else fillVideo(frame, p);
    });
    forEachMissing(frame, false, [&](const DVBlockPlace& p) { frame.state[DVSlotOf(p)] = DV_BLOCK_FILLED; });
}

}  // namespace difkit
