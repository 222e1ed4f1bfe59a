#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Encodes the clips bench/compare decodes: every DV type, each with test patterns,
# natural-looking pictures (smooth gradients under grain, fractals) and heavy noise, each
# from two settings of ffmpeg's dvvideo encoder; for 625/50 4:2:0 and 525/60 4:1:1 (what
# libdv writes) also from libdv's encoder, built here from bench/compare/libdv_encode.c
# when libdv is found (Debian: libdv4-dev). Both encoders are used as black boxes. The
# clips are bench input only and go to the build tree, never into the repository.
#
# Usage: scripts/make-bench-clips.sh [--frames N] [output-dir]
#   --frames N   frames per clip (default 4; CI uses 1)
#   output-dir   default build/clips
#
# Clip names are <type>_<content>_<encoder>.dv; bench/compare takes the type from the
# name and checks it against the frames.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
frames=4
if [ "${1:-}" = --frames ]; then
  frames=$2
  shift 2
fi
out=${1:-"$root/build/clips"}
mkdir -p "$out"
command -v ffmpeg >/dev/null || { echo "make-bench-clips: ffmpeg is required" >&2; exit 1; }

# type size pix_fmt rate (the encoder picks the DV type from these, as in make-fixtures.sh)
types=(
  "sd625_420  720x576   yuv420p 25"
  "sd525_411  720x480   yuv411p 30000/1001"
  "sd625_411  720x576   yuv411p 25"
  "dv50_625   720x576   yuv422p 25"
  "dv50_525   720x480   yuv422p 30000/1001"
  "hd720_50   960x720   yuv422p 50"
  "hd720_60   960x720   yuv422p 60000/1001"
  "hd1080_50  1440x1080 yuv422p 25"
  "hd1080_60  1280x1080 yuv422p 30000/1001"
)

# content: a lavfi source graph; S and R are replaced by the size and the rate.
contents=(
  "testsrc2   testsrc2=size=S:rate=R"
  "smptebars  smptebars=size=S:rate=R"
  "mandelbrot mandelbrot=size=S:rate=R:end_scale=0.05"
  "cellauto   cellauto=size=S:rate=R:rule=30:random_fill_ratio=0.4"
  "life       life=size=S:rate=R:ratio=0.3:mold=8:life_color=#e0c040:death_color=#102060:mold_color=#40a040"
  "grain      gradients=size=S:rate=R:speed=0.05,noise=alls=6:allf=t+u"
  "noise      nullsrc=size=S:rate=R,format=yuv444p,geq=lum='random(1)*255':cb='random(2)*255':cr='random(3)*255'"
)

# encoder settings: the default, and no dead zone with interlaced (2-4-8) DCT allowed
encoders=(
  "ffdz7 -quant_deadzone 7"
  "ffdz0 -quant_deadzone 0 -flags +ildct"
)

# libdv's encoder (3 VLC passes, no static quantiser tables), for the two SD types it writes
libdv=""
if command -v cc >/dev/null && pkg-config --exists libdv 2>/dev/null; then
  libdv="$out/.libdv_encode"
  # shellcheck disable=SC2046 # pkg-config prints a list of flags
  cc -O2 -std=c99 "$root/bench/compare/libdv_encode.c" $(pkg-config --cflags --libs libdv) -o "$libdv"
else
  echo "make-bench-clips: libdv not found (Debian: libdv4-dev), clips from ffmpeg's encoder only" >&2
fi

count=0
for t in "${types[@]}"; do
  read -r type size fmt rate <<<"$t"
  for c in "${contents[@]}"; do
    read -r content graph <<<"$c"
    graph=${graph//=S:/=$size:}
    graph=${graph//:R:/:$rate:}
    graph=${graph//:rate=R/:rate=$rate}
    for e in "${encoders[@]}"; do
      read -r enc opts <<<"$e"
      # shellcheck disable=SC2086 # opts is a list of options
      ffmpeg -loglevel error -y -f lavfi -i "$graph" -frames:v "$frames" -pix_fmt "$fmt" \
        -c:v dvvideo $opts -an -f dv "$out/${type}_${content}_${enc}.dv"
      count=$((count + 1))
    done
    if [ -n "$libdv" ] && { [ "$type" = sd625_420 ] || [ "$type" = sd525_411 ]; }; then
      system=pal
      [ "$type" = sd525_411 ] && system=ntsc
      ffmpeg -loglevel error -f lavfi -i "$graph" -frames:v "$frames" -pix_fmt rgb24 -f rawvideo - |
        "$libdv" "$system" 3 0 >"$out/${type}_${content}_libdv.dv"
      count=$((count + 1))
    fi
  done
  echo "make-bench-clips: $type done"
done
echo "make-bench-clips: $count clips of $frames frames in $out"
