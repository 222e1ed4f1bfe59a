#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Instructions per frame of difkit's one-thread decode (to "UYVY" at the display size)
# and of libavcodec's DV decoder (to its planar output), counted by callgrind on the
# bench clips:
#
#   scripts/count-instructions.sh [COMPARE] CLIP-DIR [TYPE...]
#
# COMPARE defaults to build/ci/bench/compare/compare; TYPE to sd625_420 sd525_411
# dv50_625 hd1080_50. Each decoder runs its frames once and three times
# (`compare --decode-only D --rounds R`); the difference over two rounds leaves out
# loading, table setup and first-use costs. callgrind counts instructions, not time, so
# the figures repeat run to run; valgrind reports no AVX-512, so difkit runs its AVX2
# kernels there.
set -euo pipefail

compare=build/ci/bench/compare/compare
if [[ $# -ge 1 && -x $1 && ! -d $1 ]]; then
  compare=$1
  shift
fi
[[ $# -ge 1 ]] || { echo "usage: $0 [COMPARE] CLIP-DIR [TYPE...]" >&2; exit 2; }
dir=$1
shift
types=("$@")
[[ ${#types[@]} -gt 0 ]] || types=(sd625_420 sd525_411 dv50_625 hd1080_50)
command -v valgrind >/dev/null || { echo "$0: valgrind not found" >&2; exit 2; }

# Instructions of one run: decoder $1, type $2, rounds $3.
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$compare" --decode-only "$1" --rounds "$3" --types "$2" "$dir" 2>&1 >/dev/null |
    awk '/Collected :/ {print $4}'
}

echo "| type | frames | difkit | libavcodec | difkit × libavcodec |"
echo "|---|---:|---:|---:|---:|"
for t in "${types[@]}"; do
  frames=$("$compare" --decode-only difkit --rounds 0 --types "$t" "$dir" 2>/dev/null)
  [[ $frames -gt 0 ]] || { echo "$0: no $t clips in $dir" >&2; exit 1; }
  per=()
  for d in difkit libavcodec; do
    one=$(count "$d" "$t" 1)
    three=$(count "$d" "$t" 3)
    per+=($(((three - one) / (2 * frames))))
  done
  awk -v t="$t" -v n="$frames" -v a="${per[0]}" -v b="${per[1]}" \
    'BEGIN { printf "| %s | %d | %.2f M | %.2f M | %.3f |\n", t, n, a / 1e6, b / 1e6, a / b }'
done
