// SPDX-License-Identifier: BSD-2-Clause
#include "support/audio12_fixture.h"

#include <cstring>

namespace difkit_test {
namespace {

constexpr size_t kFrameBytes = 120000;
constexpr size_t kSequenceBytes = 12000;

// Audio block `a` (0..8) of DIF sequence `s` (0..9): block 6 + 16 a of the sequence.
uint8_t* AudioBlock(uint8_t* frame, int s, int a) { return frame + kSequenceBytes * s + 80 * (6 + 16 * a); }

}  // namespace

int Audio12Samples(int frame) { return frame % 2 == 0 ? 1068 : 1066; }

int Audio12Code(int channel, int frame, int n) {
    static const int kStep[4] = {7, 13, 29, 61};
    const int at = (frame * 1068 + n) * kStep[channel] + 977 * channel;
    return at % 4095 - 2047;
}

std::vector<uint8_t> BuildAudio12Clip(const std::vector<uint8_t>& clip) {
    if (clip.empty() || clip.size() % kFrameBytes != 0) return {};
    std::vector<uint8_t> out = clip;
    const int frames = static_cast<int>(clip.size() / kFrameBytes);
    for (int f = 0; f < frames; ++f) {
        uint8_t* frame = out.data() + kFrameBytes * f;
        if ((frame[3] & 0x80) != 0) return {};  // 625/50
        frame[5] &= 0x7F;                       // TF1 clear: the frame carries audio
        const int samples = Audio12Samples(f);
        // Source pack: unlocked (LF 1), AF_SIZE = samples - 1053; two channels per block
        // (CHN 1), AUDIO MODE 0 (a stereo pair); ML 1, 60 Hz, STYPE 0; no emphasis (EF 1),
        // TC 1, SMP 2 (32 kHz), QU 1 (12-bit).
        const uint8_t source[5] = {0x50, uint8_t(0x80 | (samples - 1053)), 0x20, 0x80, 0xD1};
        // Source-control pack: no copy restriction, original recording, normal speed.
        const uint8_t control[5] = {0x51, 0x3C, 0xCF, 0xF8, 0xFF};
        for (int s = 0; s < 10; ++s) {
            for (int a = 0; a < 9; ++a) {
                uint8_t* b = AudioBlock(frame, s, a);
                b[0] = 0x70 | (b[0] & 0x0F);  // SCT 3
                b[1] = uint8_t((s << 4) | 0x07);
                b[2] = uint8_t(a);
                const bool even = s % 2 == 0;
                const uint8_t* pack = nullptr;
                if (a == (even ? 3 : 0)) pack = source;
                if (a == (even ? 4 : 1)) pack = control;
                if (pack) std::memcpy(b + 3, pack, 5);
                else std::memset(b + 3, 0xFF, 5);
                std::memset(b + 8, 0, 72);
            }
        }
        // Shuffle for 525/60: the 3-byte group of sample n of the pair in half h lies in
        // DIF sequence (n/3 + 2 (n mod 3)) mod 5 + 5 h, audio block
        // 3 (n mod 3) + (n mod 45) / 15, bytes 8 + 3 (n / 45) onwards: the upper eight
        // bits of the left sample, those of the right sample, then the two low nibbles.
        for (int half = 0; half < 2; ++half) {
            for (int n = 0; n < samples; ++n) {
                const int s = (n / 3 + 2 * (n % 3)) % 5 + 5 * half;
                const int a = 3 * (n % 3) + (n % 45) / 15;
                uint8_t* q = AudioBlock(frame, s, a) + 8 + 3 * (n / 45);
                const int left = Audio12Code(2 * half, f, n) & 0xFFF;
                const int right = Audio12Code(2 * half + 1, f, n) & 0xFFF;
                q[0] = uint8_t(left >> 4);
                q[1] = uint8_t(right >> 4);
                q[2] = uint8_t(((left & 0x0F) << 4) | (right & 0x0F));
            }
        }
    }
    return out;
}

}  // namespace difkit_test
