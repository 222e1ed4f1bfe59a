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
source "$(dirname "$0")/lib/speed.sh"

tool=${1:-$bench_default_tool}
frames=${2:-6000}
threads=${3:-8}
bench_need_ffmpeg qc_scan_speed
work=${TMPDIR:-/tmp}/difkit_qc_speed
mkdir -p "$work"
clip=$work/dv25_$frames.dv
if [[ ! -s $clip ]]; then
  bench_dv25_clip "$clip" "$frames" 2> /dev/null || true
fi
frames=$(( $(stat -c %s "$clip") / 144000 ))
(( frames > 0 )) || { echo "qc_scan_speed: ffmpeg made no frames" >&2; exit 1; }

# `scan FILE ARGS`; status 3 (damage found) is a finished scan too.
scan_once() { "$tool" scan "$clip" --threads "$threads" -q "$@" || [[ $? == 3 ]]; }

# Frames per second of the best of three runs of `scan FILE ARGS`.
best_fps() {
  bench_best "$frames" scan_once "$@"
  echo "$best"
}

# Each rate is taken on its own line, so a scan that fails stops the script instead of
# printing a rate for it.
shopt -s inherit_errexit
load=$(cut -d' ' -f1-3 /proc/loadavg)
checked=$(best_fps --report "$work/r.json")
unchecked=$(best_fps --report "$work/r.json" --no-bitstream-check)
csv=$(best_fps --csv "$work/r.csv")
echo "scan $frames DV25 frames, $threads threads ($(nproc) cores, load $load)"
echo "  --report, bitstream check:    $checked frames/s"
echo "  --report --no-bitstream-check: $unchecked frames/s"
echo "  --csv, bitstream check:        $csv frames/s"
