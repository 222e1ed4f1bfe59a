#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Encodes the small DV test clips under tests/data with ffmpeg (used as a black-box encoder).
# Each clip is a frame or two of ffmpeg's testsrc2 pattern, with a 1 kHz tone where audio is wanted.
# Usage: scripts/make-fixtures.sh [output-dir]
set -euo pipefail
out=${1:-"$(cd "$(dirname "$0")/.." && pwd)/tests/data"}
mkdir -p "$out"
command -v ffmpeg >/dev/null || { echo "make-fixtures: ffmpeg is required" >&2; exit 1; }

# name size pix_fmt rate audio(48000|32000|none) aspect frames
clips=(
  "sd625_420       720x576   yuv420p 25          48000 4:3 2"
  "sd625_420_wide  720x576   yuv420p 25          48000 16:9 2"
  "sd625_420_32k   720x576   yuv420p 25          32000 4:3 2"
  "sd525_411       720x480   yuv411p 30000/1001  48000 4:3 2"
  "sd525_411_wide  720x480   yuv411p 30000/1001  48000 16:9 2"
  "sd625_411       720x576   yuv411p 25          48000 4:3 2"
  "dv50_625        720x576   yuv422p 25          48000 4:3 2"
  "dv50_525        720x480   yuv422p 30000/1001  48000 4:3 2"
  "hd1080_50       1440x1080 yuv422p 25          48000 16:9 1"
  "hd1080_60       1280x1080 yuv422p 30000/1001  48000 16:9 1"
  "hd720_50        960x720   yuv422p 50          none  16:9 1"
  "hd720_60        960x720   yuv422p 60000/1001  none  16:9 1"
)

for row in "${clips[@]}"; do
  read -r name size fmt rate audio aspect frames <<<"$row"
  # Duration of exactly $frames frames: the DV muxer wants audio for every frame it writes.
  duration=$(awk -v r="$rate" -v n="$frames" 'BEGIN { split(r, a, "/"); d = (a[2] ? a[2] : 1); printf "%.6f", n * d / a[1] }')
  args=(-loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=$rate")
  if [ "$audio" != none ]; then
    args+=(-f lavfi -i "sine=frequency=1000:sample_rate=$audio" -c:a pcm_s16le -ar "$audio" -ac 2)
  fi
  args+=(-t "$duration" -pix_fmt "$fmt" -aspect "$aspect" -c:v dvvideo -f dv "$out/$name.dv")
  ffmpeg "${args[@]}"
  echo "$name.dv $(wc -c <"$out/$name.dv") bytes"
done
