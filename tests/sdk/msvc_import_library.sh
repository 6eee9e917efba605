#!/usr/bin/env bash
# msvc_import_library.sh ZIP x86|x64 SOURCE WORK
# The archive's Emulon.lib of one architecture, as an MSVC user links it:
# - it defines every name that MSVC's compiler gives the header's functions
#   (_EmulonOpenUnit@4 on x86, EmulonOpenUnit on x64) and its __imp_ pointer;
# - each of its imports names Emulon.dll and an export that the DLL has;
# - a program compiled in MSVC mode and linked with it runs under Wine.
set -euo pipefail
zip=$1 arch=$2 source=$3 work=$4
case $arch in
x86) target=i686-pc-windows-msvc machine=x86 ;;
x64) target=x86_64-pc-windows-msvc machine=x64 ;;
*) echo "unknown architecture $arch" >&2; exit 2 ;;
esac
rm -rf "$work" && mkdir -p "$work"
(cd "$work" && cmake -E tar xf "$zip")
lib=$work/$arch/Emulon.lib dll=$work/$arch/Emulon.dll
errors=0
fail() { echo "$arch/Emulon.lib: $*" >&2; errors=1; }

# The program refers to every function of the header, listed from its declarations.
sed -n 's/^[a-z0-9_]* EMULON_CALL \(Emulon[A-Za-z0-9]*\)(.*/    (AnyFunction)\1,/p' "$work/include/Emulon.h" \
    >"$work/header_functions.inc"
clang-14 --target=$target -ffreestanding -std=c99 -Wall -Wextra -Werror -O1 -I"$work/include" -I"$work" \
    -c "$source/tests/sdk/msvc_program.c" -o "$work/program.obj"

# The names the compiler emits for the header's declarations, and the DLL's exports.
mapfile -t referenced < <(llvm-nm-14 --undefined-only --format=just-symbols "$work/program.obj" | grep Emulon)
mapfile -t exports < <(llvm-readobj-14 --coff-exports "$dll" | sed -n 's/^ *Name: //p')
export_list=$(printf '%s\n' "${exports[@]}")
# (grep reads here-strings, never pipes: under pipefail an early exit of grep -q fails the writer.)
plain=$(grep -v '^_' <<<"$export_list" | sort)
undecorated=$(printf '%s\n' "${referenced[@]}" | sed -e 's/^_//' -e 's/@[0-9]*$//' | sort)
[ "$undecorated" = "$plain" ] ||
    fail "the program refers to $(wc -l <<<"$undecorated") functions, the DLL exports $(wc -l <<<"$plain")"

defined=$(llvm-nm-14 --defined-only --format=just-symbols "$lib" 2>/dev/null | sort -u)
for symbol in "${referenced[@]}"; do
    grep -qxF "$symbol" <<<"$defined" || fail "does not define $symbol"
    grep -qxF "__imp_$symbol" <<<"$defined" || fail "does not define __imp_$symbol"
done

# Each short import object: the DLL it names, its name type and its symbol.
# The name it imports follows from the type: "name" the symbol itself,
# "noprefix" without its leading _ @ or ?, "undecorate" also without @N.
imports=$(llvm-readobj-14 "$lib" | awk '
    /^File: /                      { file = $2; short = 0 }
    /^Format: COFF-import-file/    { short = 1 }
    short && /^Name type: /        { type = $3 }
    short && /^Symbol: / && $2 !~ /^__imp_/ { print file, type, $2; short = 0 }')
count=0
while read -r file type symbol; do
    count=$((count + 1))
    case $type in
    name) name=$symbol ;;
    noprefix) name=${symbol#[_@?]} ;;
    undecorate) name=${symbol#[_@?]} && name=${name%%@*} ;;
    *) fail "$symbol has the import name type '$type'"; continue ;;
    esac
    [ "$file" = Emulon.dll ] || fail "$symbol imports from '$file'"
    grep -qxF "$name" <<<"$export_list" || fail "$symbol imports '$name', which Emulon.dll does not export"
done <<<"$imports"
[ $count -eq ${#referenced[@]} ] || fail "holds $count imports, not ${#referenced[@]}"

# The program links with nothing but Emulon.lib, and runs beside the DLL.
lld-link-14 /nologo /machine:$machine /subsystem:console /entry:entry /nodefaultlib \
    /out:"$work/$arch/program.exe" "$work/program.obj" "$lib"
if wine "$work/$arch/program.exe"; then
    echo "$arch/Emulon.lib: ${#referenced[@]} functions resolved; the linked program captured a block"
else
    fail "the linked program failed with exit code $?"
fi
exit $errors
