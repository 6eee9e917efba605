"""Captures a triggered block of two channels and draws it.

With matplotlib installed, the capture is plotted into capture.png (or shown with --show); without it,
the emulon command-line tool captures the same block and its scope-screen writer draws capture.svg.

    python3 plot_capture.py [--model ZT9B] [--show] [--tool PATH_OF_EMULON]
"""
import argparse
import shutil
import subprocess
import sys
from pathlib import Path

import emulon

SAMPLES = 1000
TIMEBASE = 12  # 4.096 us apart on ZT9B: four periods of 1 kHz
SIGNALS = {"A": ("sine", 1e3, 1.0), "B": ("square", 2e3, 0.5)}
TRIGGER = {"source": "A", "level": 0.0, "direction": "rising", "delay": -50}


def capture(model: str) -> emulon.Capture:
    with emulon.open(model) as unit:
        for letter, (wave, frequency, amplitude) in SIGNALS.items():
            unit.channel(letter, range="2V")
            unit.siggen(letter, wave, frequency=frequency, amplitude=amplitude)
        unit.trigger(TRIGGER["source"], level=TRIGGER["level"], direction=TRIGGER["direction"], delay=TRIGGER["delay"])
        return unit.block(SAMPLES, timebase=TIMEBASE)


def plot(model: str, show: bool) -> str:
    import matplotlib

    if not show:
        matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    block = capture(model)
    figure, axes = plt.subplots(figsize=(9, 4))
    for letter, volts in block.volts.items():
        axes.plot(block.times * 1e3, volts, label=letter)
    axes.axvline(0.0, linestyle=":", color="grey")
    axes.set(xlabel="ms from the trigger", ylabel="V", title=f"{model}, trigger at sample {block.trigger_index}")
    axes.legend()
    if show:
        plt.show()
        return "the screen"
    figure.savefig("capture.png", dpi=100)
    return "capture.png"


def tool_svg(model: str, tool: str) -> str:
    """The same capture through the tool, whose writer draws the scope screen."""
    command = [tool, "capture", model, "--samples", str(SAMPLES), "--timebase", str(TIMEBASE), "-o", "capture.svg"]
    for letter, (wave, frequency, amplitude) in SIGNALS.items():
        command += ["--channel", f"{letter}:range=2V", "--siggen", f"{letter}:{wave}:{frequency:g}Hz:{amplitude:g}V"]
    source, direction, level, delay = TRIGGER["source"], TRIGGER["direction"], TRIGGER["level"], TRIGGER["delay"]
    command += ["--trigger", f"{source}:{direction}:{level:g}V:delay={delay}"]
    subprocess.run(command, check=True)
    return "capture.svg"


def find_tool(given: str) -> str:
    """The emulon tool: as given, on PATH, or in a checkout's build tree."""
    if given:
        return given
    found = shutil.which("emulon")
    if found:
        return found
    root = Path(__file__).resolve().parents[2]
    for folder in ("native", "release"):
        candidate = root / "build" / folder / "tools" / "emulon" / "emulon"
        if candidate.is_file():
            return str(candidate)
    sys.exit("matplotlib is not installed and no emulon tool was found: install one, or name it with --tool")


def main() -> None:
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("--model", default="ZT9B")
    options.add_argument("--show", action="store_true", help="show the plot instead of writing capture.png")
    options.add_argument("--tool", default="", help="the emulon tool, when matplotlib is not installed")
    arguments = options.parse_args()
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        written = tool_svg(arguments.model, find_tool(arguments.tool))
    else:
        written = plot(arguments.model, arguments.show)
    print(f"drew the capture into {written}")


if __name__ == "__main__":
    main()
