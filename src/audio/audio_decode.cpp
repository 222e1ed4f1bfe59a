// SPDX-License-Identifier: BSD-2-Clause
// Audio of one frame: finds the audio blocks of each 25 Mb/s chunk, reads the halves'
// source packs, gathers the shuffled samples, expands 12-bit codes and conceals the
// error samples.
#include "audio/audio_decode.h"

#include <cstring>

#include "audio/audio_conceal.h"
#include "audio/audio_layout.h"
#include "base/audio_source_pack.h"
#include "base/dv_type.h"
#include "base/geometry.h"

namespace difkit {
namespace {

constexpr uint32_t kBlockBytes = 80;
constexpr int kMaxChunkSequences = 12;
constexpr int kMaxChunks = 4;
constexpr int kErrorCode16 = 0x8000;
constexpr int kErrorCode12 = 0x800;

struct Geometry {
    int chunks = 0;
    int chunkSequences = 0;  // 10 or 12
    int halfSequences = 0;   // 5 or 6
    uint32_t sequenceBytes = 0;
    uint32_t blockShift = 0;  // 1 when the sequences have no header block
    bool sys50 = false;
    bool full = true;
};

bool FrameGeometry(const uint8_t* frame, uint32_t frameSize, Geometry* g) {
    const DVTypeCode type = DVDetectType(frame, frameSize, 0);
    const int typeByte = DVGeometryTypeByte(type, 0x03);
    const int sequences = DVDifSequences(typeByte);
    if (sequences <= 0) return false;
    g->sys50 = (typeByte & 1) == 0;
    g->chunkSequences = g->sys50 ? 12 : 10;
    g->halfSequences = g->chunkSequences / 2;
    g->chunks = sequences / g->chunkSequences;
    g->full = (type & DVTYPE_FULL_SEQUENCES) != 0;
    g->sequenceBytes = g->full ? 150 * kBlockBytes : 149 * kBlockBytes;
    g->blockShift = g->full ? 0 : 1;
    return g->chunks >= 1 && g->chunks <= kMaxChunks;
}

enum BlockState : uint8_t { kBlockOk, kBlockPast, kBlockBad };

// The audio blocks of one chunk, located and checked once.
struct ChunkBlocks {
    const uint8_t* block[kMaxChunkSequences][DV_AUDIO_BLOCKS_PER_SEQUENCE] = {};
    BlockState state[kMaxChunkSequences][DV_AUDIO_BLOCKS_PER_SEQUENCE] = {};
    bool startsInFrame = false;
    bool anyPast = false;
    bool anyBad = false;
    bool noAudio = false;  // the chunk's header block says it carries none (TF1)
    DVAudioSource source[2];
    bool packsDisagree[2] = {false, false};
};

void LocateChunk(const uint8_t* frame, uint32_t frameSize, const Geometry& g, int chunk, ChunkBlocks* c) {
    const uint64_t chunkBase = uint64_t(chunk) * g.chunkSequences * g.sequenceBytes;
    c->startsInFrame = chunkBase + kBlockBytes <= frameSize;
    if (c->startsInFrame && g.full) {
        const uint8_t* header = frame + chunkBase;
        if ((header[0] >> 5) == 0 && (header[5] & 0x80)) c->noAudio = true;
    }
    for (int s = 0; s < g.chunkSequences; ++s) {
        const int half = s < g.halfSequences ? 0 : 1;
        for (int a = 0; a < DV_AUDIO_BLOCKS_PER_SEQUENCE; ++a) {
            const uint64_t at = chunkBase + uint64_t(s) * g.sequenceBytes + kBlockBytes * (6 + 16 * a - g.blockShift);
            if (at + kBlockBytes > frameSize) {
                c->state[s][a] = kBlockPast;
                c->anyPast = true;
                continue;
            }
            const uint8_t* b = frame + at;
            if ((b[0] >> 5) != 3 || (b[1] >> 4) != s || b[2] != a) {
                c->state[s][a] = kBlockBad;
                c->anyBad = true;
                continue;
            }
            c->block[s][a] = b;
            c->state[s][a] = kBlockOk;
            if (b[3] != DV_PACK_AUDIO_SOURCE) continue;
            const DVAudioSource src = DVParseAudioSource(b + 3);
            DVAudioSource& kept = c->source[half];
            if (!kept.found) kept = src;
            else if (!DVAudioSourceAgrees(kept, src)) c->packsDisagree[half] = true;
        }
    }
}

// Parameters of one pair: where its samples come from and how they are coded.
struct PairPlan {
    DVAudioSource source;
    int half = 0;  // 12-bit: the half that holds both channels
    bool twelveBit = false;
    bool channel[2] = {true, true};  // channels present (a mono recording has one)
    uint32_t flags = 0;
};

inline int SignExtend12(int v) { return (v & 0x800) ? v - 0x1000 : v; }

// Error samples and flags met while gathering one pair. Kept in locals by the gathering
// loops (their byte stores could alias a record in memory).
struct GatherTally {
    int errors = 0;
    uint32_t flags = 0;
};

inline uint32_t MissingFlag(BlockState st) { return st == kBlockPast ? DVAUDIO_TRUNCATED : DVAUDIO_DAMAGED; }

// 16-bit samples: channel ch from half ch, two bytes each.
void Gather16(const Geometry& g, const ChunkBlocks& c, const PairPlan& plan, int samples, DVAudioPair* out,
              uint8_t* bad, GatherTally* t) {
    int errors = 0;
    uint32_t flags = 0;
    const DVAudioShuffle& shuffle = DVAudioShuffleTable(g.halfSequences, 2);
    for (int ch = 0; ch < 2; ++ch) {
        for (int n = 0; n < samples; ++n) {
            int16_t& v = out->pcm[2 * n + ch];
            if (!plan.channel[ch]) {
                v = 0;
                continue;
            }
            const int at = shuffle.place[n];
            const int blockIndex = at / 80;
            const int s = ch * g.halfSequences + blockIndex / DV_AUDIO_BLOCKS_PER_SEQUENCE;
            const int a = blockIndex % DV_AUDIO_BLOCKS_PER_SEQUENCE;
            const uint8_t* b = c.block[s][a];
            if (!b) {
                flags |= MissingFlag(c.state[s][a]);
                bad[2 * n + ch] = 1;
                ++errors;
                continue;
            }
            const int byte = at % 80;
            const int code = (b[byte] << 8) | b[byte + 1];
            if (code == kErrorCode16) {
                flags |= DVAUDIO_ERROR_SAMPLES;
                bad[2 * n + ch] = 1;
                ++errors;
                continue;
            }
            v = static_cast<int16_t>(code >= 0x8000 ? code - 0x10000 : code);
        }
    }
    t->errors += errors;
    t->flags |= flags;
}

// 12-bit samples: both channels from one half, three bytes per sample pair.
void Gather12(const Geometry& g, const ChunkBlocks& c, const PairPlan& plan, int samples, DVAudioPair* out,
              uint8_t* bad, GatherTally* t) {
    int errors = 0;
    uint32_t flags = 0;
    const DVAudioShuffle& shuffle = DVAudioShuffleTable(g.halfSequences, 3);
    for (int n = 0; n < samples; ++n) {
        const int at = shuffle.place[n];
        const int blockIndex = at / 80;
        const int s = plan.half * g.halfSequences + blockIndex / DV_AUDIO_BLOCKS_PER_SEQUENCE;
        const int a = blockIndex % DV_AUDIO_BLOCKS_PER_SEQUENCE;
        const uint8_t* b = c.block[s][a];
        int code[2] = {0, 0};
        if (b) {
            const uint8_t* q = b + at % 80;
            code[0] = (q[0] << 4) | (q[2] >> 4);
            code[1] = (q[1] << 4) | (q[2] & 0x0F);
        } else {
            flags |= MissingFlag(c.state[s][a]);
        }
        for (int ch = 0; ch < 2; ++ch) {
            int16_t& v = out->pcm[2 * n + ch];
            if (!plan.channel[ch]) {
                v = 0;
                continue;
            }
            if (!b || code[ch] == kErrorCode12) {
                if (b) flags |= DVAUDIO_ERROR_SAMPLES;
                bad[2 * n + ch] = 1;
                ++errors;
                continue;
            }
            v = DVAudioExpand12(SignExtend12(code[ch]));
        }
    }
    t->errors += errors;
    t->flags |= flags;
}

// Gathers the pair's samples into out->pcm, marks error samples in `bad` and sets the
// counts and flags. Samples of blocks that are missing, damaged or past the frame's end
// are error samples.
void GatherPair(const Geometry& g, const ChunkBlocks& c, const PairPlan& plan, int samples, DVAudioPair* out,
                uint8_t* bad) {
    std::memset(bad, 0, size_t(2) * samples);
    GatherTally t;
    t.flags = plan.flags;
    if (plan.twelveBit) Gather12(g, c, plan, samples, out, bad, &t);
    else Gather16(g, c, plan, samples, out, bad, &t);
    out->errorSamples = t.errors;
    out->flags = t.flags;
}

// Where the pair's error samples lie: per channel, and per DIF sequence of the chunk.
void CountErrorPlaces(const Geometry& g, const PairPlan& plan, int samples, const uint8_t* bad, DVAudioPair* out) {
    std::memset(out->channelErrors, 0, sizeof out->channelErrors);
    std::memset(out->sequenceErrors, 0, sizeof out->sequenceErrors);
    if (out->errorSamples == 0) return;
    const DVAudioShuffle& shuffle = DVAudioShuffleTable(g.halfSequences, plan.twelveBit ? 3 : 2);
    for (int n = 0; n < samples; ++n) {
        const int inHalf = shuffle.place[n] / 80 / DV_AUDIO_BLOCKS_PER_SEQUENCE;
        for (int ch = 0; ch < 2; ++ch) {
            if (!bad[2 * n + ch]) continue;
            const int half = plan.twelveBit ? plan.half : ch;
            ++out->channelErrors[ch];
            ++out->sequenceErrors[ch][half * g.halfSequences + inHalf];
        }
    }
}

// 16-bit: a half whose own pack gives an audio mode outside 0..2 carries no channel.
// 12-bit: modes 1 and 5 carry one channel, 0, 2, 3, 4 and 6 two, the rest none.
bool HalfChannel16(const DVAudioSource& s) { return !s.found || s.audioMode <= 2; }
int Channels12(const DVAudioSource& s) {
    if (!s.found) return 2;
    switch (s.audioMode) {
        case 1:
        case 5: return 1;
        case 0:
        case 2:
        case 3:
        case 4:
        case 6: return 2;
        default: return 0;
    }
}

void ClearFrame(DVAudioFrame* out) {
    out->pairSlots = 0;
    out->pairCount = 0;
    out->flags = 0;
    for (DVAudioPair& p : out->pair) {
        p.present = false;
        p.sampleRate = p.bits = p.samples = p.errorSamples = 0;
        p.locked = p.emphasis = false;
        p.flags = 0;
        p.chunk = 0;
    }
}

// The coding of the frame comes from the first pack found. A chunk without any source
// pack carries no audio, unless damaged blocks may have taken its packs with them
// (DVAUDIO_NO_PACK).
const DVAudioSource* FirstSource(const ChunkBlocks* chunks, int count, uint32_t* flags) {
    const DVAudioSource* first = nullptr;
    for (int c = 0; c < count && !first; ++c)
        for (int h = 0; h < 2 && !first; ++h)
            if (chunks[c].source[h].found && !chunks[c].noAudio) first = &chunks[c].source[h];
    for (int c = 0; c < count; ++c)
        if (!chunks[c].source[0].found && !chunks[c].source[1].found && chunks[c].anyBad && !chunks[c].noAudio)
            *flags |= DVAUDIO_NO_PACK;
    return first;
}

// Source pack and channels of pair slot `slot` of its chunk; false when the slot carries
// no audio.
bool ChoosePairSource(const ChunkBlocks& chunk, int slot, bool twelveBit, PairPlan* plan) {
    plan->twelveBit = twelveBit;
    plan->half = twelveBit ? slot % 2 : 0;
    const DVAudioSource* own[2] = {&chunk.source[0], &chunk.source[1]};
    if (twelveBit) {
        const DVAudioSource& mine = chunk.source[plan->half];
        const DVAudioSource& other = chunk.source[1 - plan->half];
        plan->source = mine.found ? mine : other.found ? other : DVAudioSource();
        const int n = Channels12(mine);
        if (mine.found && n == 0) return false;  // the half carries no audio
        plan->channel[1] = n == 2;
        if (chunk.packsDisagree[plan->half]) plan->flags |= DVAUDIO_BAD_PACK;
        return true;
    }
    plan->source = own[0]->found ? *own[0] : *own[1];
    plan->channel[0] = HalfChannel16(*own[0]);
    plan->channel[1] = HalfChannel16(*own[1]);
    if (own[0]->found && own[1]->found && !DVAudioSourceAgrees(*own[0], *own[1])) plan->flags |= DVAUDIO_BAD_PACK;
    if (chunk.packsDisagree[0] || chunk.packsDisagree[1]) plan->flags |= DVAUDIO_BAD_PACK;
    return plan->channel[0] || plan->channel[1];
}

// Checks the pair's pack against the frame's first and sets its sample count (at most
// `capacity`); false when the pair cannot be decoded (flags then say why).
bool CheckPairSource(const ChunkBlocks& chunk, const DVAudioSource& first, bool sys50, int capacity, PairPlan* plan,
                     int* samples, uint32_t* frameFlags) {
    if (!plan->source.found) {
        // A chunk cut short by the frame's end keeps the frame's layout with the
        // first pack's parameters; otherwise it carries no audio.
        if (!chunk.anyPast) return false;
        plan->source = first;
    }
    if (plan->source.qu != first.qu) {
        // A pair coded differently from the frame's first: its blocks would be
        // misread with this frame's layout.
        *frameFlags |= DVAUDIO_BAD_PACK;
        return false;
    }
    if (DVAudioSampleRate(plan->source.smp) == 0 || (plan->source.qu != 0 && plan->source.qu != 1)) {
        *frameFlags |= DVAUDIO_BAD_PACK;
        return false;
    }
    *samples = DVAudioSamplesPerFrame(plan->source, sys50);
    if (*samples > capacity) {
        *samples = capacity;
        plan->flags |= DVAUDIO_BAD_PACK;
    }
    return true;
}

}  // namespace

int DVDecodeAudio(const uint8_t* frame, uint32_t frameSize, DVAudioFrame* out, const DVAudioOptions& options) {
    if (!out) return 0;
    ClearFrame(out);
    Geometry g;
    if (!frame || frameSize < kBlockBytes || !FrameGeometry(frame, frameSize, &g)) return 0;

    ChunkBlocks chunks[kMaxChunks];
    for (int c = 0; c < g.chunks; ++c) LocateChunk(frame, frameSize, g, c, &chunks[c]);
    // A chunk that lies (partly) past the frame's end and lost its packs borrows the
    // first pack of the frame.
    const DVAudioSource* first = FirstSource(chunks, g.chunks, &out->flags);
    if (!first) return 0;
    const bool twelveBit = first->qu == 1;
    const int slotsPerChunk = twelveBit ? 2 : 1;
    int slots = g.chunks * slotsPerChunk;
    if (slots > DV_AUDIO_MAX_PAIRS) {
        slots = DV_AUDIO_MAX_PAIRS;
        out->flags |= DVAUDIO_BAD_PACK;
    }
    out->pairSlots = slots;
    const int capacity = DVAudioHalfCapacity(g.halfSequences, twelveBit ? 3 : 2);

    uint8_t bad[2 * DV_AUDIO_MAX_SAMPLES];
    for (int slot = 0; slot < slots; ++slot) {
        const ChunkBlocks& chunk = chunks[slot / slotsPerChunk];
        if (chunk.noAudio) continue;
        PairPlan plan;
        int samples = 0;
        if (!ChoosePairSource(chunk, slot, twelveBit, &plan)) continue;
        if (!CheckPairSource(chunk, *first, g.sys50, capacity, &plan, &samples, &out->flags)) continue;

        DVAudioPair& p = out->pair[slot];
        GatherPair(g, chunk, plan, samples, &p, bad);
        CountErrorPlaces(g, plan, samples, bad, &p);
        p.chunk = slot / slotsPerChunk;
        for (int ch = 0; ch < 2; ++ch) DVConcealChannel(p.pcm + ch, bad + ch, samples, 2, options.conceal);
        p.present = true;
        p.sampleRate = DVAudioSampleRate(plan.source.smp);
        p.bits = twelveBit ? 12 : 16;
        p.samples = samples;
        p.locked = plan.source.locked;
        p.emphasis = plan.source.emphasis;
        out->flags |= p.flags;
        ++out->pairCount;
    }
    return out->pairCount;
}

}  // namespace difkit
