// SPDX-License-Identifier: BSD-2-Clause
// A host program as an application sees the library: it loads the shared library by
// name at run time (Windows: LoadLibraryA("difkit.dll") and GetProcAddress; elsewhere
// dlopen and dlsym), takes the eight functions by their plain names, decodes every
// committed clip into every destination format, at full, half and display size and
// with the caller flags, and compares an MD5 of each picture with the digest table that
// the Linux build produced. The Linux build runs the same check, so the table cannot
// drift from what the Linux library writes.
//
//   dll_host check DATA_DIR [LIBRARY]   compare with the table (exit 0 when all match)
//   dll_host print DATA_DIR [LIBRARY]   print the table (to regenerate digests.inc)
//   dll_host unknown-type DATA_DIR [LIBRARY]
//                                       decode a 625/50 frame into 480 lines (the one
//                                       diagnostic goes to the debug channel)
#include <difkit/difkit.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/md5.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

struct Api {
    decltype(&InitDVDec) initDVDec = nullptr;
    decltype(&DVNewDec) newDec = nullptr;
    decltype(&DVDoneDec) doneDec = nullptr;
    decltype(&DVDecompressBuffer) decompressBuffer = nullptr;
    decltype(&DecompressBuffer_DV) decompressBufferDV = nullptr;
    decltype(&DVDecGetAPIExt) getAPIExt = nullptr;
    decltype(&DVGetInfo) getInfo = nullptr;
    decltype(&DVGetInfoEx) getInfoEx = nullptr;
};

#ifdef _WIN32
using Library = HMODULE;
Library openLibrary(const char* name) { return LoadLibraryA(name); }
void* findSymbol(Library lib, const char* name) { return reinterpret_cast<void*>(GetProcAddress(lib, name)); }
void closeLibrary(Library lib) { FreeLibrary(lib); }
const char* kDefaultLibrary = "difkit.dll";
#else
using Library = void*;
Library openLibrary(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }
void* findSymbol(Library lib, const char* name) { return dlsym(lib, name); }
void closeLibrary(Library lib) { dlclose(lib); }
const char* kDefaultLibrary = "libdifkit.so";
#endif

template <typename F>
bool bind(Library lib, const char* name, F* fn) {
    void* p = findSymbol(lib, name);
    if (!p) {
        std::fprintf(stderr, "dll_host: no export named %s\n", name);
        return false;
    }
    static_assert(sizeof(F) == sizeof(void*), "function pointer size");
    std::memcpy(fn, &p, sizeof p);
    return true;
}

bool bindAll(Library lib, Api* api) {
    bool ok = true;
    ok &= bind(lib, "InitDVDec", &api->initDVDec);
    ok &= bind(lib, "DVNewDec", &api->newDec);
    ok &= bind(lib, "DVDoneDec", &api->doneDec);
    ok &= bind(lib, "DVDecompressBuffer", &api->decompressBuffer);
    ok &= bind(lib, "DecompressBuffer_DV", &api->decompressBufferDV);
    ok &= bind(lib, "DVDecGetAPIExt", &api->getAPIExt);
    ok &= bind(lib, "DVGetInfo", &api->getInfo);
    ok &= bind(lib, "DVGetInfoEx", &api->getInfoEx);
    return ok;
}

struct Clip {
    const char* file;
    uint32_t frameBytes;
    int width, height;                // coded size
    int displayWidth, displayHeight;  // stretched high-definition size, or 0
};

const Clip kClips[] = {
    {"sd625_420.dv", 144000, 720, 576, 0, 0},         {"sd625_420_wide.dv", 144000, 720, 576, 0, 0},
    {"sd625_420_32k.dv", 144000, 720, 576, 0, 0},     {"sd625_411.dv", 144000, 720, 576, 0, 0},
    {"sd525_411.dv", 120000, 720, 480, 0, 0},         {"sd525_411_wide.dv", 120000, 720, 480, 0, 0},
    {"dv50_625.dv", 288000, 720, 576, 0, 0},          {"dv50_525.dv", 240000, 720, 480, 0, 0},
    {"hd720_50.dv", 288000, 960, 720, 1280, 720},     {"hd720_60.dv", 240000, 960, 720, 1280, 720},
    {"hd1080_50.dv", 576000, 1440, 1080, 1920, 1080}, {"hd1080_60.dv", 480000, 1280, 1080, 1920, 1080},
};

