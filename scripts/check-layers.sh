#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks that the library's includes only point down its layers. Each folder of src/ sits
# on one layer; a file may include its own folder, any folder on a lower layer, the public
# header (difkit/) and the folders named beside its own in ALLOWED. Anything else — an
# include that runs up a layer, or across to a folder of the same layer not listed — is
# printed with its file and line, and the script exits 1.
#
# Above the library: the shared support code (tools/support) includes nothing of the tool
# (tools/difkit) or the plugin (gst); the plugin and the tests include nothing of the tool.
#
# Usage: scripts/check-layers.sh [ROOT]   (ROOT defaults to the repository)
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# Bottom to top. Folders on one line share a layer.
LAYERS=(
  "platform"
  "base"
  "decode convert audio info stream"
  "sink qc"
  "driver merge"
  "api"
)

# Sideways pairs that are allowed: "from:to" (from may include to).
ALLOWED=(
)

declare -A layer_of
for i in "${!LAYERS[@]}"; do
  for folder in ${LAYERS[$i]}; do layer_of[$folder]=$i; done
done

allowed() {
  local pair
  for pair in "${ALLOWED[@]+"${ALLOWED[@]}"}"; do [[ $pair == "$1:$2" ]] && return 0; done
  return 1
}

status=0
cd "$root/src"
for folder in */; do
  folder=${folder%/}
  if [[ -z ${layer_of[$folder]+set} ]]; then
    echo "src/$folder: not on any layer (add it to LAYERS in scripts/check-layers.sh)"
    status=1
  fi
done

while IFS=: read -r file line text; do
  file=${file#./}
  from=${file%%/*}
  target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"$text")
  [[ $target == */* ]] || continue           # same-folder includes by bare name
  to=${target%%/*}
  [[ $to == difkit || $to == "$from" ]] && continue
  [[ -n ${layer_of[$from]+set} ]] || continue  # reported above
  if [[ -z ${layer_of[$to]+set} ]]; then
    echo "src/$file:$line: includes \"$target\", which is not in a library folder"
    status=1
  elif (( layer_of[$to] > layer_of[$from] )); then
    echo "src/$file:$line: includes \"$target\": $to is above $from"
    status=1
  elif (( layer_of[$to] == layer_of[$from] )) && ! allowed "$from" "$to"; then
    echo "src/$file:$line: includes \"$target\": $from and $to share a layer and are not an allowed pair"
    status=1
  fi
done < <(grep -rn --include='*.h' --include='*.cpp' --include='*.inc' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' .)

# Above the library: FOLDER:FORBIDDEN... pairs. An include is forbidden when it names a
# forbidden folder or resolves to a file inside one (the tool's headers are included as
# "commands/...", "output/...", the plugin's by bare name).
ABOVE=(
  "tools/support:tools/difkit gst"
  "gst:tools/difkit"
  "tests:tools/difkit"
)
for rule in "${ABOVE[@]}"; do
  folder=${rule%%:*}
  [[ -d $root/$folder ]] || continue
  for forbidden in ${rule#*:}; do
    while IFS=: read -r file line text; do
      target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\([^">]*\)[">].*/\1/p' <<<"$text")
      [[ -n $target ]] || continue
      if [[ $target == *"$forbidden/"* || -e $root/$forbidden/$target ]]; then
        echo "$folder/${file#./}:$line: includes \"$target\", which belongs to $forbidden"
        status=1
      fi
    done < <(cd "$root/$folder" && grep -rn --include='*.h' --include='*.cpp' --include='*.inc' \
               -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' . || true)
  done
done

if (( status == 0 )); then
  echo "layers: every include points down (${#LAYERS[@]} layers; support, plugin and tests apart from the tool)"
fi
exit $status
