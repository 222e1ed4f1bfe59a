#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Plots frames per second against threads (1 to 8) for difkit and libavcodec, one panel
# per DV type, from the output of `bench/compare --threads-sweep` (gnuplot, PNG).
# Usage: scripts/plot-threads.sh SWEEP-DATA OUT.png
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SWEEP-DATA OUT.png" >&2; exit 2; }
data=$1
png=$2
command -v gnuplot >/dev/null || { echo "plot-threads: gnuplot is required (Debian: gnuplot-nox)" >&2; exit 1; }

# "# block <name> <label...>" starts each type's data block.
mapfile -t labels < <(sed -n 's/^# block [^ ]* //p' "$data")
[ ${#labels[@]} -gt 0 ] || { echo "plot-threads: no data blocks in $data" >&2; exit 1; }
machine=$(sed -n 's/^# machine: //p' "$data" | head -1)

{
  echo "set terminal pngcairo size $((420 * ${#labels[@]})),420 font 'sans,10' noenhanced"
  echo "set output '$png'"
  echo "set multiplot layout 1,${#labels[@]} title 'Frames per second against threads ($machine)'"
  echo "set xrange [0.5:8.5]; set xtics 1; set yrange [0:*]; set grid"
  echo "set key top left; set xlabel 'threads'; set ylabel 'frames per second'"
  for i in "${!labels[@]}"; do
    echo "set title '${labels[$i]}'"
    echo "plot '$data' index $i using 2:3 with linespoints lw 2 pt 7 title 'difkit (UYVY)', \\"
    echo "     '' index $i using 2:4 with linespoints lw 2 pt 5 title 'libavcodec (planar)'"
  done
  echo "unset multiplot"
} | gnuplot
echo "plot-threads: wrote $png"
