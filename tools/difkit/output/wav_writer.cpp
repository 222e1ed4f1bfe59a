// SPDX-License-Identifier: BSD-2-Clause
#include "output/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "support/failure.h"

namespace difkit_cli {

using namespace difkit_support;
namespace {

void Put16(std::string* s, uint32_t v) {
    s->push_back(char(v & 0xFF));
    s->push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string* s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

}  // namespace

std::string WavWriter::Header(int channels, int sampleRate, uint32_t dataBytes) {
    const bool extensible = channels > 2;
    const uint32_t fmtBytes = extensible ? 40 : 16;
    const uint32_t blockAlign = 2u * uint32_t(channels);
    std::string h = "RIFF";
    const uint64_t riff = 4 + (8 + fmtBytes) + 8 + uint64_t(dataBytes);
    Put32(&h, riff > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(riff));
    h += "WAVEfmt ";
    Put32(&h, fmtBytes);
    Put16(&h, extensible ? 0xFFFE : 1);
    Put16(&h, uint32_t(channels));
    Put32(&h, uint32_t(sampleRate));
    Put32(&h, uint32_t(sampleRate) * blockAlign);
    Put16(&h, blockAlign);
    Put16(&h, 16);
    if (extensible) {
        Put16(&h, 22);  // extension size
        Put16(&h, 16);  // valid bits per sample
        Put32(&h, 0);   // channel mask: no speaker positions
        // KSDATAFORMAT_SUBTYPE_PCM 00000001-0000-0010-8000-00aa00389b71
        static const unsigned char kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        h.append(reinterpret_cast<const char*>(kPcmGuid), sizeof kPcmGuid);
    }
    h += "data";
    Put32(&h, dataBytes);
    return h;
}

WavWriter::WavWriter(FILE* out, std::string name, int channels, int sampleRate)
    : out_(out), name_(std::move(name)), channels_(channels), rate_(sampleRate) {
    headerAt_ = std::ftell(out_);
    if (headerAt_ >= 0 && std::fseek(out_, headerAt_, SEEK_SET) != 0) headerAt_ = -1;
    // Until Close knows the sizes, claim the most a file can hold.
    const uint32_t open = uint32_t(kMaxDataBytes);
    const std::string h = Header(channels_, rate_, open);
    if (std::fwrite(h.data(), 1, h.size(), out_) != h.size())
        throw Failure(kExitFailure, name_ + ": write error: " + std::strerror(errno));
}

void WavWriter::Write(const int16_t* samples, int64_t frames) {
    const size_t values = size_t(frames) * size_t(channels_);
    std::vector<unsigned char> bytes(values * 2);
    for (size_t i = 0; i < values; ++i) {
        const uint16_t v = uint16_t(samples[i]);
        bytes[2 * i] = uint8_t(v & 0xFF);
        bytes[2 * i + 1] = uint8_t(v >> 8);
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size())
        throw Failure(kExitFailure, name_ + ": write error: " + std::strerror(errno));
    data_ += bytes.size();
}

void WavWriter::Close() {
    if (headerAt_ >= 0) {
        const long end = std::ftell(out_);
        const std::string h = Header(channels_, rate_, uint32_t(data_ > kMaxDataBytes ? kMaxDataBytes : data_));
        if (end < 0 || std::fseek(out_, headerAt_, SEEK_SET) != 0 ||
            std::fwrite(h.data(), 1, h.size(), out_) != h.size() || std::fseek(out_, end, SEEK_SET) != 0)
            throw Failure(kExitFailure, name_ + ": write error: " + std::strerror(errno));
    }
    if (std::fflush(out_) != 0) throw Failure(kExitFailure, name_ + ": write error: " + std::strerror(errno));
}

}  // namespace difkit_cli
