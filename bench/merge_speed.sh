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

root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$root/build/default/tools/difkit}
frames=${2:-15000}
threads=${3:-8}
command -v ffmpeg > /dev/null || { echo "merge_speed: needs ffmpeg" >&2; exit 1; }
work=${TMPDIR:-/tmp}/difkit_merge_speed
mkdir -p "$work"
src=$work/take1_$frames.dv
if [[ ! -s $src ]]; then
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=720x576:rate=25,noise=alls=12:allf=t" \
         -f lavfi -i "sine=frequency=440:sample_rate=48000" -frames:v "$frames" \
         -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -f dv "$src"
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

best=0
for _ in 1 2 3; do
  t0=$(date +%s.%N)
  "$tool" merge "${takes[@]}" -o - --threads "$threads" -q > /dev/null
  t1=$(date +%s.%N)
  rate=$(awk -v n="$bytes" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f", n / (b - a) / 1e6 }')
  (( rate > best )) && best=$rate
done
echo "merge: 3 takes of $frames frames ($(( bytes / 1000000 )) MB), $threads threads: $best MB/s of input"
