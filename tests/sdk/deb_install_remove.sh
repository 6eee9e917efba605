#!/usr/bin/env bash
# deb_install_remove.sh DEB WORK
# dpkg installs the package and removes it without a trace. It works on a tree
# and a package database of its own under WORK, so the host is not touched;
# the maintainer scripts run against that tree, with an ldconfig that only
# records its calls.
set -euo pipefail
deb=$1 work=$2
rm -rf "$work"
root=$work/root admin=$work/root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers" "$work/bin"
touch "$admin/status" "$admin/available"
cat >"$work/bin/ldconfig" <<STUB
#!/bin/sh
echo ldconfig >>"$work/ldconfig.calls"
STUB
chmod +x "$work/bin/ldconfig"

run_dpkg() {
    # dpkg also wants start-stop-daemon on PATH, from the system folders.
    PATH=$work/bin:$PATH:/usr/sbin:/sbin dpkg --instdir="$root" --admindir="$admin" --log="$work/dpkg.log" \
        --force-script-chrootless --force-depends "$@"
}

run_dpkg --install "$deb"
status=$(dpkg-query --admindir="$admin" -W -f='${Status}' emulon)
[ "$status" = "install ok installed" ] || { echo "after install: status '$status'" >&2; exit 1; }
for path in usr/include/Emulon.h usr/share/doc/emulon/copyright; do
    [ -f "$root/$path" ] || { echo "not installed: /$path" >&2; exit 1; }
done
[ -f "$work/ldconfig.calls" ] || { echo "installing did not run ldconfig" >&2; exit 1; }

run_dpkg --purge emulon
left=$(cd "$root" && find . -path ./var -prune -o ! -type d -print)
if [ -n "$left" ]; then
    echo "left after removal:" >&2
    echo "$left" >&2
    exit 1
fi
[ "$(wc -l <"$work/ldconfig.calls")" -eq 2 ] || { echo "removing did not run ldconfig" >&2; exit 1; }
echo "installed and removed cleanly"
