// SPDX-License-Identifier: BSD-2-Clause
// Output names of difkit split.
#include "commands/split_names.h"

#include <cctype>
#include <cstdio>
#include <map>

#include "output/output_file.h"
#include "support/failure.h"

namespace difkit_cli {
namespace {

using difkit_support::Failure;
using difkit_support::kExitUsage;

std::string Two(int v) {
    char s[16];
    std::snprintf(s, sizeof s, "%02d", v);
    return s;
}

// The input's name without its directory and last extension.
std::string Stem(const std::string& input) {
    const size_t slash = input.find_last_of('/');
    std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
}

// Width of "{n:03}" ("n:03" given): 3; 0 for "n"; -1 for anything else.
int NumberWidth(const std::string& key) {
    if (key == "n") return 0;
    if (key.size() < 3 || key.compare(0, 2, "n:") != 0 || key.size() > 4) return -1;
    for (size_t i = 2; i < key.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(key[i]))) return -1;
    return std::stoi(key.substr(2));
}

std::string Value(const std::string& key, int number, const SplitPart& p, const std::string& input) {
    const difkit::DVRecordingDate& r = p.recording;
    const difkit::DVTimecode& tc = p.firstTimecode;
    if (key == "recdate")
        return r.dateValid ? std::to_string(r.year) + "-" + Two(r.month) + "-" + Two(r.day) : "nodate";
    if (key == "rectime") return r.timeValid ? Two(r.hours) + "-" + Two(r.minutes) + "-" + Two(r.seconds) : "notime";
    if (key == "tc")
        return tc.valid ? Two(tc.hours) + "-" + Two(tc.minutes) + "-" + Two(tc.seconds) + "-" + Two(tc.frames) : "notc";
    if (key == "type") return SplitTypeName(p.typeByte);
    if (key == "stem") return Stem(input);
    const int width = NumberWidth(key);
    if (width < 0) throw Failure(kExitUsage, "-o: unknown placeholder {" + key + "}");
    char s[32];
    std::snprintf(s, sizeof s, "%0*d", width, number);
    return s;
}

// The pattern with each {key} replaced by fill(key).
template <typename Fill>
std::string Expand(const std::string& pattern, Fill fill) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '{') {
            out += pattern[i];
            continue;
        }
        const size_t close = pattern.find('}', i);
        if (close == std::string::npos) throw Failure(kExitUsage, "-o: '{' without '}' in '" + pattern + "'");
        out += fill(pattern.substr(i + 1, close - i - 1));
        i = close;
    }
    return out;
}

}  // namespace

SplitOutputKind SplitKindOf(const std::string& pattern) {
    if (HasExtension(pattern, ".dv") || HasExtension(pattern, ".dif")) return SplitOutputKind::kRaw;
    if (HasExtension(pattern, ".mov")) return SplitOutputKind::kMov;
    if (HasExtension(pattern, ".mkv")) return SplitOutputKind::kMkv;
    if (HasExtension(pattern, ".avi")) return SplitOutputKind::kAvi;
    RefuseOutputName(pattern, ".dv, .dif, .mov, .mkv, .avi");
}

void CheckSplitPattern(const std::string& pattern) {
    SplitPart none;
    SplitPartName(pattern, 1, none, "x");
}

std::string SplitPartName(const std::string& pattern, int number, const SplitPart& part, const std::string& input) {
    return Expand(pattern, [&](const std::string& key) { return Value(key, number, part, input); });
}

std::vector<std::string> SplitPartNames(const std::string& pattern, const std::vector<SplitPart>& parts,
                                        const std::string& input) {
    std::vector<std::string> names;
    std::map<std::string, size_t> seen;
    for (size_t k = 0; k < parts.size(); ++k) {
        names.push_back(SplitPartName(pattern, int(k + 1), parts[k], input));
        const auto it = seen.emplace(names.back(), k + 1);
        if (!it.second)
            throw Failure(kExitUsage, "-o '" + pattern + "' gives parts " + std::to_string(it.first->second) + " and " +
                                          std::to_string(k + 1) + " the same name '" + names.back() +
                                          "'; add {n} to the pattern");
    }
    return names;
}

}  // namespace difkit_cli
