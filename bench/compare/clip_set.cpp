// SPDX-License-Identifier: BSD-2-Clause
#include "clip_set.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "base/dv_type.h"
#include "base/geometry.h"

namespace difkit_compare {
namespace {

constexpr size_t kPadding = 64;  // libavcodec reads up to this far past a packet

std::vector<uint8_t> ReadFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error(path + ": cannot open");
    std::vector<uint8_t> data;
    uint8_t buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) throw std::runtime_error(path + ": read error");
    return data;
}

}  // namespace

const std::vector<DVTypeEntry>& DVTypes() {
    static const std::vector<DVTypeEntry> types = {
        {"sd625_420", "625/50 4:2:0", 0x00, 576, 720, 576}, {"sd525_411", "525/60 4:1:1", 0x03, 480, 720, 480},
        {"sd625_411", "625/50 4:1:1", 0x02, 576, 720, 576}, {"dv50_625", "DV50 625/50", 0x04, 576, 720, 576},
        {"dv50_525", "DV50 525/60", 0x05, 480, 720, 480},   {"hd1080_50", "1080i50", 0x24, 1080, 1920, 1080},
        {"hd1080_60", "1080i60", 0x25, 1080, 1920, 1080},   {"hd720_50", "720p50", 0x14, 720, 1280, 720},
        {"hd720_60", "720p60", 0x15, 720, 1280, 720},
    };
    return types;
}

const DVTypeEntry* FindDVType(const std::string& name) {
    for (const auto& t : DVTypes())
        if (name == t.name) return &t;
    return nullptr;
}

ClipSet::ClipSet(const std::string& dir) {
    for (const auto& t : DVTypes()) byType_.push_back({&t, {}, 0});
    DIR* d = opendir(dir.c_str());
    if (!d) throw std::runtime_error(dir + ": cannot open the clip directory");
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() > 3 && n.compare(n.size() - 3, 3, ".dv") == 0) names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());

    for (const auto& name : names) {
        TypeFrames* group = nullptr;
        for (auto& g : byType_) {
            const std::string prefix = std::string(g.type->name) + "_";
            if (name.compare(0, prefix.size(), prefix) == 0) group = &g;
        }
        if (!group) continue;
        const std::string path = dir + "/" + name;
        std::vector<uint8_t> data = ReadFile(path);
        const uint32_t bytes = difkit::DVRequiredFrameBytes(group->type->typeByte, true);
        const size_t count = data.size() / bytes;
        if (count == 0) throw std::runtime_error(path + ": shorter than one frame");
        // Each frame gets its own copy with zeroed padding behind it.
        for (size_t i = 0; i < count; ++i) {
            std::vector<uint8_t> frame(bytes + kPadding, 0);
            std::copy(data.begin() + static_cast<std::ptrdiff_t>(i * bytes),
                      data.begin() + static_cast<std::ptrdiff_t>((i + 1) * bytes), frame.begin());
            const int got = difkit::DVTypeByte(difkit::DVDetectType(frame.data(), bytes, group->type->codedHeight));
            if (got != group->type->typeByte) {
                char msg[64];
                std::snprintf(msg, sizeof msg, ": frame %zu is of type 0x%02x, not 0x%02x", i, got,
                              group->type->typeByte);
                throw std::runtime_error(path + msg);
            }
            storage_.push_back(std::move(frame));
            group->frames.push_back({storage_.back().data(), bytes, name, static_cast<int>(i)});
        }
        ++group->clips;
        ++files_;
    }
}

const TypeFrames& ClipSet::Frames(const DVTypeEntry& type) const {
    for (const auto& g : byType_)
        if (g.type == &type) return g;
    throw std::logic_error("unknown DV type");
}

}  // namespace difkit_compare
