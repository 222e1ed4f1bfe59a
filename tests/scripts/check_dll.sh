#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks difkit.dll as a Windows product: its export table names exactly the public
# functions, undecorated, and it (and each further program given) imports only Windows
# system DLLs: no libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll.
#   check_dll.sh OBJDUMP DLL [PROGRAM...]
set -euo pipefail
objdump=$1
dll=$2
shift 2
expected="DVDecGetAPIExt DVDecompressBuffer DVDoneDec DVGetInfo DVGetInfoEx DVNewDec DecompressBuffer_DV InitDVDec"

# Names in the "[Ordinal/Name Pointer] Table" section of the export directory.
actual=$("$objdump" -p "$dll" | awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
  on && /^\t\[ *[0-9]+\] / { print $NF; next } on { on = 0 }' | sort | tr '\n' ' ' | sed 's/ $//')
if [[ "$actual" != "$expected" ]]; then
  echo "exports of $dll differ"
  echo "  expected: $expected"
  echo "  actual:   $actual"
  exit 1
fi
echo "exports: $actual"

# The system DLLs that may be imported; anything else would have to be shipped along.
system='^(KERNEL32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|USER32|ADVAPI32)\.dll$'
status=0
for f in "$dll" "$@"; do
  imports=$("$objdump" -p "$f" | awk '/DLL Name:/ { print $3 }')
  if [[ -z "$imports" ]]; then
    echo "$f: no import table found"
    status=1
  fi
  for i in $imports; do
    if ! [[ "$i" =~ $system ]]; then
      echo "$f imports $i, which is not a Windows system DLL"
      status=1
    fi
  done
  echo "$(basename "$f") imports: $(echo $imports)"
done
exit $status
