// SPDX-License-Identifier: BSD-2-Clause
// MD5 message digest, for per-frame fixity lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace difkit_support {

class Md5 {
public:
    Md5();
    void Update(const uint8_t* data, size_t n);
    std::string HexDigest();  // finishes the digest; 32 lower-case hex digits

private:
    void Block(const uint8_t* p);
    uint32_t s_[4];
    uint64_t bytes_ = 0;
    uint8_t buf_[64];
    size_t used_ = 0;
};

std::string Md5Hex(const uint8_t* data, size_t n);

}  // namespace difkit_support
