// SPDX-License-Identifier: BSD-2-Clause
// Parts of difkit split.
#include "commands/split_plan.h"

#include <sstream>

#include "qc/qc_summary.h"
#include "support/failure.h"

namespace difkit_cli {
namespace {

using difkit_support::Failure;
using difkit_support::kExitUsage;

struct RuleName {
    SplitRule rule;
    const char* name;
};
const RuleName kRules[] = {
    {kSplitRecStart, "rec-start"}, {kSplitRecTime, "rec-time"}, {kSplitTimecode, "timecode"}, {kSplitFormat, "format"}};

// The format a frame stands for: frames of no known type, or without readable audio,
// keep the format of the frames before (a damaged pack is no format change).
struct Format {
    int typeByte = -1, aspect = 0, audioRate = 0, audioChannels = 0;
    bool operator==(const Format& o) const {
        return typeByte == o.typeByte && aspect == o.aspect && audioRate == o.audioRate &&
               audioChannels == o.audioChannels;
    }
    void Take(const SplitFrame& f) {
        if (f.typeByte >= 0) typeByte = f.typeByte, aspect = f.aspect;
        if (f.audioChannels > 0) audioRate = f.audioRate, audioChannels = f.audioChannels;
    }
};

// The frames' own cuts, with the format changes added.
std::vector<uint8_t> CutsOf(const std::vector<SplitFrame>& frames, std::vector<Format>* formats) {
    std::vector<uint8_t> cuts(frames.size());
    Format current;
    formats->resize(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const Format before = current;
        current.Take(frames[i]);
        cuts[i] = frames[i].cuts;
        if (i > 0 && before.typeByte >= 0 && !(before == current)) cuts[i] |= kSplitFormat;
        (*formats)[i] = current;
    }
    return cuts;
}

// After a short part [a, b] is folded into the part before it, the part after it joins
// too when it was cut only by the time code or the format and it follows on from the
// frame before the glitch.
bool ContinuesAcross(const std::vector<SplitFrame>& frames, const std::vector<Format>& formats, uint64_t before,
                     uint64_t after, uint8_t reasons) {
    if (reasons & ~(kSplitTimecode | kSplitFormat)) return false;
    if ((reasons & kSplitFormat) && !(formats[before] == formats[after])) return false;
    if (reasons & kSplitTimecode) {
        const int fps = (formats[after].typeByte & 1) ? 30 : 25;
        const int64_t a = difkit::DVQcTimecodeFrames(frames[before].timecode, fps);
        const int64_t b = difkit::DVQcTimecodeFrames(frames[after].timecode, fps);
        const int typeByte = formats[after].typeByte;
        const int64_t perValue = (typeByte == 0x14 || typeByte == 0x15) ? 2 : 1;
        const int64_t gap = int64_t(after - before);
        if (a < 0 || b < 0 || b < a || b - a > (gap + perValue - 1) / perValue) return false;
    }
    return true;
}

// Parts shorter than minFrames into their neighbours, in order: a glitch joins the part
// before it, a short start of the file the part after it.
std::vector<SplitPart> FoldShortParts(const std::vector<SplitFrame>& frames, const std::vector<Format>& formats,
                                      const std::vector<SplitPart>& parts, uint64_t minFrames) {
    std::vector<SplitPart> kept;
    for (size_t k = 0; k < parts.size(); ++k) {
        SplitPart p = parts[k];
        if (kept.size() == 1 && kept.back().Frames() < minFrames) {
            p.first = kept.back().first, p.reasons = 0;
            kept.back() = p;
            continue;
        }
        if (!kept.empty() && p.Frames() < minFrames) {
            const uint64_t before = kept.back().last;
            kept.back().last = p.last;
            const bool joins = k + 1 < parts.size() &&
                               ContinuesAcross(frames, formats, before, parts[k + 1].first, parts[k + 1].reasons);
            if (joins) kept.back().last = parts[++k].last;
            continue;
        }
        kept.push_back(p);
    }
    return kept;
}

void Describe(const std::vector<SplitFrame>& frames, SplitPart* p) {
    for (uint64_t i = p->first; i <= p->last; ++i) {
        const SplitFrame& f = frames[i];
        if (f.timecode.valid) {
            if (!p->firstTimecode.valid) p->firstTimecode = f.timecode;
            p->lastTimecode = f.timecode;
        }
        if (!p->recording.dateValid && !p->recording.timeValid && (f.recording.dateValid || f.recording.timeValid))
            p->recording = f.recording;
        if (p->typeByte < 0 && f.typeByte >= 0) p->typeByte = f.typeByte, p->aspect = f.aspect;
        if (p->audioChannels == 0 && f.audioChannels > 0)
            p->audioRate = f.audioRate, p->audioChannels = f.audioChannels;
    }
}

}  // namespace

uint8_t ParseSplitRules(const std::vector<std::string>& lists) {
    uint8_t rules = 0;
    for (const std::string& list : lists) {
        std::istringstream in(list);
        for (std::string name; std::getline(in, name, ',');) {
            uint8_t bit = 0;
            for (const RuleName& r : kRules)
                if (name == r.name) bit = r.rule;
            if (!bit)
                throw Failure(kExitUsage,
                              "--at: unknown split point '" + name + "'; known: rec-start, rec-time, timecode, format");
            rules |= bit;
        }
    }
    return rules;
}

std::string SplitRuleNames(uint8_t rules) {
    std::string s;
    for (const RuleName& r : kRules)
        if (rules & r.rule) s += (s.empty() ? "" : ",") + std::string(r.name);
    return s;
}

std::vector<SplitPart> PlanSplit(const std::vector<SplitFrame>& frames, uint8_t rules, uint64_t minFrames,
                                 uint64_t inputBytes) {
    std::vector<Format> formats;
    const std::vector<uint8_t> cuts = CutsOf(frames, &formats);
    std::vector<SplitPart> parts;
    for (uint64_t i = 0; i < frames.size(); ++i) {
        const uint8_t reasons = cuts[i] & rules;
        if (parts.empty() || reasons) {
            SplitPart p;
            p.first = i;
            p.reasons = parts.empty() ? 0 : reasons;
            parts.push_back(p);
        }
        parts.back().last = i;
    }
    std::vector<SplitPart> kept = FoldShortParts(frames, formats, parts, minFrames);
    for (size_t k = 0; k < kept.size(); ++k) {
        SplitPart& p = kept[k];
        Describe(frames, &p);
        if (frames[0].offset == UINT64_MAX) continue;  // a container: no byte ranges of the input
        p.byteBegin = k == 0 ? 0 : frames[p.first].offset;
        p.byteEnd = k + 1 < kept.size() ? frames[kept[k + 1].first].offset : inputBytes;
    }
    return kept;
}

std::string SplitTypeName(int typeByte) {
    switch (typeByte) {
        case 0x00: return "dv25-420-625";
        case 0x02: return "dv25-411-625";
        case 0x03: return "dv25-411-525";
        case 0x04: return "dv50-422-625";
        case 0x05: return "dv50-422-525";
        case 0x14: return "dv100-720p50";
        case 0x15: return "dv100-720p60";
        case 0x24: return "dv100-1080i50";
        case 0x25: return "dv100-1080i60";
        default: return "unknown";
    }
}

}  // namespace difkit_cli
