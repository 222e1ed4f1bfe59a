#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the build into a temporary prefix, then builds two consumers against it: a C
# program through pkg-config and a CMake project through find_package(difkit). Checks
# that the licence is installed and that the GStreamer plugin lands where GStreamer
# looks: <libdir>/gstreamer-1.0 under a prefix of its own, GStreamer's pluginsdir when
# installed into GStreamer's prefix (tried under DESTDIR, so nothing outside the
# temporary folder is written).
set -euo pipefail
# Arguments: build tree, cmake, C compiler, C flags of the build (sanitizer builds need
# their flags in the consumers too), a 625/50 4:2:0 fixture, the source LICENSE, the
# install's doc and lib folders (relative), 1 when the GStreamer plugin is built, the
# project's home page (the plugin's origin).
build_dir=$1
cmake_tool=$2
cc_tool=$3
c_flags=$4
fixture=$5
license=$6
docdir=$7
libdir_rel=$8
gst_built=$9
homepage=${10}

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

# The licence, as in the sources.
cmp "$license" "$prefix/$docdir/LICENSE"
echo "licence: $prefix/$docdir/LICENSE"

[[ $gst_built == 1 ]] || { echo "GStreamer plugin not built; its install is not checked"; exit 0; }
plugin=libgstdifkit.so
override=$(sed -n 's/^DIFKIT_GST_PLUGIN_DIR:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
if [[ -n $override ]]; then
  # An explicit folder: relative ones follow the prefix.
  [[ $override == /* ]] && { echo "plugin folder overridden to $override; not checked"; exit 0; }
  plugin_dir=$prefix/$override
else
  plugin_dir=$prefix/$libdir_rel/gstreamer-1.0
fi
[[ -f $plugin_dir/$plugin ]] || { echo "plugin not installed in $plugin_dir" >&2; exit 1; }
echo "plugin: $plugin_dir/$plugin"

# GStreamer loads the installed copy, with its licence and origin. Sanitizer builds skip
# this: their plugin needs the sanitizer runtime loaded first.
if [[ $c_flags == *-fsanitize* ]] || ! command -v gst-inspect-1.0 >/dev/null; then
  echo "gst-inspect-1.0 check skipped (sanitizer build or no gstreamer1.0-tools)"
else
  details=$(GST_PLUGIN_SYSTEM_PATH_1_0="" GST_PLUGIN_PATH=$plugin_dir GST_REGISTRY=$work/registry.bin \
            gst-inspect-1.0 difkit)
  grep -Eq "^ +Filename +$plugin_dir/$plugin\$" <<<"$details"
  grep -Eq "^ +License +BSD\$" <<<"$details"
  grep -Fq "Origin URL               $homepage" <<<"$details"
  echo "gst-inspect-1.0: loads the installed plugin, licence BSD, origin $homepage"
fi

# Into GStreamer's own prefix the plugin goes to GStreamer's pluginsdir.
[[ -z $override ]] || exit 0
gst_prefix=$(pkg-config --variable=prefix gstreamer-1.0)
pluginsdir=$(pkg-config --variable=pluginsdir gstreamer-1.0)
root=$work/root
DESTDIR=$root "$cmake_tool" --install "$build_dir" --prefix "$gst_prefix" >/dev/null
[[ -f $root$pluginsdir/$plugin ]] || { echo "plugin not installed in $pluginsdir for the prefix $gst_prefix" >&2; exit 1; }
echo "plugin for the prefix $gst_prefix: $pluginsdir/$plugin"
