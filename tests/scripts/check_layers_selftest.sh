#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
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
rmdir "$tmp/src/extra"

# Above the library: support, plugin and tests keep out of the tool; support out of the plugin.
mkdir -p "$tmp/tools/difkit/commands" "$tmp/tools/support" "$tmp/gst" "$tmp/tests"
touch "$tmp/tools/difkit/commands/commands.h" "$tmp/tools/support/frame_desc.h" "$tmp/gst/frame_caps.h"
echo '#include "support/frame_desc.h"' >"$tmp/gst/dec.cpp"
echo '#include "support/frame_desc.h"' >"$tmp/tests/a_test.cpp"
bash "$check" "$tmp" >/dev/null || { echo "a clean tree with the tool, plugin and tests was refused"; exit 1; }
for bad in 'tools/support/x.cpp:#include "commands/commands.h"' 'tools/support/y.cpp:#include "frame_caps.h"' \
           'gst/x.cpp:#include "commands/commands.h"' 'tests/x_test.cpp:#include "../tools/difkit/frame_pipeline.h"'; do
  file=${bad%%:*}
  echo "${bad#*:}" >"$tmp/$file"
  if bash "$check" "$tmp" >/dev/null; then echo "not caught: $file: ${bad#*:}"; exit 1; fi
  rm "$tmp/$file"
done
echo "the layer check catches every bad include"
