#!/usr/bin/env bash
# Usage: run_fuzzers.sh SECONDS [BUILD_DIR]
# Runs every harness of the fuzz build for SECONDS each, from its committed
# seeds (fuzz/corpus/NAME) and the inputs earlier runs kept (BUILD_DIR/corpus/NAME),
# then prints each one's executions, speed and coverage. Fails when any
# harness found a fault; the input that shows it is in BUILD_DIR/artifacts.
set -uo pipefail
seconds=${1:?usage: run_fuzzers.sh SECONDS [BUILD_DIR]}
build=${2:-build/fuzz}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
passed=0
failed=0
summary=()
mkdir -p "$build/artifacts"
for seeds in "$source_dir"/fuzz/corpus/*/; do
    name=$(basename "$seeds")
    program="$build/fuzz/fuzz_$name"
    corpus="$build/corpus/$name"
    log="$build/artifacts/$name.log"
    mkdir -p "$corpus"
    dictionary=()
    [ -f "$source_dir/fuzz/$name.dict" ] && dictionary=(-dict="$source_dir/fuzz/$name.dict")
    echo "fuzzing $name for $seconds s (log: $log)" >&2
    # libFuzzer would otherwise cap its inputs at the size of the largest seed,
    # and with it the length of a call sequence.
    "$program" "${dictionary[@]}" -max_total_time="$seconds" -max_len=4096 -timeout=60 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "$corpus" "$seeds" >"$log" 2>&1
    status=$?
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
    if [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
        summary+=("$name: ${executions:-?} executions, ${speed:-?}/s, ${coverage:-no coverage}")
    else
        failed=$((failed + 1))
        summary+=("$name: FAULT after ${executions:-?} executions, see $log")
        grep -m 20 -E 'fault|ERROR|SUMMARY|runtime error' "$log" >&2
    fi
done
printf '%s\n' "${summary[@]}"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
