"""CPU of the Python package's block captures beside the library calls they make, in the same run.

The reference is the same capture made with the library's calls alone (run, poll until ready, read
into an array made beforehand); `block(out=)` and a fresh `block()` are set beside it. CPU time, not
wall time: the wait for the capture's end is the instrument's and costs no CPU. Each figure is the
fastest of --repeat interleaved rounds.

    PYTHONPATH=python python3 bench/python_block_bench.py --library build/bench/src/libEmulon.so
"""
from __future__ import annotations

import argparse
import ctypes
import time
from typing import Callable, Dict

import numpy as np

import emulon
from goal_table import goal

SAMPLES = 1_000_000
TIMEBASE = 4


def cpu_of(run: Callable[[], object]) -> float:
    start = time.process_time()
    run()
    return time.process_time() - start


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", required=True)
    parser.add_argument("--repeat", type=int, default=20)
    arguments = parser.parse_args()

    with emulon.open("ZT9B", lib_path=arguments.library) as unit:
        unit.channel("A", range="2V", coupling="dc")
        unit.siggen("A", "sine", frequency=1e3, amplitude=1.0)
        library, handle = unit._library, unit.handle
        counts = np.empty(SAMPLES, np.int16)
        pointer = counts.ctypes.data_as(ctypes.POINTER(ctypes.c_int16))

        def library_alone() -> None:
            library.call("EmulonRunBlock", handle, SAMPLES, TIMEBASE, 1, None)
            while not library.raw("EmulonReady", handle):
                time.sleep(emulon.unit.POLL_SECONDS)
            library.call("EmulonGetValues", handle, pointer, None, None, None, None, SAMPLES)

        out = emulon.Capture.allocate("A", SAMPLES)
        runs: Dict[str, Callable[[], float]] = {
            "library calls": lambda: cpu_of(library_alone),
            "block(out=)": lambda: cpu_of(lambda: unit.block(SAMPLES, TIMEBASE, out=out)),
            "block()": lambda: cpu_of(lambda: unit.block(SAMPLES, TIMEBASE)),
            "block() + volts": lambda: cpu_of(lambda: unit.block(SAMPLES, TIMEBASE).volts["A"]),
        }
        best: Dict[str, float] = {}
        for _ in range(arguments.repeat):
            for name, run in runs.items():
                best[name] = min(best.get(name, float("inf")), run())

    reference = best["library calls"]
    goals = {"block(out=)": 1.1, "block()": 1.3}
    print(f"\nPython block capture of {SAMPLES} samples, ZT9B timebase {TIMEBASE}: CPU, fastest of {arguments.repeat}")
    print(f"{'call':<18} {'ms':>8} {'/ library':>10} {'goal':>8}")
    for name, seconds in best.items():
        goal_limit = goals.get(name)
        verdict = "" if goal_limit is None else ("met" if seconds / reference <= goal_limit else "MISSED")
        limit = "" if goal_limit is None else f"<= {goal_limit:g}"
        print(f"{name:<18} {seconds * 1e3:8.2f} {seconds / reference:10.3f} {limit:>8}  {verdict}")
        if goal_limit is not None:
            goal(f"python: {name} / library calls, {SAMPLES} samples", f"{seconds * 1e3:.2f} ms", seconds / reference,
                 goal_limit)


if __name__ == "__main__":
    main()
