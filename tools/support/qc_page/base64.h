// SPDX-License-Identifier: BSD-2-Clause
// Base64 (RFC 4648, with padding), for data URIs and compact arrays in the report page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace difkit_support {

inline std::string Base64(const uint8_t* data, size_t size) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        out += kDigits[v >> 18], out += kDigits[(v >> 12) & 63], out += kDigits[(v >> 6) & 63], out += kDigits[v & 63];
    }
    if (i < size) {
        const uint32_t v = (uint32_t(data[i]) << 16) | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0);
        out += kDigits[v >> 18], out += kDigits[(v >> 12) & 63];
        out += i + 1 < size ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

inline std::string Base64(const std::string& bytes) {
    return Base64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace difkit_support
