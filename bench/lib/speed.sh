# SPDX-License-Identifier: BSD-2-Clause
# Sourced by the bench/*_speed.sh scripts: the tool they time by default, the DV25 clip
# they make with ffmpeg, and the best of three timed runs.

# The release build's tool, the default when none is named.
bench_default_tool=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/default/tools/difkit

# bench_need_ffmpeg NAME: stops the script (NAME in the message) when there is no ffmpeg.
bench_need_ffmpeg() {
  command -v ffmpeg > /dev/null || { echo "$1: needs ffmpeg" >&2; exit 1; }
}

# bench_dv25_clip FILE FRAMES: FRAMES of a moving test picture with noise and a tone,
# 625/50 4:2:0 with 48 kHz stereo sound, encoded by ffmpeg into FILE.
bench_dv25_clip() {
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=720x576:rate=25,noise=alls=12:allf=t" \
         -f lavfi -i "sine=frequency=440:sample_rate=48000" -frames:v "$2" \
         -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -f dv "$1"
}

# bench_best N COMMAND [ARG...]: runs COMMAND three times, its standard output to
# /dev/null, and sets `best` to the highest N per second of a run, rounded. A failing
# run stops the script where errexit is on.
bench_best() {
  local n=$1 t0 t1 rate
  shift
  best=0
  for _ in 1 2 3; do
    t0=$(date +%s.%N)
    "$@" > /dev/null
    t1=$(date +%s.%N)
    rate=$(awk -v n="$n" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f", n / (b - a) }')
    if (( rate > best )); then best=$rate; fi
  done
}
