#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The tool's own throughput against the library's: frames per second of `difkit bench`
# (frames in flight) beside decode to Y4M on a pipe to /dev/null, raw UYVY to a file,
# plain scan, and PNG sequences on 1 and N threads. Each round runs every command once,
# in turn, so a busy machine slows them alike; the median round is printed.
#
# Usage: [DIFKIT=path/to/difkit] scripts/tool-throughput.sh CLIP.dv [--threads N] [--cpus LIST] [--rounds R] [--out DIR]
#   CLIP.dv    the input (repeated to about 2000 frames for the stream measurements)
#   --threads  threads of the runs (default 8); --cpus pins them (taskset list, default 0-(N-1))
#   --rounds   rounds (default 5); --out  where the raw output and PNGs go (default build/throughput)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
clip=$1
shift
threads=8 cpus="" rounds=5 out="$root/build/throughput"
while [ $# -gt 0 ]; do
  case $1 in
    --threads) threads=$2 ;;
    --cpus) cpus=$2 ;;
    --rounds) rounds=$2 ;;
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
for _ in $(seq $(( (2000 + frames - 1) / frames ))); do cat "$clip" >> "$long"; done
longFrames=$(( frames * ((2000 + frames - 1) / frames) ))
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
printf '%-6s %9s %9s %9s %9s %9s %9s\n' round bench y4m raw scan png-1 "png-$threads"
results=()
for r in $(seq "$rounds"); do
  bench=$(run "$difkit" bench "$clip" --seconds 1 --max-frames "$frames" |
          awk '$1 == "UYVY" { print $6 }')
  y4m=$(fps "$longFrames" run "$difkit" decode -q --threads "$threads" "$long" -o -)
  raw=$(fps "$longFrames" run "$difkit" decode -q --threads "$threads" --format UYVY "$long" -o "$out/raw.yuv")
  rm -f "$out/raw.yuv"
  scan=$(fps "$longFrames" run "$difkit" scan -q --threads "$threads" "$long")
  rm -rf "$out/png" && mkdir -p "$out/png"
  png1=$(fps "$pngFrames" run "$difkit" decode -q --threads 1 --frames 0-$((pngFrames - 1)) "$clip" -o "$out/png/f%05d.png")
  pngN=$(fps "$pngFrames" run "$difkit" decode -q --threads "$threads" --frames 0-$((pngFrames - 1)) "$clip" \
              -o "$out/png/f%05d.png")
  printf '%-6s %9s %9s %9s %9s %9s %9s\n' "$r" "$bench" "$y4m" "$raw" "$scan" "$png1" "$pngN"
  results+=("$bench $y4m $raw $scan $png1 $pngN")
done
printf '%s\n' "${results[@]}" | python3 -c '
import statistics, sys
rows = [list(map(float, l.split())) for l in sys.stdin if l.strip()]
med = [statistics.median(c) for c in zip(*rows)]
print("median " + " ".join(f"{v:9.0f}" for v in med))
print(f"y4m / bench {med[1] / med[0]:.2f}; raw / bench {med[2] / med[0]:.2f}; png {med[5] / med[4]:.1f}x one thread")'
rm -rf "$out/png" "$long"
