#!/usr/bin/env bash
# examples_mingw.sh ZIP x86|x64 SOURCE WORK
# Configures and builds the archive's examples with MinGW against its own
# CMake package, as a user of the archive would, and runs the model list
# under Wine beside the DLL that the package names.
set -euo pipefail
zip=$1 arch=$2 source=$3 work=$4
case $arch in
x86) toolchain=$source/cmake/toolchain-i686-w64-mingw32.cmake ;;
x64) toolchain=$source/cmake/toolchain-x86_64-w64-mingw32.cmake ;;
*) echo "unknown architecture $arch" >&2; exit 2 ;;
esac
rm -rf "$work" && mkdir -p "$work/sdk"
(cd "$work/sdk" && cmake -E tar xf "$zip")

# The toolchain confines package searches to its sysroot: the package is named by its folder.
cmake -S "$work/sdk/examples" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DEmulon_DIR="$work/sdk/cmake" -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" ||
    { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j 2 >"$work/build.log" || { cat "$work/build.log" >&2; exit 1; }
# The package took the DLL of the build's architecture: the one the program runs beside.
cp "$work/sdk/$arch/Emulon.dll" "$work/build/"
output=$(wine "$work/build/emulon_list_models.exe" | tr -d '\r')
echo "$output" | head -3
grep -q "ZT9B" <<<"$output" || { echo "emulon_list_models.exe listed no models" >&2; exit 1; }
