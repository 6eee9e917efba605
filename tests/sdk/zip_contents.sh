#!/usr/bin/env bash
# zip_contents.sh ZIP SOURCE WORK
# The Windows archive holds include/, x86/ and x64/ (each with Emulon.dll,
# Emulon.lib, libEmulon.dll.a, Emulon.def and emulon.exe), cmake/ (the CMake
# package), examples/ (every example of the source tree) and docs/ (the guide,
# the panel's interface and the DLL notes), and nothing else at its top.
set -euo pipefail
zip=$1 source=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
(cd "$work" && cmake -E tar xf "$zip")
errors=0
fail() { echo "${zip##*/}: $*" >&2; errors=1; }

top=$(cd "$work" && ls -A | sort | tr '\n' ' ')
[ "$top" = "cmake docs examples include x64 x86 " ] || fail "top level is '$top'"
required=(include/Emulon.h docs/guide.md docs/panel.md docs/using-the-dll.md docs/copyright cmake/EmulonConfig.cmake
    cmake/EmulonConfigVersion.cmake)
for arch in x86 x64; do
    required+=("$arch/Emulon.dll" "$arch/Emulon.lib" "$arch/libEmulon.dll.a" "$arch/Emulon.def" "$arch/emulon.exe")
done
for example in "$source"/examples/*; do
    required+=("examples/${example##*/}")
done
for path in "${required[@]}"; do
    [ -f "$work/$path" ] || fail "lacks $path"
done
cmp -s "$work/include/Emulon.h" "$source/include/Emulon.h" || fail "include/Emulon.h is not the header"

# Each folder holds the DLL of its own architecture.
for pair in x86=i386 x64=i386:x86-64; do
    arch=${pair%%=*} machine=${pair#*=}
    grep -q "architecture: $machine," <<<"$(objdump -f "$work/$arch/Emulon.dll")" ||
        fail "$arch/Emulon.dll is not a $machine DLL"
done

[ $errors -eq 0 ] && echo "${zip##*/}: contents as expected"
exit $errors