const char* const kFourccs[] = {"UYVY", "UyVy", "YUY2", "YUYV", "YuYv", "VUYA", "BGR3",
                                "BGR4", "BGRA", "R555", "R565", "R24C", "R32C"};

int bytesPerPixel(const char* f) {
    const std::string s(f);
    if (s == "VUYA" || s == "BGR4" || s == "BGRA" || s == "R32C") return 4;
    if (s == "BGR3" || s == "R24C") return 3;
    return 2;
}

struct Case {
    std::string clip;
    std::string fourcc;
    int width, height;
    uint32_t flags;
    bool bottomUp;  // negative pitch
    std::string Key() const {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%s %s %dx%d flags=0x%x%s", clip.c_str(), fourcc.c_str(), width, height,
                      static_cast<unsigned>(flags), bottomUp ? " bottom-up" : "");
        return buf;
    }
};

std::vector<Case> matrix(const Clip& c) {
    std::vector<Case> out;
    for (const char* f : kFourccs) out.push_back({c.file, f, c.width, c.height, 0, false});
    for (const char* f : {"UYVY", "BGR4", "R565"}) out.push_back({c.file, f, c.width / 2, c.height / 2, 0, false});
    if (c.displayWidth) {
        out.push_back({c.file, "UYVY", c.displayWidth, c.displayHeight, 0, false});
        out.push_back({c.file, "BGR3", c.displayWidth, c.displayHeight, 0, false});
    }
    out.push_back({c.file, "UYVY", c.width, c.height, DVDEC_SWAP_FIELDS, false});
    out.push_back({c.file, "UYVY", c.width, c.height, DVDEC_FAST, false});
    out.push_back({c.file, "UYVY", c.width, c.height, DVDEC_NO_WIDE, false});
    out.push_back({c.file, "BGR3", c.width, c.height, 0, true});
    return out;
}

struct Outcome {
    int status = -1;
    std::string md5;
    bool guardsIntact = false;
};

// Decodes into a padded destination (pitch = line + 16) and hashes the picture lines.
Outcome decode(const Api& api, DVDecHandle* handle, const std::vector<uint8_t>& frame, const Case& k,
               uint32_t extraFlags) {
    constexpr size_t kPad = 16;
    constexpr uint8_t kFill = 0x5A;
    const size_t line = static_cast<size_t>(k.width) * static_cast<size_t>(bytesPerPixel(k.fourcc.c_str()));
    const size_t stride = line + kPad;
    std::vector<uint8_t> mem(stride * static_cast<size_t>(k.height) + 2 * kPad, kFill);
    uint8_t* first = mem.data() + kPad;
    uint8_t* top = first;
    int32_t pitch = static_cast<int32_t>(stride);
    if (k.bottomUp) {
        top = first + stride * static_cast<size_t>(k.height - 1);
        pitch = -pitch;
    }
    const char* f = k.fourcc.c_str();
    const uint32_t fcc = DIFKIT_FOURCC(f[0], f[1], f[2], f[3]);
    const uint32_t flags = k.flags | extraFlags;
    const uint32_t size = static_cast<uint32_t>(frame.size());
    Outcome o;
    o.status =
        handle ? api.decompressBuffer(handle, frame.data(), size, top, pitch, k.width, k.height, flags, fcc, 0, nullptr)
               : api.decompressBufferDV(frame.data(), size, top, pitch, k.width, k.height, flags, fcc, 0, nullptr);
    o.guardsIntact = true;
    for (size_t i = 0; i < kPad; ++i)
        if (mem[i] != kFill || mem[mem.size() - 1 - i] != kFill) o.guardsIntact = false;
    difkit_support::Md5 md5;
    for (int y = 0; y < k.height; ++y) {
        const uint8_t* row = top + static_cast<std::ptrdiff_t>(y) * pitch;
        md5.Update(row, line);
        for (size_t i = line; i < stride; ++i)
            if (row[i] != kFill) o.guardsIntact = false;
    }
    o.md5 = md5.HexDigest();
    return o;
}

