// SPDX-License-Identifier: BSD-2-Clause
// Runs a fuzz target over files and directories (for CTest, without libFuzzer).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
int runFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", p.string().c_str());
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    // The same input cut short at a few places: truncated frames are the usual bad input.
    for (size_t cut : {bytes.size() / 2, bytes.size() / 3, static_cast<size_t>(12000 + 8), static_cast<size_t>(100)})
        if (cut < bytes.size()) LLVMFuzzerTestOneInput(bytes.data(), cut);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    int files = 0, errors = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file()) errors += runFile(e.path()), ++files;
        } else {
            errors += runFile(p), ++files;
        }
    }
    std::printf("replayed %d inputs\n", files);
    return errors ? 1 : 0;
}
