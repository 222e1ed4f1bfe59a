// SPDX-License-Identifier: BSD-2-Clause
// Processor feature word of the decoder, from CPUID or from the profile value
// CPUFeatures in section DVCODEC, read anew on every call.
#pragma once

#include <cstdint>

namespace difkit {

constexpr uint32_t DV_CPU_SSE2 = 0x2000;  // the bit the decoder requires

uint32_t DVGetCPUFeatures();

// The parts of DVGetCPUFeatures, exposed for tests.
// Parses a profile value; returns false when it means "detect" (empty or exactly "auto").
bool DVParseCPUFeatureList(const char* value, uint32_t* word);
uint32_t DVDetectCPUFeatures();

// AVX2 usable: the processor has AVX and AVX2 and the system saves the 256-bit registers
// (OSXSAVE, and XCR0 with the SSE and AVX state bits). Not part of the feature word.
bool DVProcessorHasAVX2();
// AVX-512 F, BW, VBMI and VNNI usable: AVX2 usable, the processor has the four, and XCR0
// has the mask and 512-bit register state bits. Not part of the feature word.
bool DVProcessorHasAVX512();

}  // namespace difkit
