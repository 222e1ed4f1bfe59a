#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Speed of `difkit scan --report` on a DV25 file: frames per second with the bitstream
# check and without it (--no-bitstream-check), on 8 threads by default. The file is made
# by ffmpeg (a moving test picture with noise and a tone, 625/50 4:2:0), cached in the
# work directory; the best of three runs is printed.
#
# Usage: bench/qc_scan_speed.sh [DIFKIT] [FRAMES] [THREADS]
#   DIFKIT   the tool (default build/default/tools/difkit, a release build)
#   FRAMES   frames of the file (default 6000: four minutes)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-}
if [[ -z $tool ]]; then
  tool=$root/build/default/tools/difkit
fi
frames=${2:-6000}
threads=${3:-8}
command -v ffmpeg > /dev/null || { echo "qc_scan_speed: needs ffmpeg" >&2; exit 1; }
work=${TMPDIR:-/tmp}/difkit_qc_speed
mkdir -p "$work"
clip=$work/dv25_$frames.dv
if [[ ! -s $clip ]]; then
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=720x576:rate=25,noise=alls=12:allf=t" \
         -f lavfi -i "sine=frequency=440:sample_rate=48000" -frames:v "$frames" \
         -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -f dv "$clip" 2> /dev/null || true
fi
frames=$(( $(stat -c %s "$clip") / 144000 ))
(( frames > 0 )) || { echo "qc_scan_speed: ffmpeg made no frames" >&2; exit 1; }

# Frames per second of the best of three runs of `scan FILE ARGS`.
best_fps() {
  local best=0 t0 t1 fps
  for _ in 1 2 3; do
    t0=$(date +%s.%N)
    "$tool" scan "$clip" --threads "$threads" -q "$@" > /dev/null || [[ $? == 3 ]]
    t1=$(date +%s.%N)
    fps=$(awk -v n="$frames" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f", n / (b - a) }')
    (( fps > best )) && best=$fps
  done
  echo "$best"
}

echo "scan $frames DV25 frames, $threads threads ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
echo "  --report, bitstream check:    $(best_fps --report "$work/r.json") frames/s"
echo "  --report --no-bitstream-check: $(best_fps --report "$work/r.json" --no-bitstream-check) frames/s"
echo "  --csv, bitstream check:        $(best_fps --csv "$work/r.csv") frames/s"
