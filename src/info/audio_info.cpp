// SPDX-License-Identifier: BSD-2-Clause
#include "info/audio_info.h"

#include "base/audio_source_pack.h"

#include <cstddef>
#include <cstring>

namespace difkit {

static_assert(sizeof(DVAudioInfoEx) == 316, "DVAudioInfoEx is 79 32-bit fields");
static_assert(offsetof(DVAudioInfoEx, channelCapacity) == 24 && offsetof(DVAudioInfoEx, present) == 44 &&
                  offsetof(DVAudioInfoEx, presentCopy) == 108 && offsetof(DVAudioInfoEx, audioOne) == 172 &&
                  offsetof(DVAudioInfoEx, lockedFlag) == 244 && offsetof(DVAudioInfoEx, blockAlignCopy) == 248 &&
                  offsetof(DVAudioInfoEx, samplesPerFrame) == 252,
              "DVAudioInfoEx layout");

namespace {

constexpr uint32_t kBlockBytes = 80;
constexpr uint32_t kSequenceBytes = 150 * kBlockBytes;
constexpr int kAudioBlocksPerSequence = 9;
constexpr int kSearchWindow = 151;  // blocks examined for each audio block
constexpr int kMaxChunks = 4;

// Retained pack bytes 1..4 of one audio half.
struct AudioHalf {
    uint8_t source[4] = {0, 0, 0, 0};
    uint8_t control[4] = {0, 0, 0, 0};
};

struct ChunkAudio {
    bool hasAudio = false;
    AudioHalf half[2];
    int present[4] = {0, 0, 0, 0};
    int32_t samples[4] = {0, 0, 0, 0};
};

enum : unsigned { kFitsDV25 = 1, kFitsDV50 = 2, kFitsHD = 4, kFitsAll = 7 };

int32_t ChannelCapacity(int stype) { return stype == 0 ? 2 : stype == 2 ? 4 : stype == 3 ? 8 : 0; }

DVAudioSource Source(const AudioHalf& h) { return DVReadAudioSource(h.source); }
int Smp(const AudioHalf& h) { return Source(h).smp; }
int Qu(const AudioHalf& h) { return Source(h).qu; }
int AfSize(const AudioHalf& h) { return Source(h).afSize; }
int AudioMode(const AudioHalf& h) { return Source(h).audioMode; }
int SourceStype(const AudioHalf& h) { return Source(h).stype; }
int Locked(const AudioHalf& h) { return Source(h).locked ? 0 : 1; }

// The minimum for the rate plus AF_SIZE; for a reserved SMP, AF_SIZE alone.
int32_t SamplesPerFrame(const AudioHalf& h, bool sys50) { return DVAudioMinimumSamples(Smp(h), sys50) + AfSize(h); }

// Clears the kinds a half's packs rule out.
unsigned CheckHalf(const AudioHalf& h, bool sys50, unsigned fits) {
    const unsigned notHigh = kFitsDV50 | kFitsHD;
    const uint8_t* s = h.source;
    const uint8_t* c = h.control;

    if (s[0] & 0x80) fits &= ~notHigh;  // LF: unlocked audio
    const int smp = Smp(h);
    if (smp != 0) fits &= ~notHigh;
    if (smp > 2) fits &= ~kFitsDV25;
    const int af = AfSize(h);
    if (af != 20 && af != 22 && af != 24) fits &= ~notHigh;
    const int afMax = smp == 0 ? 40 : smp == 1 ? 37 : smp == 2 ? 27 : 0;
    if (af > afMax) fits &= ~kFitsDV25;
    if (s[1] & 0x80) fits &= ~notHigh;
    const int chn = (s[1] >> 5) & 3;
    if (chn != 0) fits &= ~notHigh;
    if (chn > 1) fits &= ~kFitsDV25;
    if (!(s[1] & 0x10)) fits &= ~notHigh;  // PA
    const int mode = AudioMode(h);
    if (mode != 0 && mode != 1 && mode != 15) fits &= ~notHigh;
    if (!(s[2] & 0x80)) fits &= ~notHigh;  // ML
    const int stype = SourceStype(h);
    if (stype != 0 && stype != 2) fits &= ~(kFitsDV25 | kFitsDV50);
    if (stype != 3) fits &= ~kFitsHD;
    if (!(s[3] & 0x80)) fits &= ~notHigh;  // EF
    if (!(s[3] & 0x40)) fits &= ~notHigh;  // TC
    const int qu = Qu(h);
    if (qu != 0) fits &= ~notHigh;
    if (qu > 2) fits &= ~kFitsDV25;

    if (c[0] >> 6) fits &= ~notHigh;  // CGMS
    const int isr = (c[0] >> 4) & 3;
    if (isr != 3) fits &= ~notHigh;
    if (isr == 2) fits &= ~kFitsDV25;
    if (((c[0] >> 2) & 3) != 3) fits &= ~notHigh;               // CMP
    if ((c[0] & 3) > 1) fits &= ~notHigh;                       // SS
    if ((c[1] & 7) != 7) fits &= ~notHigh;                      // INSERT CH
    if ((c[2] & 0x7F) > (sys50 ? 100 : 240)) fits &= ~notHigh;  // SPEED
    if ((c[3] & 0x7F) != 0x7F) fits &= ~notHigh;                // GENRE CATEGORY
    return fits;
}

// Finds the audio blocks of the chunk's sequences and retains their packs. Returns false
// when a sequence does not yield nine audio blocks within the frame.
bool ReadChunkPacks(const uint8_t* frame, uint32_t frameSize, uint32_t base, int sequences, ChunkAudio* chunk,
                    uint8_t lastId[3]) {
    const uint64_t blocksInFrame = frameSize / kBlockBytes;
    for (int s = 0; s < sequences; ++s) {
        AudioHalf& half = chunk->half[s < sequences / 2 ? 0 : 1];
        uint64_t block = (uint64_t{base} + uint64_t{kSequenceBytes} * s) / kBlockBytes;
        for (int a = 0; a < kAudioBlocksPerSequence; ++a) {
            const uint64_t end = block + kSearchWindow < blocksInFrame ? block + kSearchWindow : blocksInFrame;
            while (block < end && (frame[block * kBlockBytes] >> 5) != 3) ++block;
            if (block >= end) return false;
            const uint8_t* b = frame + block * kBlockBytes;
            lastId[0] = b[0];
            lastId[1] = b[1];
            lastId[2] = b[2];
            const bool evenSeq = ((b[1] >> 4) & 1) == 0;
            const int dbn = b[2];
            if (dbn == (evenSeq ? 3 : 0)) std::memcpy(half.source, b + 4, 4);
            if (dbn == (evenSeq ? 4 : 1)) std::memcpy(half.control, b + 4, 4);
            ++block;
        }
    }
    return true;
}

// Clears the kinds the last audio block's ID rules out.
unsigned CheckBlockId(const uint8_t id[3], bool sys50, unsigned fits) {
    const int sct = id[0] >> 5;
    const int dseq = id[1] >> 4;
    if (sct != 3 || dseq > (sys50 ? 12 : 10) || id[2] > 134) return 0;
    if (id[1] & 0x08) fits &= ~kFitsDV25;                   // FSC
    if (!(id[1] & 0x04)) fits &= ~(kFitsDV25 | kFitsDV50);  // FSP
    return fits;
}

// Presence flags, samples per frame and channel count of one chunk from its packs.
int RecordChannels(ChunkAudio* chunk, bool sys50) {
    int channels = 0;
    const int32_t bits = DVAudioSampleBits(Qu(chunk->half[0]));
    for (int i = 0; i < 2; ++i) {
        const AudioHalf& h = chunk->half[i];
        const int mode = AudioMode(h);
        const int32_t spf = SamplesPerFrame(h, sys50);
        if (bits == 16) {
            if (mode <= 2) {
                chunk->present[2 * i] = 1;
                chunk->samples[2 * i] = spf;
                channels += 1;
            }
        } else if (bits == 12) {
            if (mode == 1 || mode == 5) {
                chunk->present[2 * i] = 1;
                chunk->samples[2 * i] = spf;
                channels += 1;
            } else if (mode == 0 || mode == 2 || mode == 3 || mode == 4 || mode == 6) {
                chunk->present[2 * i] = chunk->present[2 * i + 1] = 1;
                chunk->samples[2 * i] = chunk->samples[2 * i + 1] = spf;
                channels += 2;
            }
        }
    }
    return channels;
}

void Put(DVAudioInfoEx* audio, uint32_t limit, size_t offset, int32_t value) {
    if (offset + 4 <= limit) std::memcpy(reinterpret_cast<uint8_t*>(audio) + offset, &value, 4);
}

}  // namespace

uint32_t DVAudioRecordLimit(int32_t size) { return size < 0 ? 0 : static_cast<uint32_t>(size); }

void DVClearAudioRecord(DVAudioInfoEx* audio, uint32_t limit) {
    if (limit > 4) std::memset(reinterpret_cast<uint8_t*>(audio) + 4, 0, limit - 4);
}

DVAudioResult DVAnalyseAudio(const uint8_t* frame, uint32_t frameSize, DVAudioInfoEx* audio, uint32_t limit) {
    if (frameSize < 120000) return DVAudioShortFrame;

    ChunkAudio chunks[kMaxChunks];
    int chunkCount = 0;
    bool anyAudio = false;
    int channels = 0;
    for (uint64_t pos = 0; pos < frameSize; ++chunkCount) {
        if (pos + 6 > frameSize) return DVAudioShortFrame;
        const uint8_t* head = frame + pos;
        const int number = ((head[1] >> 3) & 1) + ((head[1] & 0x04) ? 0 : 2);
        if (number != chunkCount || number >= kMaxChunks) return DVAudioInconsistent;
        const bool sys50 = (head[3] & 0x80) != 0;
        const uint32_t chunkBytes = sys50 ? 144000 : 120000;
        if (pos + chunkBytes > frameSize) return DVAudioShortFrame;

        unsigned fits = kFitsAll;
        switch (frameSize / chunkBytes) {
            case 1: fits &= ~kFitsHD; break;
            case 2: fits &= ~(kFitsDV25 | kFitsHD); break;
            case 4: fits &= ~(kFitsDV25 | kFitsDV50); break;
            default: return DVAudioInconsistent;
        }

        ChunkAudio& chunk = chunks[chunkCount];
        if (!(head[5] & 0x80)) {
            anyAudio = true;
            chunk.hasAudio = true;
            const int sequences = sys50 ? 12 : 10;
            uint8_t lastId[3] = {0, 0, 0};
            if (!ReadChunkPacks(frame, frameSize, static_cast<uint32_t>(pos), sequences, &chunk, lastId))
                return DVAudioMissingBlocks;
            fits = CheckBlockId(lastId, sys50, fits);
            fits = CheckHalf(chunk.half[0], sys50, fits);
            fits = CheckHalf(chunk.half[1], sys50, fits);
            if (!fits) return DVAudioInconsistent;
            channels += RecordChannels(&chunk, sys50);
        }
        pos += chunkBytes;
    }
    if (!anyAudio) return DVAudioOk;

    const ChunkAudio& first = chunks[0];
    const ChunkAudio& last = chunks[chunkCount - 1];
    const ChunkAudio* lastWithAudio = &first;
    for (int i = 0; i < chunkCount; ++i)
        if (chunks[i].hasAudio) lastWithAudio = &chunks[i];

    int32_t capacity = ChannelCapacity(SourceStype(lastWithAudio->half[0]));
    if (DVAudioSampleBits(Qu(last.half[0])) == 12) capacity *= 2;

    Put(audio, limit, offsetof(DVAudioInfoEx, audioTag), 4);
    Put(audio, limit, offsetof(DVAudioInfoEx, audioChannels), channels);
    Put(audio, limit, offsetof(DVAudioInfoEx, sampleRate), DVAudioSampleRate(Smp(first.half[0])));
    Put(audio, limit, offsetof(DVAudioInfoEx, bitsPerSample), DVAudioSampleBits(Qu(lastWithAudio->half[0])));
    Put(audio, limit, offsetof(DVAudioInfoEx, blockAlign), 2 * channels);
    Put(audio, limit, offsetof(DVAudioInfoEx, channelCapacity), capacity);
    for (int i = 0; i < chunkCount; ++i) {
        for (int k = 0; k < 4; ++k) {
            const size_t index = static_cast<size_t>(4 * i + k) * 4;
            Put(audio, limit, offsetof(DVAudioInfoEx, present) + index, chunks[i].present[k]);
            Put(audio, limit, offsetof(DVAudioInfoEx, presentCopy) + index, chunks[i].present[k]);
            Put(audio, limit, offsetof(DVAudioInfoEx, samplesPerFrame) + index, chunks[i].samples[k]);
        }
    }
    Put(audio, limit, offsetof(DVAudioInfoEx, audioOne), 1);
    Put(audio, limit, offsetof(DVAudioInfoEx, lockedFlag), Locked(last.half[0]));
    Put(audio, limit, offsetof(DVAudioInfoEx, blockAlignCopy), 2 * channels);
    return DVAudioOk;
}

}  // namespace difkit
