#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The tool's own throughput against the library's. CLIP is repeated to a stream of about
# --frames frames; over that stream the script measures frames per second of
#   bench  `difkit bench` with frames in flight, over the same frames (all held in memory,
#          so it leaves out reading and writing but not the caches missing the input)
#   y4m    decode to Y4M on standard output, to /dev/null
#   raw    decode to raw UYVY, to a file
#   scan   plain scan: the block walk and the packs, without the check of the video's
#          variable-length data (--no-bitstream-check)
# and, over the first 100 frames of CLIP, PNG sequences on 1 and N threads. The stream
# figures are whole processes, so they include the tool's start (loading its shared
# libraries), printed as "start" (ms, of `difkit --version`); "less start" gives the
# stream ratios with it taken off. Each round runs every command once, in turn, so a busy
# machine slows them alike; the median round is printed.
#
# Usage: [DIFKIT=path/to/difkit] scripts/tool-throughput.sh CLIP.dv [--threads N] [--cpus LIST] [--rounds R]
#                                [--frames F] [--out DIR]
#   CLIP.dv    the input
#   --threads  threads of the runs (default 8); --cpus pins them (taskset list, default 0-(N-1))
#   --rounds   rounds (default 5); --frames  frames of the stream (default 2000; bench holds
#              them all in memory, 144,000 bytes each for SD PAL)
#   --out      where the stream, the raw output and PNGs go (default build/throughput)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
clip=$1
shift
threads=8 cpus="" rounds=5 want=2000 out="$root/build/throughput"
while [ $# -gt 0 ]; do
  case $1 in
    --threads) threads=$2 ;;
    --cpus) cpus=$2 ;;
    --rounds) rounds=$2 ;;
    --frames) want=$2 ;;
    --out) out=$2 ;;
    *) echo "tool-throughput: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
cpus=${cpus:-0-$((threads - 1))}
difkit=${DIFKIT:-"$root/build/default/tools/difkit"}  # DIFKIT=path measures another build
[ -x "$difkit" ] || { echo "tool-throughput: build first (cmake --workflow --preset default)" >&2; exit 1; }
mkdir -p "$out"
frames=$("$difkit" scan -q --json "$clip" | python3 -c 'import json,sys; print(json.load(sys.stdin)["frames"])')
long="$out/long.dv"
: > "$long"
repeats=$(( (want + frames - 1) / frames ))
for _ in $(seq "$repeats"); do cat "$clip" >> "$long"; done
longFrames=$(( frames * repeats ))
pngFrames=$(( frames < 100 ? frames : 100 ))
run() { taskset -c "$cpus" "$@"; }
# Frames per second of one command (its standard output to /dev/null): frames / wall seconds.
fps() {
  local n=$1
  shift
  local t0 t1
  t0=$(date +%s.%N)
  "$@" > /dev/null
  t1=$(date +%s.%N)
  python3 -c "print(f'{$n / ($t1 - $t0):.0f}')"
}
cat "$long" > /dev/null  # into the page cache
echo "clip: $clip ($frames frames; streams of $longFrames, PNG of $pngFrames); threads $threads on cpus $cpus; $(uptime | sed 's/.*load/load/')"
printf '%-6s %9s %9s %9s %9s %9s %9s %9s\n' round bench y4m raw scan png-1 "png-$threads" start
results=()
for r in $(seq "$rounds"); do
  bench=$(run "$difkit" bench "$long" --seconds 1 --max-frames "$longFrames" |
          awk '$1 == "UYVY" { print $6 }')
  y4m=$(fps "$longFrames" run "$difkit" decode -q --threads "$threads" "$long" -o -)
  raw=$(fps "$longFrames" run "$difkit" decode -q --threads "$threads" --format UYVY "$long" -o "$out/raw.yuv")
  rm -f "$out/raw.yuv"
  scan=$(fps "$longFrames" run "$difkit" scan -q --no-bitstream-check --threads "$threads" "$long")
  rm -rf "$out/png" && mkdir -p "$out/png"
  png1=$(fps "$pngFrames" run "$difkit" decode -q --threads 1 --frames 0-$((pngFrames - 1)) "$clip" -o "$out/png/f%05d.png")
  pngN=$(fps "$pngFrames" run "$difkit" decode -q --threads "$threads" --frames 0-$((pngFrames - 1)) "$clip" \
              -o "$out/png/f%05d.png")
  t0=$(date +%s.%N)
  run "$difkit" --version > /dev/null
  t1=$(date +%s.%N)
  start=$(python3 -c "print(f'{($t1 - $t0) * 1000:.1f}')")
  printf '%-6s %9s %9s %9s %9s %9s %9s %9s\n' "$r" "$bench" "$y4m" "$raw" "$scan" "$png1" "$pngN" "$start"
  results+=("$bench $y4m $raw $scan $png1 $pngN $start")
done
printf '%s\n' "${results[@]}" | FRAMES=$longFrames python3 -c '
import os, statistics, sys
rows = [list(map(float, l.split())) for l in sys.stdin if l.strip()]
med = [statistics.median(c) for c in zip(*rows)]
print("median " + " ".join(f"{v:9.0f}" for v in med[:6]) + f" {med[6]:9.1f}")
n, start = int(os.environ["FRAMES"]), med[6] / 1000
less = lambda fps: n / (n / fps - start)  # the rate with the process start taken off
print(f"y4m / bench {med[1] / med[0]:.2f}; raw / bench {med[2] / med[0]:.2f}; png {med[5] / med[4]:.1f}x one thread")
print(f"less start: y4m / bench {less(med[1]) / med[0]:.2f}; raw / bench {less(med[2]) / med[0]:.2f}")'
rm -rf "$out/png" "$long"
