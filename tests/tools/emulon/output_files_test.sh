#!/bin/sh
# Where `-o` puts a capture, run as a user runs the tool: descriptors named
# as files, the modes of a replaced file, and links that another user
# (uid 65534) planted. The cases that need root to act as that user say so
# and are skipped elsewhere.
#   output_files_test.sh <emulon> <empty folder>
set -u
emulon=$1
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
capture() { "$emulon" capture ZT9B -q --samples 3 --format csv "$@"; }

# stdout appending to a log: the capture follows the log's line, nothing else appears.
printf 'line1\n' >log.txt
# (Another build's run may have left one before.)
stray_before=$(ls -l --time-style=full-iso /dev/stdout.json 2>/dev/null)
capture -o /dev/stdout >>log.txt 2>err.txt || fail "-o /dev/stdout: exit $?, $(cat err.txt)"
if [ "$(head -n 1 log.txt)" != line1 ] || [ "$(sed -n 2p log.txt)" != "time_fs,A_V" ] ||
    [ "$(ls -l --time-style=full-iso /dev/stdout.json 2>/dev/null)" != "$stray_before" ]; then
    fail "-o /dev/stdout >> log.txt: $(cat log.txt)"
fi
capture -o /dev/fd/3 3>>log.txt || fail "-o /dev/fd/3: exit $?"
[ "$(grep -c time_fs log.txt)" -eq 2 ] || fail "-o /dev/fd/3 3>>log.txt: $(cat log.txt)"

# A replaced file keeps its mode, and a new sidecar takes the data's.
printf 'secret\n' >s.csv && chmod 600 s.csv
capture -o s.csv || fail "-o s.csv: exit $?"
modes=$(stat -c '%a' s.csv s.csv.json | tr '\n' ' ')
[ "$modes" = "600 600 " ] || fail "a 0600 file replaced: modes $modes"
chmod 640 s.csv.json
capture -o s.csv || fail "-o s.csv again: exit $?"
modes=$(stat -c '%a' s.csv s.csv.json | tr '\n' ' ')
[ "$modes" = "600 640 " ] || fail "a sidecar replaced: modes $modes"
rm -f s.csv s.csv.json
if [ "$(id -u)" -eq 0 ]; then
    printf 'theirs\n' >t.csv && chown 65534:65534 t.csv && chmod 640 t.csv
    capture -o t.csv || fail "-o t.csv: exit $?"
    facts=$(stat -c '%u:%g %a' t.csv)
    [ "$facts" = "65534:65534 640" ] || fail "another user's file replaced by root: $facts"
    rm -f t.csv t.csv.json
fi

# Root writing into a sticky folder everyone shares, where another user planted a link.
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the planted links need root, to act as a second user (uid 65534) as well"
else
    mkdir sticky && chmod 1777 sticky
    printf 'secret\n' >victim && chmod 600 victim
    ln -s "$PWD/victim" sticky/capture.csv && chown -h 65534:65534 sticky/capture.csv
    capture -o sticky/capture.csv 2>err.txt
    code=$?
    if [ $code -ne 1 ] || ! grep -q "^emulon: cannot write sticky/capture.csv: it is a symbolic link that nobody (uid 65534) owns" err.txt ||
        [ "$(cat victim)" != secret ] || [ "$(ls -A sticky)" != capture.csv ]; then
        fail "planted link: exit $code, $(cat err.txt), victim: $(cat victim), sticky: $(ls -A sticky)"
    fi
    rm -rf sticky victim
fi

left=$(ls | grep -v -x -e log.txt -e err.txt)
[ -z "$left" ] || fail "left behind: $left"
exit $((failures != 0))
