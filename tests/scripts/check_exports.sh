#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Asserts that the shared library defines exactly the public functions in its dynamic
# symbol table. Symbols of the C and C++ runtimes (std::, __gnu_cxx::) and of the
# linker are ignored; anything else is ours and must be on the list.
set -euo pipefail
nm_tool=$1
lib=$2
expected="DVDecGetAPIExt DVDecompressBuffer DVDoneDec DVGetInfo DVGetInfoEx DVNewDec DecompressBuffer_DV InitDVDec"

# Mangled names whose outermost scope is std:: or __gnu_cxx:: (also their typeinfo,
# vtables and guard variables); extern "C" names of ours are not mangled.
runtime='^_Z(T[ISVT]|GV|TH|TW)?Z?(N[KVr]*)?(S[tabsiod]|9__gnu_cxx)'
actual=$("$nm_tool" -D --defined-only "$lib" | awk 'NF >= 3 { print $3 }' | sed 's/@.*//' |
  grep -Ev '^(_init|_fini|_edata|_end|__bss_start)$' | grep -Ev "$runtime" | sort -u |
  tr '\n' ' ' | sed 's/ $//' || true)

if [[ "$actual" != "$expected" ]]; then
  echo "exported symbols differ"
  echo "  expected: $expected"
  echo "  actual:   $actual"
  exit 1
fi
echo "exports: $actual"
