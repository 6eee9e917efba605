"""Wall time of `emulon explore` on the guide's example, with the unit clock and (computed) without it, and
the explorer's own cost per run beside the runs made directly.

    python3 bench/explore_bench.py --tool build/bench/tools/emulon/emulon --examples build/bench/examples

The example makes four captures of about a second of unit time each, in 19 calls of 10 functions; at
--clock 1000 each is ready in about a millisecond. Without the clock every run would also wait out its
captures in real time: the figure without it is each run's measured time plus that wait, over the same
schedules, or, where more, the schedules planned without the clock (the program polls EmulonReady more, so
more of its calls are failed one by one) times the program's own time alone.
"""
from __future__ import annotations

import argparse
import json
import os
import subprocess
import tempfile
import time
from pathlib import Path

JOBS = 2


def explore(tool, command, report, *options):
    start = time.monotonic()
    result = subprocess.run([tool, "explore", "-q", "--report", str(report), *options, "--", *command],
                            capture_output=True, text=True)
    seconds = time.monotonic() - start
    if result.returncode not in (0, 1):
        raise SystemExit(f"emulon explore failed ({result.returncode}): {result.stderr}")
    return seconds, json.loads((report / "summary.json").read_text())


def run_alone(command, scenario=None):
    environment = {key: value for key, value in os.environ.items() if not key.startswith("EMULON_")}
    with tempfile.TemporaryDirectory() as folder:
        environment["EMULON_TRACE"] = os.path.join(folder, "trace.jsonl")
        if scenario:
            environment["EMULON_SCENARIO"] = str(scenario)
        start = time.monotonic()
        subprocess.run(command, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--examples", required=True, type=Path)
    arguments = parser.parse_args()
    example = [str(arguments.examples / "emulon_explore_capture_fixed")]

    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        clocked, summary = explore(arguments.tool, example, folder / "clocked", "--clock", "1000", "-j", str(JOBS))
        runs = [run for run in summary["runs"] if run["outcome"]]
        unclocked_run = run_alone(example)
        clocked_run = min(run_alone(example, folder / "clocked" / "schedule-0001.json") for _ in range(3))
        wait = unclocked_run - clocked_run
        without = sum(run["seconds"] + wait for run in runs) / JOBS
        # Without the clock the program polls more, and more of its calls are failed one by one.
        plan = subprocess.run([arguments.tool, "explore", "--plan-only", "--", *example], capture_output=True,
                              text=True, check=True).stdout
        unclocked_schedules = sum(1 for line in plan.splitlines() if line.startswith("  schedule-"))
        without = max(without, unclocked_schedules * unclocked_run / JOBS)
        print(f"explore of the example, {len(runs)} single faults, -j {JOBS}, --clock 1000: {clocked:.1f} s "
              f"(goal <= 15 s)")
        print(f"  the same without the clock (computed: {unclocked_schedules} schedules planned without it, each run "
              f"at least the {unclocked_run:.1f} s of the program alone): at least {without / 60:.1f} min (goal >= 10 min); "
              f"ratio {without / clocked:.0f}x")
        delays = sum(run["seconds"] for run in runs if run["row"].startswith("delay "))
        print(f"  of the runs' {sum(run['seconds'] for run in runs):.1f} s in all, {delays:.1f} s are the one-second "
              "delays (real time, as the program's own time-outs are)")
        faster, _ = explore(arguments.tool, example, folder / "short", "--clock", "1000", "-j", str(JOBS),
                            "--delay-ms", "100")
        print(f"  with --delay-ms 100: {faster:.1f} s")

        # The explorer's own cost: one run at a time, against the same runs made directly.
        subject = example
        wall, summary = explore(arguments.tool, subject, folder / "overhead", "--clock", "1000", "-j", "1",
                                "--delay-ms", "0")
        runs = [run for run in summary["runs"] if run["outcome"]]
        learning = folder / "learning.json"
        learning.write_text('{"version": 2, "models": {"*": {"clock": 1000}}}')
        learn = run_alone(subject, learning)
        direct = sum(run_alone(subject, folder / "overhead" / run["schedule"]) for run in runs)
        overhead_ms = (wall - learn - direct) / len(runs) * 1e3
        print(f"explorer's own time per run: {overhead_ms:.1f} ms beyond the {direct / len(runs) * 1e3:.1f} ms of "
              f"running the same schedule directly ({len(runs)} runs, -j 1; goal <= 20 ms)")


if __name__ == "__main__":
    main()
