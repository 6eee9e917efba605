#!/usr/bin/env bash
# installed_examples.sh PREFIX WORK
# The examples installed as sources build on their own against the installed
# SDK, and the model list runs.
set -euo pipefail
prefix=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
examples=$(find "$prefix" -path '*/examples/CMakeLists.txt')
examples=${examples%/CMakeLists.txt}
cmake -S "$examples" -B "$work" -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" ||
    { cat "$work/configure.log"; exit 1; }
cmake --build "$work"
output=$("$work/emulon_list_models")
echo "$output"
# The last model of the list opened and reported its counts.
grep -Eq '^11 +ZT1A +-32768 +32767 ' <<<"$output"
