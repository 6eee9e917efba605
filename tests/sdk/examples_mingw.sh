#!/usr/bin/env bash
# examples_mingw.sh ZIP x86|x64 SOURCE WORK
# Configures and builds the archive's examples with MinGW against its own
# CMake package, as a user of the archive would (with no -static of the
# toolchain's own, as MinGW links by default), and runs them under Wine
# beside the DLL that the package names, and nothing else.
set -euo pipefail
zip=$1 arch=$2 source=$3 work=$4
case $arch in
x86) toolchain=$source/cmake/toolchain-i686-w64-mingw32.cmake objdump=i686-w64-mingw32-objdump ;;
x64) toolchain=$source/cmake/toolchain-x86_64-w64-mingw32.cmake objdump=x86_64-w64-mingw32-objdump ;;
*) echo "unknown architecture $arch" >&2; exit 2 ;;
esac
rm -rf "$work" && mkdir -p "$work/sdk"
(cd "$work/sdk" && cmake -E tar xf "$zip")

# The toolchain confines package searches to its sysroot: the package is named by its folder.
cmake -S "$work/sdk/examples" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_EXE_LINKER_FLAGS= \
    -DEmulon_DIR="$work/sdk/cmake" -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" ||
    { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j 2 >"$work/build.log" || { cat "$work/build.log" >&2; exit 1; }
# Each program imports Emulon.dll and Windows' own DLLs: no MinGW runtime.
for program in "$work"/build/*.exe; do
    runtime=$("$objdump" -p "$program" | sed -n 's/^\tDLL Name: //p' | grep -iE 'libgcc|libstdc|libwinpthread' || true)
    [ -z "$runtime" ] || { echo "${program##*/} needs MinGW's $runtime beside it" >&2; exit 1; }
done
# The package took the DLL of the build's architecture: the one the programs run beside.
cp "$work/sdk/$arch/Emulon.dll" "$work/build/"
output=$(wine "$work/build/emulon_list_models.exe" | tr -d '\r')
echo "$output" | head -3
grep -q "ZT9B" <<<"$output" || { echo "emulon_list_models.exe listed no models" >&2; exit 1; }
(cd "$work/build" && wine ./emulon_demo_capture.exe >demo.log) || { cat "$work/build/demo.log" >&2; exit 1; }
[ -s "$work/build/capture.csv" ] || { echo "emulon_demo_capture.exe wrote no capture.csv" >&2; exit 1; }
