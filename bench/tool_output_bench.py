"""CPU of `emulon capture` writing each format, beside references measured in the same run.

The references: an in-process read of the same block through the library (the tool's work without
the tool), the tool's own start (`emulon --version`), and sigrok-cli's demo driver writing the same
number of samples as WAV. Each figure is the fastest of --repeat interleaved runs, the one least
disturbed by other load, and is printed as a ratio to its reference with the goal beside it.

    python3 bench/tool_output_bench.py --tool build/bench/tools/emulon/emulon \
        --library build/bench/src/libEmulon.so
"""
from __future__ import annotations

import argparse
import ctypes
import mmap
import os
import shutil
import sys
import tempfile
import time
from pathlib import Path
from typing import Callable, Dict, List, Optional, Sequence

import numpy as np
from goal_table import goal

MODEL = "ZT9B"
SAMPLES = 4_194_304
PEER_SAMPLES = (10_000, 1_000_000, 4_000_000)
SIGNAL = ("--siggen", "A:sine:1kHz:1V")


def process_cpu(command: Sequence[str], stdout_path: str = os.devnull, attempts: int = 1) -> float:
    """User plus system seconds of one run of command, its stdout sent to stdout_path.

    attempts: runs allowed in all, for a peer that now and then crashes as it exits.
    """
    for attempt in range(attempts):
        seconds = _run_once(command, stdout_path, last=attempt == attempts - 1)
        if seconds is not None:
            return seconds
    raise AssertionError("unreachable")


def _run_once(command: Sequence[str], stdout_path: str, last: bool) -> Optional[float]:
    with open(stdout_path, "wb") as stdout, open(os.devnull, "wb") as stderr:
        actions = [
            (os.POSIX_SPAWN_DUP2, stdout.fileno(), 1),
            (os.POSIX_SPAWN_DUP2, stderr.fileno(), 2),
        ]
        pid = os.posix_spawn(command[0], list(command), os.environ, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        if not last:
            return None
        raise SystemExit(f"{' '.join(command)} failed with {os.waitstatus_to_exitcode(status)}")
    return usage.ru_utime + usage.ru_stime


def fastest(runs: Dict[str, Callable[[], float]], repeat: int) -> Dict[str, float]:
    """Each callable's smallest result over repeat rounds, the rounds interleaving the callables."""
    best: Dict[str, float] = {}
    for _ in range(repeat):
        for name, run in runs.items():
            best[name] = min(best.get(name, float("inf")), run())
    return best


class InProcessRead:
    """The block the tool captures, read in this process: the CPU of the library's own work."""

    def __init__(self, library: str, samples: int) -> None:
        sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "python"))
        import emulon  # noqa: E402  (the package of this tree, against the library given)

        self.unit = emulon.open(MODEL, lib_path=library)
        self.unit.channel("A", range="2V", coupling="dc")
        self.unit.siggen("A", "sine", frequency=1e3, amplitude=1.0)
        self.samples = samples
        self.timebase = next(t for t in range(self.unit.info.timebases) if self._fits(t))
        self.counts = np.empty(samples, np.int16)

    def _fits(self, timebase: int) -> bool:
        try:
            self.unit.timebase(timebase, self.samples)
            return True
        except Exception:
            return False

    def _armed(self) -> None:
        library, handle = self.unit._library, self.unit.handle
        library.call("EmulonRunBlock", handle, self.samples, self.timebase, 1, None)
        while not library.raw("EmulonReady", handle):
            time.sleep(0.001)

    def read(self, fresh: bool) -> float:
        """CPU of one EmulonGetValues of the block, as the tool makes it. fresh: into new memory, as a
        program that captures once reads (the kernel's first touch of each page is a good part of the
        cost); else into an array read into before."""
        self._armed()
        start = time.process_time()
        memory = mmap.mmap(-1, self.counts.nbytes) if fresh else None
        counts = np.frombuffer(memory, np.int16) if memory is not None else self.counts
        pointer = counts.ctypes.data_as(ctypes.POINTER(ctypes.c_int16))
        self.unit._library.call("EmulonGetValues", self.unit.handle, pointer, None, None, None, None, self.samples)
        return time.process_time() - start  # the mapping goes with its last reference, at the return


def capture_command(tool: str, samples: int, fmt: str, output: str = "-") -> List[str]:
    return [tool, "capture", MODEL, *SIGNAL, "--samples", str(samples), "--quiet", "-o", output, "--format", fmt]


