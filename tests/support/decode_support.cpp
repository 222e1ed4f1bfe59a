// SPDX-License-Identifier: BSD-2-Clause
#include "support/decode_support.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstring>

namespace difkit_test {

uint32_t Fourcc(const char* t) { return DIFKIT_FOURCC(t[0], t[1], t[2], t[3]); }

int FourccBytes(const char* t) {
    const std::string s(t);
    if (s == "VUYA" || s == "BGR4" || s == "BGRA" || s == "R32C") return 4;
    if (s == "BGR3" || s == "R24C") return 3;
    return 2;
}

DecodeResult Decode(const DecodeRequest& r) {
    constexpr size_t kGuard = 4096;
    constexpr uint8_t kGuardByte = 0xC3;
    const size_t line = static_cast<size_t>(r.width) * static_cast<size_t>(FourccBytes(r.fourcc));
    const size_t stride = line + 32;
    const size_t area = stride * static_cast<size_t>(r.height);
    std::vector<uint8_t> mem(area + 2 * kGuard, kGuardByte);
    for (int y = 0; y < r.height; ++y) std::memset(&mem[kGuard + y * stride], r.fill, line);

    uint8_t* top = &mem[kGuard];
    int32_t pitch = static_cast<int32_t>(stride);
    if (r.negativePitch) {
        top = &mem[kGuard + (r.height - 1) * stride];
        pitch = -pitch;
    }
    DecodeResult out;
    const uint32_t fcc = Fourcc(r.fourcc);
    out.status =
        r.handle ? DVDecompressBuffer(r.handle, r.frame, r.frameSize, top, pitch, r.width, r.height, r.flags, fcc, 0,
                                      nullptr)
                 : DecompressBuffer_DV(r.frame, r.frameSize, top, pitch, r.width, r.height, r.flags, fcc, 0, nullptr);
    out.guardsIntact = true;
    for (size_t i = 0; i < kGuard; ++i) {
        if (mem[i] != kGuardByte || mem[kGuard + area + i] != kGuardByte) out.guardsIntact = false;
    }
    for (int y = 0; y < r.height; ++y) {
        for (size_t i = line; i < stride; ++i) {
            if (mem[kGuard + y * stride + i] != kGuardByte) out.guardsIntact = false;
        }
    }
    out.picture.resize(line * static_cast<size_t>(r.height));
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* src = top + static_cast<std::ptrdiff_t>(y) * pitch;
        std::memcpy(&out.picture[y * line], src, line);
    }
    return out;
}

GuardedFrame::GuardedFrame(const std::vector<uint8_t>& bytes) {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
#else
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    const size_t dataPages = (bytes.size() + page - 1) / page;
    mapBytes_ = (dataPages + 1) * page;
#ifdef _WIN32
    void* m = VirtualAlloc(nullptr, mapBytes_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!m) return;
#else
    void* m = mmap(nullptr, mapBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return;
#endif
    map_ = m;
    uint8_t* base = static_cast<uint8_t*>(m);
    uint8_t* end = base + dataPages * page;
#ifdef _WIN32
    DWORD old;
    VirtualProtect(end, page, PAGE_NOACCESS, &old);
#else
    mprotect(end, page, PROT_NONE);
#endif
    uint8_t* start = end - bytes.size();
    if (!bytes.empty()) std::memcpy(start, bytes.data(), bytes.size());
    data_ = start;
    size_ = static_cast<uint32_t>(bytes.size());
}

GuardedFrame::~GuardedFrame() {
#ifdef _WIN32
    if (map_) VirtualFree(map_, 0, MEM_RELEASE);
#else
    if (map_) munmap(map_, mapBytes_);
#endif
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += d * d;
    }
    if (sum == 0.0) return 99.0;
    const double mse = sum / static_cast<double>(a.size());
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return static_cast<long>(i);
    }
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

}  // namespace difkit_test
