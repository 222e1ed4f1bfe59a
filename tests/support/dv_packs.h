// SPDX-License-Identifier: BSD-2-Clause
// Test helpers that rewrite auxiliary packs of a DV frame in place (fixture frames use the
// usual layout: audio blocks are blocks 6 + 16a of every 150-block sequence).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace difkit_test {

constexpr size_t kDifBlock = 80;
constexpr size_t kDifSequence = 150 * kDifBlock;

// Recording-rate pack in the header block; the check byte is right unless `goodCheck` is false.
inline void PutRecordingRatePack(std::vector<uint8_t>& f, uint8_t p1, uint8_t p2, uint8_t p3, bool goodCheck = true) {
    f[468] = 0x64;
    f[469] = p1;
    f[470] = p2;
    f[471] = p3;
    const uint8_t check = static_cast<uint8_t>(((p1 + p2 + p3) & 0xFF) ^ 0x55);
    f[472] = goodCheck ? check : static_cast<uint8_t>(check ^ 1);
}

// Calls edit(pack) for every AAUX pack with the given header byte (0x50 source, 0x51
// source control) in the `sequences` sequences of the chunk at `base`; `pack` points at
// the header byte. half 0 / 1 restricts it to the first / second half of the sequences.
template <typename Edit>
void EditAudioPacks(std::vector<uint8_t>& f, size_t base, int sequences, uint8_t header, Edit edit, int half = -1) {
    for (int s = 0; s < sequences; ++s) {
        if (half >= 0 && (s < sequences / 2 ? 0 : 1) != half) continue;
        for (int a = 0; a < 9; ++a) {
            uint8_t* block = f.data() + base + kDifSequence * s + kDifBlock * (6 + 16 * a);
            if (block[3] == header) edit(block + 3);
        }
    }
}

// AAUX source pack (0x50) fields, defaulting to what 50 Mb/s and high-definition frames
// require: locked 16-bit 48 kHz audio, PA, ML, EF and TC set.
struct SourcePack {
    int lf = 0, afSize = 24, chn = 0, pa = 1, mode = 0, ml = 1, sys50 = 1, stype = 0, ef = 1, tc = 1, smp = 0, qu = 0;
};

// Strict AAUX source-control pack (0x51): CGMS 0, ISR 3, CMP 3, SS 0, INSERT CH 7,
// SPEED 100, GENRE CATEGORY 0x7F.
constexpr uint8_t kStrictControlPack[5] = {0x51, 0x3C, 0xCF, 0x64, 0xFF};

// Writes a source pack (kind 0) or source-control pack (kind 1) into the audio block that
// carries it in each sequence of the chunk at `base`: DBN 3 / 4 in even sequences, 0 / 1 in
// odd ones. half 0 / 1 restricts it to one half of the sequences.
inline void PutAudioPack(std::vector<uint8_t>& f, size_t base, int sequences, int kind, const uint8_t pack[5],
                         int half = -1) {
    for (int s = 0; s < sequences; ++s) {
        if (half >= 0 && (s < sequences / 2 ? 0 : 1) != half) continue;
        const int dbn = (s % 2 == 0 ? 3 : 0) + kind;
        uint8_t* block = f.data() + base + kDifSequence * s + kDifBlock * (6 + 16 * dbn);
        for (int i = 0; i < 5; ++i) block[3 + i] = pack[i];
    }
}

inline void PutSourcePack(std::vector<uint8_t>& f, size_t base, int sequences, const SourcePack& p, int half = -1) {
    const uint8_t pack[5] = {
        0x50,
        static_cast<uint8_t>(p.lf << 7 | (p.afSize & 0x3F)),
        static_cast<uint8_t>((p.chn & 3) << 5 | (p.pa & 1) << 4 | (p.mode & 0xF)),
        static_cast<uint8_t>(p.ml << 7 | p.sys50 << 5 | (p.stype & 0x1F)),
        static_cast<uint8_t>(p.ef << 7 | p.tc << 6 | (p.smp & 7) << 3 | (p.qu & 7)),
    };
    PutAudioPack(f, base, sequences, 0, pack, half);
}

// Strict packs in every chunk of a frame of `chunks` chunks: half 0 in audio mode 0,
// half 1 in mode 1, `p` otherwise.
inline void PutStrictAudio(std::vector<uint8_t>& f, int chunks, size_t chunkBytes, SourcePack p) {
    const int sequences = chunkBytes == 144000 ? 12 : 10;
    p.sys50 = chunkBytes == 144000;
    for (int c = 0; c < chunks; ++c) {
        const size_t base = chunkBytes * static_cast<size_t>(c);
        p.mode = 0;
        PutSourcePack(f, base, sequences, p, 0);
        p.mode = 1;
        PutSourcePack(f, base, sequences, p, 1);
        PutAudioPack(f, base, sequences, 1, kStrictControlPack);
    }
}

}  // namespace difkit_test
