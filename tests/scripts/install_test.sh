#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds two consumers against it: a C
# program through pkg-config and a CMake project through find_package(difkit).
set -euo pipefail
# Arguments: build tree, cmake, C compiler, C flags of the build (sanitizer builds need
# their flags in the consumers too), a 625/50 4:2:0 fixture.
build_dir=$1
cmake_tool=$2
cc_tool=$3
c_flags=$4
fixture=$5

if ! command -v pkg-config >/dev/null; then
  echo "pkg-config is not installed; skipping"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake_tool" --install "$build_dir" --prefix "$prefix" >/dev/null

cat >"$work/consumer.c" <<'C'
#include <difkit/difkit.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    static uint8_t frame[144000];
    DVVideoInfo video;
    DVAudioInfo audio;
    int32_t hasAudio = 0;
    char version[12] = {0};
    FILE *f;
    DVDecHandle *handle = DVNewDec();
    DVDecAPIExtProc query = DVDecGetAPIExt(1);
    if (argc < 2 || !handle || !query || query(4, version) != 0) return 1;
    DVDoneDec(handle);
    f = fopen(argv[1], "rb");
    if (!f || fread(frame, 1, sizeof frame, f) != sizeof frame) return 1;
    fclose(f);
    if (DVGetInfo(frame, (int32_t)sizeof frame, &video, &audio, &hasAudio) != 0) return 1;
    printf("%s %dx%d\n", version, video.width, video.height);
    return 0;
}
C

# pkg-config
pcdir=$(dirname "$(find "$prefix" -name difkit.pc | head -n1)")
libdir=$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=libdir difkit)
# shellcheck disable=SC2046,SC2086
"$cc_tool" -std=c99 $c_flags -o "$work/consumer" "$work/consumer.c" $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs difkit)
out=$(LD_LIBRARY_PATH=$libdir "$work/consumer" "$fixture")
echo "pkg-config consumer: $out"
[[ "$out" == "8.0.0.46041 720x576" ]]

# find_package
mkdir -p "$work/cmake-consumer"
cp "$work/consumer.c" "$work/cmake-consumer/consumer.c"
cat >"$work/cmake-consumer/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.20)
project(consumer C)
find_package(difkit 8 REQUIRED)
add_executable(consumer consumer.c)
target_link_libraries(consumer PRIVATE difkit::difkit)
CM
"$cmake_tool" -S "$work/cmake-consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc_tool" -DCMAKE_C_FLAGS="$c_flags" -DCMAKE_BUILD_TYPE=Release >/dev/null
"$cmake_tool" --build "$work/cmake-build" >/dev/null
out=$("$work/cmake-build/consumer" "$fixture")
echo "find_package consumer: $out"
[[ "$out" == "8.0.0.46041 720x576" ]]