def sigrok_command(sigrok: str, samples: int) -> List[str]:
    # At its default 200 kHz the demo driver paces itself in real time (4e6 samples take 20 s) and,
    # in sigrok-cli 0.7, mostly aborts with a double free at the end of such long runs; at 100 MHz it
    # delivers at once, for much the same CPU.
    return [
        sigrok,
        "--driver",
        "demo:analog_channels=1:logic_channels=0",
        "--config",
        "samplerate=100m",
        "--samples",
        str(samples),
        "-O",
        "wav",
    ]


def peer_figures(tool: str, sigrok: Optional[str], folder: str, repeat: int) -> Dict[str, float]:
    """Both programs' CPU at each N, each writing a file (sigrok-cli 0.7 now and then aborts as it
    ends, more often when its output is not a regular file: a failed run is repeated)."""
    if not sigrok:
        return {}
    raw, wav = str(Path(folder) / "peer.raw"), str(Path(folder) / "peer.wav")
    peer: Dict[str, Callable[[], float]] = {}
    for n in PEER_SAMPLES:
        peer[f"emulon {n}"] = lambda n=n: process_cpu(capture_command(tool, n, "raw"), raw)
        peer[f"sigrok {n}"] = lambda n=n: process_cpu(sigrok_command(sigrok, n), wav, attempts=5)
    return fastest(peer, repeat)


def line(goal_name: str, figure: str, ratio: float, limit: float) -> None:
    verdict = "met" if ratio <= limit else "MISSED"
    print(f"{goal_name:<44} {figure:>24} {ratio:>9.3f} {'<= ' + format(limit, 'g'):>8}  {verdict}")
    goal(f"tool: {goal_name}", figure, ratio, limit)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--sigrok", default=shutil.which("sigrok-cli"))
    parser.add_argument("--repeat", type=int, default=5)
    arguments = parser.parse_args()
    tool = str(Path(arguments.tool).resolve())

    read = InProcessRead(str(Path(arguments.library).resolve()), SAMPLES)
    with tempfile.TemporaryDirectory() as folder:
        svg = str(Path(folder) / "screen.svg")
        runs: Dict[str, Callable[[], float]] = {
            "version": lambda: process_cpu([tool, "--version"]),
            "read": lambda: read.read(fresh=True),
            "read_warm": lambda: read.read(fresh=False),
            "raw": lambda: process_cpu(capture_command(tool, SAMPLES, "raw")),
            "npy": lambda: process_cpu(capture_command(tool, SAMPLES, "npy")),
            "csv": lambda: process_cpu(capture_command(tool, SAMPLES, "csv")),
            "svg": lambda: process_cpu(capture_command(tool, SAMPLES, "svg", svg)),
        }
        cpu = fastest(runs, arguments.repeat)
        svg_bytes = os.path.getsize(svg)
        peer_cpu = peer_figures(tool, arguments.sigrok, folder, arguments.repeat)

    print(f"\nemulon capture {MODEL}, {SAMPLES} samples of one channel: process CPU, fastest of {arguments.repeat}")
    for name, seconds in cpu.items():
        print(f"  {name:<12} {seconds * 1e3:9.1f} ms")
    print(f"\n{'goal':<44} {'figure':>24} {'ratio':>9} {'goal':>8}")
    line("raw / (in-process read + tool start)", f"{cpu['raw'] * 1e3:.1f} ms", cpu["raw"] / (cpu["read"] + cpu["version"]), 1.3)
    line("raw / (read into a touched buffer + start)", f"{cpu['raw'] * 1e3:.1f} ms",
         cpu["raw"] / (cpu["read_warm"] + cpu["version"]), 1.3)
    csv_ns = (cpu["csv"] - cpu["raw"]) / SAMPLES * 1e9
    line("csv ns/row beyond raw / 12 ns", f"{csv_ns:.1f} ns/row", csv_ns / 12.0, 1.0)
    line("npy / raw", f"{cpu['npy'] * 1e3:.1f} ms", cpu["npy"] / cpu["raw"], 1.2)
    svg_ms = (cpu["svg"] - cpu["raw"]) * 1e3
    line("svg beyond the raw capture / 50 ms", f"{svg_ms:.1f} ms", svg_ms / 50.0, 1.0)
    line("svg size / 1 MB", f"{svg_bytes} bytes", svg_bytes / 1e6, 1.0)

    if not peer_cpu:
        print("\nsigrok-cli not found: no peer figures")
        return
    print()
    for n in PEER_SAMPLES:
        emulon_ms, sigrok_ms = peer_cpu[f"emulon {n}"] * 1e3, peer_cpu[f"sigrok {n}"] * 1e3
        line(f"raw capture / sigrok-cli demo wav, N={n}", f"{emulon_ms:.1f} / {sigrok_ms:.1f} ms", emulon_ms / sigrok_ms, 0.45)


if __name__ == "__main__":
    main()