bool readFrame(const std::string& dir, const Clip& c, std::vector<uint8_t>* frame) {
    const std::string path = dir + "/" + c.file;
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) {
        std::fprintf(stderr, "dll_host: cannot open %s\n", path.c_str());
        return false;
    }
    frame->assign(c.frameBytes, 0);
    const size_t n = std::fread(frame->data(), 1, frame->size(), fp);
    std::fclose(fp);
    if (n != frame->size()) {
        std::fprintf(stderr, "dll_host: %s is shorter than one frame\n", path.c_str());
        return false;
    }
    return true;
}

// The information queries, hashed record by record.
std::string infoDigest(const Api& api, const std::vector<uint8_t>& frame) {
    DVVideoInfo video;
    DVAudioInfo audio;
    int32_t hasAudio = -1;
    std::memset(&video, 0xEE, sizeof video);
    std::memset(&audio, 0xEE, sizeof audio);
    const int32_t size = static_cast<int32_t>(frame.size());
    const int32_t rc = api.getInfo(frame.data(), size, &video, &audio, &hasAudio);
    DVVideoInfoEx videoEx;
    DVAudioInfoEx audioEx;
    int32_t hasAudioEx = -1;
    std::memset(&videoEx, 0xEE, sizeof videoEx);
    std::memset(&audioEx, 0xEE, sizeof audioEx);
    videoEx.size = static_cast<int32_t>(sizeof videoEx);
    audioEx.size = static_cast<int32_t>(sizeof audioEx);
    const int32_t rcEx = api.getInfoEx(frame.data(), size, &videoEx, &audioEx, &hasAudioEx);
    difkit_support::Md5 md5;
    md5.Update(reinterpret_cast<const uint8_t*>(&rc), sizeof rc);
    md5.Update(reinterpret_cast<const uint8_t*>(&video), sizeof video);
    md5.Update(reinterpret_cast<const uint8_t*>(&audio), sizeof audio);
    md5.Update(reinterpret_cast<const uint8_t*>(&hasAudio), sizeof hasAudio);
    md5.Update(reinterpret_cast<const uint8_t*>(&rcEx), sizeof rcEx);
    md5.Update(reinterpret_cast<const uint8_t*>(&videoEx), sizeof videoEx);
    md5.Update(reinterpret_cast<const uint8_t*>(&audioEx), sizeof audioEx);
    md5.Update(reinterpret_cast<const uint8_t*>(&hasAudioEx), sizeof hasAudioEx);
    return md5.HexDigest();
}

struct Row {
    const char* key;
    int status;
    const char* md5;
};

const Row kTable[] = {
#include "digests.inc"
    {nullptr, 0, nullptr},  // end
};

// Version and platform texts of the extension query.
bool checkExtension(const Api& api) {
    if (api.getAPIExt(0) != nullptr || api.getAPIExt(2) != nullptr) {
        std::fprintf(stderr, "dll_host: DVDecGetAPIExt answers an unknown id\n");
        return false;
    }
    DVDecAPIExtProc query = api.getAPIExt(1);
    if (!query) {
        std::fprintf(stderr, "dll_host: DVDecGetAPIExt(1) is null\n");
        return false;
    }
    char version[16] = {}, platform[16] = {};
    if (query(4, version) != 0 || query(5, platform) != 0 || std::strcmp(version, "8.0.0.46041") != 0 ||
        std::strcmp(platform, "QXPLATFORM_X64") != 0) {
        std::fprintf(stderr, "dll_host: extension query texts \"%s\" \"%s\"\n", version, platform);
        return false;
    }
    return true;
}

