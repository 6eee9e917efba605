#!/usr/bin/env bash
# deb_contents.sh DEB SOURCE
# The package holds the library with its SONAME, the header, the emulon tool, the CMake and
# pkg-config files, the guide, the panel's interface, the copyright, the examples, and the tool's man
# page and bash completion, all under /usr,
# and declares its dependencies.
set -euo pipefail
deb=$1 source=$2
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=./usr/lib/$multiarch
errors=0
fail() { echo "$deb: $*" >&2; errors=1; }

[ "$(dpkg-deb -f "$deb" Package)" = emulon ] || fail "package name is not emulon"
grep -q 'libc6' <<<"$(dpkg-deb -f "$deb" Depends)" || fail "Depends does not name libc6"

listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
required=(
    ./usr/include/Emulon.h ./usr/bin/emulon
    "$lib/libEmulon.so" "$lib/libEmulon.so.1"
    "$lib/cmake/Emulon/EmulonConfig.cmake" "$lib/cmake/Emulon/EmulonConfigVersion.cmake"
    "$lib/cmake/Emulon/EmulonTargets.cmake"
    "$lib/pkgconfig/emulon.pc"
    ./usr/share/doc/emulon/copyright ./usr/share/doc/emulon/guide.md ./usr/share/doc/emulon/panel.md
    ./usr/share/man/man1/emulon.1 ./usr/share/bash-completion/completions/emulon
)
for example in "$source"/examples/*; do
    required+=("./usr/share/doc/emulon/examples/${example##*/}")
done
for path in "${required[@]}"; do
    grep -qxF "$path" <<<"$listing" || fail "lacks $path"
done
outside=$(grep -v '^\./usr/' <<<"$listing" | grep -vx '\./' || true)
[ -z "$outside" ] || fail "has files outside /usr: $outside"

# What the files say once unpacked: the SONAME, and pkg-config paths under /usr.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
soname=$(readelf -d "$unpacked/$lib/libEmulon.so.1" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = libEmulon.so.1 ] || fail "SONAME is '$soname', not libEmulon.so.1"
grep -qx 'prefix=/usr' "$unpacked/$lib/pkgconfig/emulon.pc" || fail "emulon.pc does not have prefix=/usr"

[ $errors -eq 0 ] && echo "$deb: contents as expected"
exit $errors
