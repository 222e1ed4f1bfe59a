#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Speed of `difkit merge` on three takes of one DV25 recording: input bytes (all three
# takes) per second, best of three runs. The source is made by ffmpeg (a moving test
# picture with noise and a tone, 625/50 4:2:0) and cached in the work directory; the
# takes are the source with STA damage in a few frames (take 2), and the source starting
# ten frames late with other damage (take 3). The merged output goes to /dev/null.
#
# Usage: bench/merge_speed.sh [DIFKIT] [FRAMES] [THREADS]
#   DIFKIT   the tool (default build/default/tools/difkit, a release build)
#   FRAMES   frames per take (default 15000: ten minutes)
set -euo pipefail
source "$(dirname "$0")/lib/speed.sh"

tool=${1:-$bench_default_tool}
frames=${2:-15000}
threads=${3:-8}
bench_need_ffmpeg merge_speed
work=${TMPDIR:-/tmp}/difkit_merge_speed
mkdir -p "$work"
src=$work/take1_$frames.dv
if [[ ! -s $src ]]; then
  bench_dv25_clip "$src" "$frames"
  # STA 0xF on the first block of every video group in 1 frame of 50; take 3 from frame 10.
  python3 - "$src" "$work/take2_$frames.dv" "$work/take3_$frames.dv" <<'PY'
import shutil, sys
src, t2, t3 = sys.argv[1:]
F = 144000
shutil.copyfile(src, t2)
with open(t2, 'r+b') as f:
    n = f.seek(0, 2) // F
    for i in range(0, n, 50):
        for s in range(12):
            for p in range(7, 150, 16):
                f.seek(i * F + s * 12000 + p * 80 + 3)
                b = f.read(1)[0]
                f.seek(-1, 1)
                f.write(bytes([b | 0xF0]))
with open(src, 'rb') as a, open(t3, 'wb') as b:
    a.seek(10 * F)
    shutil.copyfileobj(a, b, 16 << 20)
PY
fi
takes=("$src" "$work/take2_$frames.dv" "$work/take3_$frames.dv")
bytes=0
for t in "${takes[@]}"; do bytes=$(( bytes + $(stat -c %s "$t") )); done
cat "${takes[@]}" > /dev/null  # into the page cache: the run measures the merge, not the disk

bench_best "$(awk -v n="$bytes" 'BEGIN { printf "%.6f", n / 1e6 }')" \
  "$tool" merge "${takes[@]}" -o - --threads "$threads" -q
echo "merge: 3 takes of $frames frames ($(( bytes / 1000000 )) MB), $threads threads: $best MB/s of input"
