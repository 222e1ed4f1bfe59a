// SPDX-License-Identifier: BSD-2-Clause
// Extension query: the library's version and platform texts.
#include <difkit/difkit.h>

#include <cstring>

namespace {

constexpr char kVersion[] = "8.0.0.46041";
constexpr char kPlatform[] = "QXPLATFORM_X64";

// Copies a text without its terminating zero.
void putText(void* out, const char* text, size_t length) { std::memcpy(out, text, length); }

int32_t DVDecAPIExtQuery(int32_t query, void* out) {
    if (!out) return 1;
    switch (query) {
        case 3: {
            const int32_t one = 1;
            std::memcpy(out, &one, sizeof one);
            return 0;
        }
        case 4: putText(out, kVersion, sizeof kVersion - 1); return 0;
        case 5: putText(out, kPlatform, sizeof kPlatform - 1); return 0;
        default: return 1;
    }
}

}  // namespace

extern "C" DIFKIT_API DVDecAPIExtProc DVDecGetAPIExt(int32_t id) { return id == 1 ? &DVDecAPIExtQuery : nullptr; }
