// SPDX-License-Identifier: BSD-2-Clause
// The VAUX packs every frame carries at fixed places in its first DIF sequence, and the
// fields of them that detection, the information queries and frame cutting read: source
// (0x60), source control (0x61) and recording rate (0x64). They are packs 9, 10 and 13 of
// the third VAUX block (block 5 of a sequence with a header block, block 4 without).
#pragma once

#include <cstddef>
#include <cstdint>

namespace difkit {

constexpr uint8_t DV_PACK_VIDEO_SOURCE = 0x60;
constexpr uint8_t DV_PACK_VIDEO_CONTROL = 0x61;
constexpr uint8_t DV_PACK_RECORDING_RATE = 0x64;

// Headers of the packs found by search rather than at fixed places: the time code (in
// subcode), the recording date and time and the closed captions (VAUX), the audio
// control pack (AAUX).
constexpr uint8_t DV_PACK_TIMECODE = 0x13;
constexpr uint8_t DV_PACK_RECORDING_DATE = 0x62;
constexpr uint8_t DV_PACK_RECORDING_TIME = 0x63;
constexpr uint8_t DV_PACK_CAPTIONS = 0x65;
constexpr uint8_t DV_PACK_AUDIO_CONTROL = 0x51;

// Frame offsets of those packs' header bytes in a frame with header blocks; one block
// (80 bytes) earlier without.
constexpr uint32_t DV_VAUX_SOURCE_AT = 448;
constexpr uint32_t DV_VAUX_CONTROL_AT = 453;
constexpr uint32_t DV_VAUX_RATE_AT = 468;

constexpr uint32_t DVVauxPackAt(uint32_t at, bool headerBlock) { return headerBlock ? at : at - 80; }

// The source and source-control packs, both null unless both carry their header bytes
// and the four bytes read of each (header and three more) lie inside frame[0, frameSize).
struct DVVideoPacks {
    const uint8_t* source = nullptr;
    const uint8_t* control = nullptr;
    bool Found() const { return source != nullptr; }
};
DVVideoPacks DVFindVideoPacks(const uint8_t* frame, size_t frameSize, bool headerBlock);

// The recording-rate pack when it lies whole inside the frame and carries its header
// byte (its check byte is the reader's to test); else null.
const uint8_t* DVFindRatePack(const uint8_t* frame, size_t frameSize, bool headerBlock);

// Fields of the source pack (byte 3) and the source-control pack (bytes 2 and 3).
inline bool DVSourceSys50(const uint8_t* source) { return (source[3] & 0x20) != 0; }
inline int DVSourceStype(const uint8_t* source) { return source[3] & 0x1F; }
inline bool DVSourceIsHD(const uint8_t* source) { return (source[3] & 0x12) == 0x10; }
inline int DVControlDisp(const uint8_t* control) { return control[2] & 7; }
inline int DVControlBcsys(const uint8_t* control) { return control[3] & 3; }

// 16:9 from DISP and BCSYS. Two rules, on purpose:
// - DVWideForDecode, the DVTYPE_WIDE flag of type detection, which chooses the geometry
//   a picture is decoded into: DISP 2 with BCSYS 0, or DISP 6 or 7 with BCSYS 1.
// - DVWideForInfo, the aspect the information records report, also calls a frame wide
//   whose header block's application IDs are all 1 and whose DISP is 2, whatever its
//   BCSYS: such recorders write BCSYS 1 beside DISP 2 for a 16:9 picture. Decoding keeps
//   the narrower rule so that the bytes decoded from those frames do not change.
bool DVWideForDecode(int disp, int bcsys);
bool DVWideForInfo(int disp, int bcsys, bool applicationIdsAllOne);

}  // namespace difkit
