#!/usr/bin/env bash
# consumer_linux.sh find_package|pkg-config PREFIX SOURCE WORK
# Builds tests/consumer against the SDK installed at PREFIX, through the CMake
# package or through pkg-config, and runs it: it must capture a whole block.
set -euo pipefail
mode=$1 prefix=$2 source=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
consumer=$source/tests/consumer

case $mode in
find_package)
    # The package must not depend on where it was installed: use a moved copy.
    cp -a "$prefix" "$work/moved"
    cmake -S "$consumer" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/moved" >"$work/configure.log" ||
        { cat "$work/configure.log"; exit 1; }
    found=$(sed -n 's/^Emulon_DIR:PATH=//p' "$work/build/CMakeCache.txt")
    case $found in
    "$work/moved"/*) ;;
    *) echo "find_package found Emulon in '$found', not in the moved install" >&2; exit 1 ;;
    esac
    cmake --build "$work/build"
    program=$work/build/consumer
    ;;
pkg-config)
    pc=$(find "$prefix" -name emulon.pc)
    export PKG_CONFIG_PATH=${pc%/emulon.pc}
    flags=$(pkg-config --cflags --libs emulon)
    echo "pkg-config --cflags --libs emulon: $flags"
    # The rpath, as the README gives it: a prefix of one's own is no place the loader looks in.
    cc -std=c99 -Wall -Wextra -Werror "$consumer/consumer.c" $flags \
        -Wl,-rpath,"$(pkg-config --variable=libdir emulon)" -o "$work/consumer"
    program=$work/consumer
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

output=$("$program")
echo "$output"
[ "$output" = "captured 1000 samples" ]
