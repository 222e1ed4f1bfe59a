// SPDX-License-Identifier: BSD-2-Clause
// DIF block IDs: decoding, encoding and the section layout of a DIF sequence.
#include "stream/dif_block_id.h"

namespace difkit {
namespace {

// Position of audio block a is 6 + 16 a; video block v sits at 7 + v + v / 15.
constexpr int kFirstAudio = 6;
constexpr int kGroupBlocks = 16;

constexpr int kMaxBlockNumber[DV_SECTION_TYPES] = {0, 1, 2, 8, 134};

}  // namespace

DVSectionType DVSectionAt(int position) {
    if (position == 0) return DV_SECTION_HEADER;
    if (position < 3) return DV_SECTION_SUBCODE;
    if (position < kFirstAudio) return DV_SECTION_VAUX;
    return (position - kFirstAudio) % kGroupBlocks == 0 ? DV_SECTION_AUDIO : DV_SECTION_VIDEO;
}

int DVBlockNumberAt(int position) {
    switch (DVSectionAt(position)) {
        case DV_SECTION_HEADER: return 0;
        case DV_SECTION_SUBCODE: return position - 1;
        case DV_SECTION_VAUX: return position - 3;
        case DV_SECTION_AUDIO: return (position - kFirstAudio) / kGroupBlocks;
        default: {
            const int group = (position - kFirstAudio) / kGroupBlocks;
            return position - kFirstAudio - 1 - group;
        }
    }
}

static uint8_t channelBits(int channel) {
    const uint8_t fsc = static_cast<uint8_t>(channel & 1);
    const uint8_t fsp = channel < 2 ? 1 : 0;
    return static_cast<uint8_t>((fsc << 3) | (fsp << 2) | 0x03);
}

void DVWriteId(const DVBlockPlace& place, uint8_t arbitrary, uint8_t* id) {
    id[0] = static_cast<uint8_t>((DVSectionAt(place.position) << 5) | 0x10 | (arbitrary & 0x0F));
    id[1] = static_cast<uint8_t>((place.sequence << 4) | channelBits(place.channel));
    id[2] = static_cast<uint8_t>(DVBlockNumberAt(place.position));
}

namespace {

// Key bits of each position for sequence 0 of channel 0 without byte 1.
struct PositionKeys {
    DVBlockKey key[DV_SEQUENCE_BLOCKS];
    PositionKeys() {
        for (int p = 0; p < DV_SEQUENCE_BLOCKS; ++p)
            key[p] =
                (static_cast<uint32_t>((DVSectionAt(p) << 5) | 0x10) << 16) | static_cast<uint32_t>(DVBlockNumberAt(p));
    }
};
const PositionKeys kPositionKeys;

}  // namespace

DVBlockKey DVKeyAt(const DVBlockPlace& place) {
    const uint32_t byte1 = (static_cast<uint32_t>(place.sequence) << 4) | channelBits(place.channel);
    return kPositionKeys.key[place.position] | (byte1 << 8);
}

bool DVPlaceOf(const uint8_t* id, DVBlockPlace* place) {
    const int section = id[0] >> 5;
    const int sequence = id[1] >> 4;
    const int number = id[2];
    if (!(id[0] & 0x10) || section >= DV_SECTION_TYPES || (id[1] & 0x03) != 0x03) return false;
    if (sequence >= DV_MAX_CHANNEL_SEQUENCES || number > kMaxBlockNumber[section]) return false;
    place->channel = ((id[1] >> 3) & 1) + ((id[1] & 0x04) ? 0 : 2);
    place->sequence = sequence;
    switch (section) {
        case DV_SECTION_HEADER: place->position = 0; break;
        case DV_SECTION_SUBCODE: place->position = 1 + number; break;
        case DV_SECTION_VAUX: place->position = 3 + number; break;
        case DV_SECTION_AUDIO: place->position = kFirstAudio + kGroupBlocks * number; break;
        default: place->position = kFirstAudio + 1 + number + number / 15; break;
    }
    return true;
}

}  // namespace difkit
