#!/usr/bin/env bash
# Asserts that the shared library defines exactly the public functions in its dynamic
# symbol table. Symbols of the C and C++ runtimes (std::, __gnu_cxx::) and of the
# linker are ignored; anything else is ours and must be on the list.
set -euo pipefail
nm_tool=$1
lib=$2
expected="DVDecGetAPIExt DVDecompressBuffer DVDoneDec DVGetInfo DVGetInfoEx DVNewDec DecompressBuffer_DV InitDVDec"

runtime='^((typeinfo name|typeinfo|vtable|VTT|guard variable|construction vtable) for )?(std::|__gnu_cxx::)'
listing=$("$nm_tool" -D --defined-only -C "$lib")
actual=$(printf '%s\n' "$listing" | cut -d' ' -f3- | sed 's/@.*//' | grep -v '^$' |
  grep -Ev '^(_init|_fini|_edata|_end|__bss_start)$' | grep -Ev "$runtime" | sort -u |
  tr '\n' ' ' | sed 's/ $//' || true)

if [[ "$actual" != "$expected" ]]; then
  echo "exported symbols differ"
  echo "  expected: $expected"
  echo "  actual:   $actual"
  exit 1
fi
echo "exports: $actual"
