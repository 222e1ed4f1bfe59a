// SPDX-License-Identifier: BSD-2-Clause
// The 3-byte ID that starts every 80-byte DIF block, and where in a frame it puts the
// block.
//
//   byte 0: section type (bits 7-5: 0 header, 1 subcode, 2 VAUX, 3 audio, 4 video),
//           reserved bit 4 (always 1), bits 3-0 arbitrary (not compared)
//   byte 1: DIF sequence number within the channel (bits 7-4, 0..9 or 0..11), FSC
//           (bit 3), FSP (bit 2; 0 only on the third and fourth 100 Mb/s channels),
//           reserved bits 1-0 (always 1)
//   byte 2: DIF block number within the section type
//
// A DIF sequence of 150 blocks is: header, two subcode, three VAUX, then nine groups of
// one audio and fifteen video blocks. Positions below always count the header as
// position 0, also for 149-block sequences (which have no header block).
#pragma once

#include <cstdint>

namespace difkit {

constexpr uint32_t DV_BLOCK_BYTES = 80;
constexpr int DV_SEQUENCE_BLOCKS = 150;  // positions of a sequence, header included
constexpr int DV_MAX_CHANNELS = 4;
constexpr int DV_MAX_CHANNEL_SEQUENCES = 12;  // DIF sequences of one channel at 625/50
constexpr int DV_MAX_FRAME_SLOTS = DV_MAX_CHANNELS * DV_MAX_CHANNEL_SEQUENCES * DV_SEQUENCE_BLOCKS;

enum DVSectionType : uint8_t {
    DV_SECTION_HEADER = 0,
    DV_SECTION_SUBCODE = 1,
    DV_SECTION_VAUX = 2,
    DV_SECTION_AUDIO = 3,
    DV_SECTION_VIDEO = 4,
    DV_SECTION_TYPES = 5
};

// Where a block belongs: channel (FSC + 2 x !FSP), DIF sequence within the channel and
// position within the sequence (0..149).
struct DVBlockPlace {
    int channel;
    int sequence;
    int position;
};

// The compared bits of an ID (section type, reserved bit, byte 1, byte 2) as one value.
using DVBlockKey = uint32_t;
inline DVBlockKey DVKeyOf(const uint8_t* id) {
    return (static_cast<uint32_t>(id[0] & 0xF0) << 16) | (static_cast<uint32_t>(id[1]) << 8) | id[2];
}

// Section type and block number of a position, and the key of a place.
DVSectionType DVSectionAt(int position);
int DVBlockNumberAt(int position);
DVBlockKey DVKeyAt(const DVBlockPlace& place);

// Decodes an ID. False when it cannot start a block of any DIF sequence: a reserved bit
// clear, a section type above 4, a sequence number above 11 or a block number outside
// its section type.
bool DVPlaceOf(const uint8_t* id, DVBlockPlace* place);

// Writes the ID of `place` into id[0..2]; `arbitrary` is the low nibble of byte 0.
void DVWriteId(const DVBlockPlace& place, uint8_t arbitrary, uint8_t* id);

// Index of a place in a frame of up to four channels of twelve sequences, in
// transmission order: ((channel x 12) + sequence) x 150 + position.
inline int DVSlotOf(const DVBlockPlace& p) {
    return (p.channel * DV_MAX_CHANNEL_SEQUENCES + p.sequence) * DV_SEQUENCE_BLOCKS + p.position;
}
inline DVBlockPlace DVPlaceOfSlot(int slot) {
    const int sequence = slot / DV_SEQUENCE_BLOCKS;
    return {sequence / DV_MAX_CHANNEL_SEQUENCES, sequence % DV_MAX_CHANNEL_SEQUENCES, slot % DV_SEQUENCE_BLOCKS};
}

// Bits in which two keys differ.
inline int DVKeyDistance(DVBlockKey a, DVBlockKey b) {
    uint32_t x = a ^ b;
    int n = 0;
    for (; x; x &= x - 1) ++n;
    return n;
}

}  // namespace difkit