int run(const Api& api, const std::string& mode, const std::string& dir) {
    api.initDVDec();
    if (mode == "unknown-type") {
        std::vector<uint8_t> frame;
        if (!readFrame(dir, kClips[0], &frame)) return 1;
        const Case k{kClips[0].file, "UYVY", 720, 480, 0, false};
        const Outcome o = decode(api, nullptr, frame, k, 0);
        std::printf("status %d\n", o.status);
        return o.status == 1 ? 0 : 1;
    }
    const bool print = mode == "print";
    std::map<std::string, const Row*> table;
    for (const Row& r : kTable)
        if (r.key) table[r.key] = &r;
    if (!print && !checkExtension(api)) return 1;

    DVDecHandle* handle = api.newDec();
    if (!handle) {
        std::fprintf(stderr, "dll_host: DVNewDec failed\n");
        return 1;
    }
    int failures = 0, checked = 0;
    auto report = [&](const std::string& key, int status, const std::string& md5) {
        if (print) {
            std::printf("    {\"%s\", %d, \"%s\"},\n", key.c_str(), status, md5.c_str());
            return;
        }
        ++checked;
        auto it = table.find(key);
        if (it == table.end()) {
            std::fprintf(stderr, "MISSING %s: not in the digest table\n", key.c_str());
            ++failures;
            return;
        }
        if (it->second->status != status || it->second->md5 != md5) {
            std::fprintf(stderr, "DIFFERS %s: status %d md5 %s, table %d %s\n", key.c_str(), status, md5.c_str(),
                         it->second->status, it->second->md5);
            ++failures;
        }
        table.erase(it);
    };
    for (const Clip& c : kClips) {
        std::vector<uint8_t> frame;
        if (!readFrame(dir, c, &frame)) {
            ++failures;
            continue;
        }
        report(std::string(c.file) + " info", 0, infoDigest(api, frame));
        for (const Case& k : matrix(c)) {
            const Outcome o = decode(api, handle, frame, k, 0);
            if (!o.guardsIntact) {
                std::fprintf(stderr, "WROTE OUTSIDE %s\n", k.Key().c_str());
                ++failures;
            }
            if (o.status != 1 && o.status != 2) {
                std::fprintf(stderr, "FAILED %s: status %d\n", k.Key().c_str(), o.status);
                ++failures;
            }
            report(k.Key(), o.status, o.md5);
            // The handle-less export, on one thread, gives the same picture.
            if (k.flags == 0 && !k.bottomUp && k.fourcc == "UYVY") {
                const Outcome single = decode(api, nullptr, frame, k, DVDEC_SINGLE_THREAD);
                if (single.status != o.status || single.md5 != o.md5) {
                    std::fprintf(stderr, "DIFFERS %s: handle-less single-threaded decode\n", k.Key().c_str());
                    ++failures;
                }
            }
        }
    }
    api.doneDec(handle);
    if (print) return failures ? 1 : 0;
    for (const auto& left : table) {
        std::fprintf(stderr, "UNCHECKED %s: in the table but not decoded\n", left.first.c_str());
        ++failures;
    }
    std::printf("dll_host: %d pictures and records checked, %d failures\n", checked, failures);
    return failures == 0 && checked > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: dll_host check|print|unknown-type DATA_DIR [LIBRARY]\n");
        return 2;
    }
    const char* name = argc > 3 ? argv[3] : kDefaultLibrary;
    Library lib = openLibrary(name);
    if (!lib) {
        std::fprintf(stderr, "dll_host: cannot load %s\n", name);
        return 1;
    }
    Api api;
    int rc = 1;
    if (bindAll(lib, &api)) rc = run(api, argv[1], argv[2]);
    closeLibrary(lib);
    return rc;
}
