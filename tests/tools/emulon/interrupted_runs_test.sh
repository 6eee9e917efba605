#!/bin/sh
# Ctrl+C during a stream and during a capture, as SIGINT sent once the tool
# catches it (Linux: read from /proc, so that no fixed sleep decides).
#   interrupted_runs_test.sh <emulon> <empty folder>
set -u
emulon=$1
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Runs the tool in the background, stdout to the file named first, and
# interrupts it; sets code.
interrupt() {
    out=$1
    shift
    "$emulon" "$@" >"$out" 2>err.txt &
    pid=$!
    tries=0
    while [ $tries -lt 600 ]; do
        mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' /proc/$pid/status 2>/dev/null)
        [ -n "$mask" ] && [ $((0x$mask & 2)) -ne 0 ] && break
        tries=$((tries + 1))
        sleep 0.1
    done
    # Some of the stream should arrive first; none arriving is still a complete file.
    sleep 1
    kill -INT $pid
    wait $pid
    code=$?
}

one_line() {
    [ "$(wc -l <err.txt)" -eq 1 ] && grep -q "^emulon: $1" err.txt
}

# A stream stopped early: a complete file with its sidecar, in place of the old ones.
printf 'old\n' >stream.csv
printf '{"samples": 4000000}\n' >stream.csv.json
interrupt /dev/null stream ZT1B --interval 1ms --duration 60s -o stream.csv
lines=$(wc -l <stream.csv)
samples=$(sed -n 's/^  "samples": \([0-9]*\),$/\1/p' stream.csv.json)
if [ $code -ne 130 ] || ! one_line "interrupted after .*: the stream ended; its $samples samples are in stream.csv"; then
    fail "stream: exit $code, stderr: $(cat err.txt)"
fi
if [ "$(head -n 1 stream.csv)" != "time_ms,A_V" ] || [ "$samples" = "" ] || [ $((lines - 1)) -ne "$samples" ] ||
    [ "$samples" -ge 60000 ] || ! grep -q '"interrupted": true' stream.csv.json; then
    fail "stream: $lines lines, sidecar: $(cat stream.csv.json)"
fi

# A capture stopped while it waits for its trigger: the old files stay as they were.
printf 'old\n' >capture.csv
printf 'old sidecar\n' >capture.csv.json
interrupt /dev/null capture ZT9B --siggen A:sine:1kHz:0.5V --trigger A:rising:0.8V --timeout 60s -o capture.csv
if [ $code -ne 130 ] || ! one_line "interrupted: capture abandoned; capture.csv left as it was"; then
    fail "capture: exit $code, stderr: $(cat err.txt)"
fi
if [ "$(cat capture.csv)" != old ] || [ "$(cat capture.csv.json)" != "old sidecar" ]; then
    fail "capture: the old files changed"
fi

# Raw counts on stdout: what went out before Ctrl+C stays out, and is counted.
interrupt live.raw stream ZT1B --interval 1ms --duration 60s -o -
bytes=$(wc -c <live.raw)
if [ $code -ne 130 ] || ! one_line "interrupted after .*: the stream ended after $((bytes / 2)) samples"; then
    fail "live stream: exit $code, $bytes bytes, stderr: $(cat err.txt)"
fi

# -o naming a FIFO that no one reads: the open waits, and Ctrl+C ends it.
mkfifo unread.fifo
for command in capture stream; do
    "$emulon" $command ZT9B -q --format csv -o unread.fifo >/dev/null 2>err.txt &
    pid=$!
    tries=0
    while [ $tries -lt 600 ]; do
        mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' /proc/$pid/status 2>/dev/null)
        [ -n "$mask" ] && [ $((0x$mask & 2)) -ne 0 ] && break
        tries=$((tries + 1))
        sleep 0.1
    done
    sleep 1
    kill -INT $pid
    # Bounded: a tool that does not stop is killed, and fails.
    tries=0
    while kill -0 $pid 2>/dev/null && [ $tries -lt 100 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    kill -KILL $pid 2>/dev/null
    wait $pid
    code=$?
    if [ $code -ne 130 ] || ! one_line "interrupted: nothing written to unread.fifo"; then
        fail "$command into a FIFO without a reader: exit $code after Ctrl+C, stderr: $(cat err.txt)"
    fi
done
rm -f unread.fifo

left=$(ls | grep -v -x -e stream.csv -e stream.csv.json -e capture.csv -e capture.csv.json -e live.raw -e err.txt)
[ -z "$left" ] || fail "left behind: $left"
exit $((failures != 0))
