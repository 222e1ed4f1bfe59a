// SPDX-License-Identifier: BSD-2-Clause
// Tolerant reads from a QC report object: a member that is absent or of another type reads
// as zero, false, empty or null, so a page can be made from any report, even a partial one.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace difkit_support {
namespace report_json {

inline const nlohmann::json& Member(const nlohmann::json& j, const char* key) {
    static const nlohmann::json kNull;
    if (!j.is_object()) return kNull;
    const auto it = j.find(key);
    return it == j.end() ? kNull : *it;
}

inline int64_t Int(const nlohmann::json& j) {
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number_float()) return static_cast<int64_t>(j.get<double>());
    return 0;
}
inline int64_t Int(const nlohmann::json& j, const char* key) { return Int(Member(j, key)); }

inline double Real(const nlohmann::json& j, const char* key) {
    const nlohmann::json& v = Member(j, key);
    return v.is_number() ? v.get<double>() : 0.0;
}

inline bool Flag(const nlohmann::json& j, const char* key) {
    const nlohmann::json& v = Member(j, key);
    return v.is_boolean() && v.get<bool>();
}

// The string member, or "" (null, absent, another type).
inline std::string Text(const nlohmann::json& j, const char* key) {
    const nlohmann::json& v = Member(j, key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

// Index of a verdict word in clean, deck-concealed, damaged, incomplete; 0 when unknown.
inline int VerdictIndex(const std::string& verdict) {
    static const char* const kWords[] = {"clean", "deck-concealed", "damaged", "incomplete"};
    for (int i = 0; i < 4; ++i)
        if (verdict == kWords[i]) return i;
    return 0;
}

// 1234567 as "1,234,567".
inline std::string Grouped(int64_t v) {
    const std::string digits = std::to_string(v);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace report_json
}  // namespace difkit_support
