// SPDX-License-Identifier: BSD-2-Clause
// Test helpers for whole-frame decodes: destinations with guard bytes, either pitch
// sign, frames that end at an unreadable page, and picture comparisons.
#pragma once

#include <difkit/difkit.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace difkit_test {

// FourCC from its four characters, for example Fourcc("UYVY").
uint32_t Fourcc(const char* text);
// Bytes per pixel of a destination FourCC.
int FourccBytes(const char* text);

struct DecodeRequest {
    const uint8_t* frame = nullptr;
    uint32_t frameSize = 0;
    int width = 0;
    int height = 0;
    const char* fourcc = "UYVY";
    uint32_t flags = 0;
    bool negativePitch = false;     // destination stored bottom line first
    DVDecHandle* handle = nullptr;  // null: the handle-less export
    uint8_t fill = 0x5A;            // destination contents before the decode
};

struct DecodeResult {
    int status = -1;
    std::vector<uint8_t> picture;  // height lines of width * bytes per pixel, top line first
    bool guardsIntact = false;     // nothing written outside the destination
};

// Decodes into a fresh destination (pitch = line bytes + 32, padded lines and guard
// areas before and after checked afterwards).
DecodeResult Decode(const DecodeRequest& request);

// A copy of `bytes` that ends exactly at an unreadable page: reading one byte past the
// end faults.
class GuardedFrame {
public:
    explicit GuardedFrame(const std::vector<uint8_t>& bytes);
    ~GuardedFrame();
    GuardedFrame(const GuardedFrame&) = delete;
    GuardedFrame& operator=(const GuardedFrame&) = delete;
    const uint8_t* data() const { return data_; }
    uint32_t size() const { return size_; }

private:
    void* map_ = nullptr;
    size_t mapBytes_ = 0;
    const uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
};

// Peak signal-to-noise ratio in dB of two equally long 8-bit sample runs (99 when equal).
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Index of the first differing byte, or -1; for failure messages.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace difkit_test
