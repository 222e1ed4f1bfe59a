// SPDX-License-Identifier: BSD-2-Clause
// Judging one take's copy of a frame for merging.
#include "merge/merge_copy.h"

#include "base/damage.h"
#include "qc/qc_frame.h"
#include "stream/dif_block_id.h"
#include "stream/stream_frame.h"

namespace difkit {
namespace {

constexpr uint32_t kBlockBytes = 80;
constexpr uint32_t kAudioData = 8;  // ID and the AAUX pack come before the samples

DVMergeKey KeyOf(const DVQcFrame& q) {
    DVMergeKey k;
    const DVTimecode& t = q.timecode;
    if (t.valid) {
        k.timecodeValid = true;
        k.timecode = (t.hours << 24) | (t.minutes << 16) | (t.seconds << 8) | t.frames;
    }
    const DVRecordingDate& r = q.recording;
    if (r.dateValid && r.timeValid) {
        k.recordingValid = true;
        k.recording = ((static_cast<int64_t>(r.year) * 100 + r.month) * 100 + r.day) * 1000000 +
                      (r.hours * 100 + r.minutes) * 100 + r.seconds;
    }
    return k;
}

// Error samples in an audio block: 0x8000 (16-bit), or the 12-bit code 0x800 in either
// sample of a three-byte pair.
bool AudioBlockHasErrors(const uint8_t* block, bool twelveBit) {
    if (twelveBit) {
        for (uint32_t i = kAudioData; i + 3 <= kBlockBytes; i += 3)
            if ((block[i] == 0x80 && (block[i + 2] & 0xF0) == 0) ||
                (block[i + 1] == 0x80 && (block[i + 2] & 0x0F) == 0))
                return true;
        return false;
    }
    for (uint32_t i = kAudioData; i + 2 <= kBlockBytes; i += 2)
        if (block[i] == 0x80 && block[i + 1] == 0x00) return true;
    return false;
}

bool TwelveBit(const DVQcFrame& q) {
    if (q.audioPairs == 0) return false;
    for (int p = 0; p < q.audioPairs; ++p)
        if (q.pair[p].bits != 12) return false;
    return true;
}

}  // namespace

bool DVMergeSameKey(const DVMergeKey& a, const DVMergeKey& b) {
    if (!a.timecodeValid || !b.timecodeValid || a.timecode != b.timecode) return false;
    return !a.recordingValid || !b.recordingValid || a.recording == b.recording;
}

int DVMergeSectionOf(const DVMergeCopy& c, uint32_t b) {
    const int first = DV_SEQUENCE_BLOCKS - c.blocksPerSequence;
    return DVSectionAt(static_cast<int>(b % static_cast<uint32_t>(c.blocksPerSequence)) + first);
}

void DVMergeJudge(const uint8_t* data, const DVStreamFrame& rec, DVQcScratch* scratch, DVMergeCopy* out,
                  const std::vector<uint16_t>* bitErrors) {
    DVQcFrame q;
    scratch->bits.errors = 0;
    scratch->bits.known = false;
    DVQcOptions options;
    options.bitstreamCheck = bitErrors == nullptr;
    DVQcAnalyseFrame(data, rec.bytes, &rec, options, scratch, &q);
    if (bitErrors) {
        out->bitErrors = *bitErrors;
    } else {
        out->bitErrors.clear();
        if (q.bitChecked && scratch->bits.known)
            for (uint32_t e = 0; e < scratch->bits.errors; ++e) out->bitErrors.push_back(scratch->bits.mb[e].index);
    }
    out->data = data;
    out->bytes = rec.bytes;
    out->type = rec.type;
    out->sequences = rec.channels * rec.sequencesPerChannel;
    out->blocksPerSequence = rec.blocksPerSequence;
    out->key = KeyOf(q);
    const uint32_t blocks = rec.blocks;
    out->fault.assign(blocks, DV_MERGE_CLEAN);
    std::vector<uint8_t>& fault = out->fault;
    const bool twelve = TwelveBit(q);
    const int first = DV_SEQUENCE_BLOCKS - rec.blocksPerSequence;
    for (uint32_t b = 0; b < blocks && (b + 1) * kBlockBytes <= rec.bytes; ++b) {
        const uint8_t state = rec.blockState[b];
        if (state == DV_BLOCK_FILLED) {
            fault[b] = DV_MERGE_FILLED;
            continue;
        }
        const uint8_t* block = data + b * kBlockBytes;
        const int position = static_cast<int>(b % static_cast<uint32_t>(rec.blocksPerSequence)) + first;
        const int section = DVSectionAt(position);
        uint8_t f = state == DV_BLOCK_WRONG_ID ? DV_MERGE_WRONG_ID : DV_MERGE_CLEAN;
        if (section == DV_SECTION_VIDEO) {
            const int sta = block[3] >> 4;
            if (DVStaDamaged(sta)) f = DV_MERGE_STA_DAMAGED;
            else if (sta != 0 && f < DV_MERGE_DECK_CONCEALED) f = DV_MERGE_DECK_CONCEALED;
        } else if (section == DV_SECTION_AUDIO && AudioBlockHasErrors(block, twelve) && f < DV_MERGE_BIT_ERROR) {
            f = DV_MERGE_BIT_ERROR;
        }
        fault[b] = f;
    }
    for (uint16_t index : out->bitErrors) {
        // The macroblocks of a segment share their bits in the check's later passes, so
        // an error there leaves none of the segment's five blocks trusted.
        const int seq = index / 135, segment = index % 135 / 5;
        for (int number = 5 * segment; number < 5 * segment + 5; ++number) {
            const int position = 6 + number + number / 15 + 1;
            const uint32_t b = static_cast<uint32_t>(seq * rec.blocksPerSequence + position - first);
            if (b < blocks && fault[b] < DV_MERGE_BIT_ERROR) fault[b] = DV_MERGE_BIT_ERROR;
        }
    }
    out->errors = 0;
    for (uint32_t b = 0; b < blocks; ++b) out->errors += fault[b] != DV_MERGE_CLEAN;
}

}  // namespace difkit
