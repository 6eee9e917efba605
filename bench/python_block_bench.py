"""CPU of the Python package's block captures beside a plain ctypes loop, in the same run.

The reference is what a user writes with ctypes alone: run the block, poll until ready, read into an
array made beforehand, on a copy of the library of its own (loaded under another name, so no trace of
the package's is in force there). `block()` and `block(out=)` are set beside it, for a small and a large
block. CPU time, not wall time: the wait for the capture's end is the instrument's and costs no CPU.
Each figure is the fastest of --repeat interleaved rounds, each a batch of blocks.

    PYTHONPATH=python python3 bench/python_block_bench.py --library build/bench/src/libEmulon.so
"""
from __future__ import annotations

import argparse
import ctypes
import shutil
import tempfile
import time
from pathlib import Path
from typing import Callable, Dict, Tuple

import numpy as np
from goal_table import goal

import emulon

TIMEBASE = 4
#: Block length: blocks per batch.
SIZES = {1000: 200, 1_000_000: 3}
#: (figure, size): the most its ratio to the ctypes loop of the same size may be.
GOALS: Dict[Tuple[str, int], float] = {
    ("block()", 1000): 1.5,
    ("block(out=)", 1000): 1.5,
    ("block()", 1_000_000): 1.1,
    ("block(out=)", 1_000_000): 1.1,
}


def cpu_of(run: Callable[[], object], batch: int) -> float:
    start = time.process_time()
    for _ in range(batch):
        run()
    return (time.process_time() - start) / batch


def call_cost(function: Callable[..., int], handle: int, calls: int = 100_000) -> float:
    """CPU of one EmulonGetMinMaxADC, a call that does next to nothing, through a binding of it."""
    low, high = ctypes.c_int32(), ctypes.c_int32()
    pointers = ctypes.byref(low), ctypes.byref(high)
    start = time.process_time()
    for _ in range(calls):
        function(handle, *pointers)
    return (time.process_time() - start) / calls


def bound_like(library: ctypes.CDLL, model: Callable[..., int], name: str) -> Callable[..., int]:
    function = library[name]
    function.argtypes, function.restype = model.argtypes, model.restype  # type: ignore[attr-defined]
    return function  # type: ignore[no-any-return]


def plain_ctypes(path: Path) -> Callable[[int], Callable[[], None]]:
    """The ctypes loop, on its own copy of the library: for a block length, the run of one block."""
    library = ctypes.CDLL(str(path))
    s16, s32, p16 = ctypes.c_int16, ctypes.c_int32, ctypes.POINTER(ctypes.c_int16)
    library.EmulonOpenUnit.argtypes = [s16]
    library.EmulonSetChannel.argtypes = [s16, s16, s16, s16, s16]
    library.EmulonSetSiggen.argtypes = [s16, s16, s16, ctypes.c_float, ctypes.c_float, ctypes.c_float, s16]
    library.EmulonRunBlock.argtypes = [s16, s32, s16, s16, ctypes.POINTER(s32)]
    library.EmulonReady.argtypes = [s16]
    library.EmulonGetValues.argtypes = [s16, p16, p16, p16, p16, p16, s32]
    library.EmulonGetValues.restype = s32
    handle = library.EmulonOpenUnit(0)
    library.EmulonSetChannel(handle, 0, 1, 1, int(emulon.Range.V2))
    library.EmulonSetSiggen(handle, 1, 0, 1e3, 1.0, 0.0, int(emulon.Wave.SINE))
    run, ready, read = library.EmulonRunBlock, library.EmulonReady, library.EmulonGetValues

    def for_length(samples: int) -> Callable[[], None]:
        counts = np.empty(samples, np.int16)
        pointer = counts.ctypes.data_as(p16)
        overflow = ctypes.c_int16()

        def one_block() -> None:
            if not run(handle, samples, TIMEBASE, 1, None):
                raise RuntimeError("EmulonRunBlock refused")
            while not ready(handle):
                time.sleep(emulon.unit.POLL_SECONDS)
            if read(handle, pointer, None, None, None, ctypes.byref(overflow), samples) != samples:
                raise RuntimeError("EmulonGetValues read short")

        return one_block

    return for_length


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", required=True)
    parser.add_argument("--repeat", type=int, default=15)
    arguments = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="emulon-python-bench-") as folder:
        copy = Path(folder) / "libEmulonReference.so"
        shutil.copyfile(arguments.library, copy)
        reference = plain_ctypes(copy)
        with emulon.open("ZT9B", lib_path=arguments.library) as unit:
            # The private trace's own cost: one call, the same binding, with it and without it.
            traced = unit._library._functions["EmulonGetMinMaxADC"]
            untraced_library = ctypes.CDLL(str(copy))
            untraced = bound_like(untraced_library, traced, "EmulonGetMinMaxADC")
            untraced_handle = untraced_library.EmulonOpenUnit(0)
            call_costs = {"with": float("inf"), "without": float("inf")}
            for _ in range(arguments.repeat):
                call_costs["with"] = min(call_costs["with"], call_cost(traced, unit.handle))
                call_costs["without"] = min(call_costs["without"], call_cost(untraced, untraced_handle))
            unit.channel("A", range="2V", coupling="dc")
            unit.siggen("A", "sine", frequency=1e3, amplitude=1.0)
            runs: Dict[Tuple[str, int], Callable[[], object]] = {}
            for samples in SIZES:
                out = emulon.Capture.allocate("A", samples)
                runs[("ctypes loop", samples)] = reference(samples)
                runs[("block()", samples)] = lambda n=samples: unit.block(n, TIMEBASE)
                runs[("block(out=)", samples)] = lambda n=samples, o=out: unit.block(n, TIMEBASE, out=o)
                runs[("block() + volts", samples)] = lambda n=samples: unit.block(n, TIMEBASE).volts["A"]
            best: Dict[Tuple[str, int], float] = {}
            for _ in range(arguments.repeat):
                for key, run in runs.items():
                    best[key] = min(best.get(key, float("inf")), cpu_of(run, SIZES[key[1]]))

    print(f"\nPython block capture, ZT9B timebase {TIMEBASE}: CPU per block, fastest of {arguments.repeat} rounds")
    print(f"{'call':<16} {'samples':>9} {'us':>10} {'/ ctypes':>9} {'goal':>8}")
    for (name, samples), seconds in best.items():
        ratio = seconds / best[("ctypes loop", samples)]
        goal_limit = GOALS.get((name, samples))
        verdict = "" if goal_limit is None else ("met" if ratio <= goal_limit else "MISSED")
        limit = "" if goal_limit is None else f"<= {goal_limit:g}"
        print(f"{name:<16} {samples:>9} {seconds * 1e6:10.1f} {ratio:9.3f} {limit:>8}  {verdict}")
    for (name, samples), goal_limit in GOALS.items():
        seconds = best[(name, samples)]
        goal(f"python: {name} / ctypes loop, {samples} samples", f"{seconds * 1e6:.1f} us",
             seconds / best[("ctypes loop", samples)], goal_limit)
    print(
        f"one call with the private trace: {call_costs['with'] * 1e9:.0f} ns, without: "
        f"{call_costs['without'] * 1e9:.0f} ns ({call_costs['with'] / call_costs['without']:.3f})"
    )
    for samples in SIZES:
        ratio = best[("block(out=)", samples)] / best[("block()", samples)]
        print(f"block(out=) / block() at {samples}: {ratio:.3f} (goal <= 1)")


if __name__ == "__main__":
    main()
