#!/usr/bin/env bash
# consumer_mingw.sh ZIP x86|x64 SOURCE WORK
# Cross-builds tests/consumer with MinGW against the archive's libEmulon.dll.a
# of one architecture and runs it under Wine beside that folder's Emulon.dll.
set -euo pipefail
zip=$1 arch=$2 source=$3 work=$4
case $arch in
x86) compiler=i686-w64-mingw32-gcc-win32 ;;
x64) compiler=x86_64-w64-mingw32-gcc-win32 ;;
*) echo "unknown architecture $arch" >&2; exit 2 ;;
esac
rm -rf "$work" && mkdir -p "$work"
(cd "$work" && cmake -E tar xf "$zip")

# The import library by its path, so that the linker cannot pick another file.
"$compiler" -std=c99 -Wall -Wextra -Werror -I"$work/include" "$source/tests/consumer/consumer.c" \
    "$work/$arch/libEmulon.dll.a" -static-libgcc -o "$work/$arch/consumer.exe"
output=$(wine "$work/$arch/consumer.exe" | tr -d '\r')
echo "$output"
[ "$output" = "captured 1000 samples" ]
