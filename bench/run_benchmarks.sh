#!/bin/bash
# Runs every benchmark of the bench build in BUILD (build/bench), each
# program's output shown as it comes and kept in a folder of this run's own,
# then prints the goal lines of them all as one table.
set -euo pipefail
build=${1:-build/bench}
python=${PYTHON:-/usr/bin/python3}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

"$build/bench/emulon_bench" | tee "$folder/1"
"$python" bench/tool_output_bench.py --tool "$build/tools/emulon/emulon" --library "$build/src/libEmulon.so" | tee "$folder/2"
PYTHONPATH=python "$python" bench/python_block_bench.py --library "$build/src/libEmulon.so" | tee "$folder/3"
"$build/bench/emulon_clock_bench" | tee "$folder/4"
"$python" bench/panel_bench.py "$build/tools/emulon/emulon" "$build/src/libEmulon.so" | tee "$folder/5"
"$python" bench/explore_bench.py --tool "$build/tools/emulon/emulon" --examples "$build/examples" | tee "$folder/6"
"$python" bench/goal_table.py "$folder"/*
