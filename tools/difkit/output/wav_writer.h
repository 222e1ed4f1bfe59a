// SPDX-License-Identifier: BSD-2-Clause
// WAV output of 16-bit PCM: the plain PCM header for one or two channels,
// WAVE_FORMAT_EXTENSIBLE above two (channel mask 0: the channels are tracks in pair
// order, not speaker positions). On a seekable file the sizes are filled in at Close; on
// a pipe they stay at their largest value, which readers take as "to the end".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace difkit_cli {

class WavWriter {
public:
    // `out` stays owned by the caller. Throws Failure when writing fails.
    WavWriter(FILE* out, std::string name, int channels, int sampleRate);

    // Appends `frames` sample frames of interleaved samples (channels values each).
    void Write(const int16_t* samples, int64_t frames);
    // Bytes of sample data so far.
    uint64_t DataBytes() const { return data_; }
    // Most sample data one file can hold (the RIFF sizes are 32-bit).
    static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 80;
    // Fills in the sizes when the file is seekable and flushes.
    void Close();

    // The header for the given layout and data size.
    static std::string Header(int channels, int sampleRate, uint32_t dataBytes);

private:
    FILE* out_;
    std::string name_;
    int channels_;
    int rate_;
    uint64_t data_ = 0;
    long headerAt_ = -1;  // file position of the header; -1 when the output is not seekable
};

}  // namespace difkit_cli
