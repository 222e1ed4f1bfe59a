#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Re-measures docs/PERFORMANCE.md on this machine: builds bench/compare (ci preset),
# makes the bench clips when build/clips has none, runs the comparison and the thread
# sweep, writes their output into the document between its markers and redraws the plot;
# with valgrind installed it also counts instructions per frame (several minutes; set
# COUNT_INSTRUCTIONS=0 to keep that section as it is).
# A run whose picture check fails stops here and changes nothing.
# Usage: scripts/update-performance-doc.sh   (SECONDS_PER_TYPE, default 6; JOBS, default 4)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${SECONDS_PER_TYPE:-6}
doc=docs/PERFORMANCE.md
png=docs/performance-threads.png
clips=build/clips
out=build/performance
compare=build/ci/bench/compare/compare

cmake --preset ci >/dev/null
cmake --build --preset ci -j "${JOBS:-4}" --target difkit_compare
compgen -G "$clips/*.dv" >/dev/null || scripts/make-bench-clips.sh "$clips"
mkdir -p "$out"
"$compare" --swscale --seconds "$seconds" --min-rounds 5 "$clips" >"$out/table.md"
"$compare" --threads-sweep --seconds "$seconds" --min-rounds 5 "$clips" >"$out/sweep.dat"
scripts/plot-threads.sh "$out/sweep.dat" "$png"

{
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC'); \`nproc\`: $(nproc); processor: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)."
  echo
  echo "\`\`\`"
  echo "\$ $compare --swscale --seconds $seconds --min-rounds 5 $clips"
  echo "\`\`\`"
  echo
  cat "$out/table.md"
} >"$out/section.md"
# Replaces the lines between <!-- $1:begin --> and <!-- $1:end --> of the document with
# file $2.
replace_section() {
  awk -v begin="<!-- $1:begin -->" -v end="<!-- $1:end -->" -v section="$2" '
    $0 == begin { print; while ((getline line < section) > 0) print line; skip = 1; next }
    $0 == end { skip = 0 }
    !skip { print }
  ' "$doc" >"$out/doc.md"
  mv "$out/doc.md" "$doc"
}
replace_section compare "$out/section.md"

if [[ ${COUNT_INSTRUCTIONS:-1} != 0 ]] && command -v valgrind >/dev/null; then
  scripts/count-instructions.sh "$compare" "$clips" >"$out/instructions.md"
  {
    echo "\`\`\`"
    echo "\$ scripts/count-instructions.sh $clips"
    echo "\`\`\`"
    echo
    cat "$out/instructions.md"
  } >"$out/instructions-section.md"
  replace_section instructions "$out/instructions-section.md"
fi
echo "update-performance-doc: $doc and $png updated"
