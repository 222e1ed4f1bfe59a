#!/usr/bin/env bash
# The layer check passes a tree whose includes point down and fails one with an include
# running up a layer, one across a layer and one into an unknown folder.
set -euo pipefail
check=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src"/{platform,base,decode,convert,audio,info,sink,driver,api}
echo '#include "platform/platform.h"' >"$tmp/src/base/geometry.h"
echo '#include "base/geometry.h"' >"$tmp/src/sink/sink.h"
echo '#include "sink/sink.h"' >"$tmp/src/driver/driver.h"
bash "$check" "$tmp" >/dev/null || { echo "a clean tree was refused"; exit 1; }
for bad in 'base/x.cpp:#include "driver/driver.h"' 'decode/x.cpp:#include "convert/kernels.h"' \
           'sink/x.cpp:#include "tools/picture.h"'; do
  file=${bad%%:*}
  echo "${bad#*:}" >"$tmp/src/$file"
  if bash "$check" "$tmp" >/dev/null; then echo "not caught: src/$file: ${bad#*:}"; exit 1; fi
  rm "$tmp/src/$file"
done
mkdir "$tmp/src/extra"
if bash "$check" "$tmp" >/dev/null; then echo "not caught: a folder on no layer"; exit 1; fi
echo "the layer check catches every bad include"
