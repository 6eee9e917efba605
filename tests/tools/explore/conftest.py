"""The explorer run as a user runs it, on small programs with known flaws.

EMULON_TOOL names the emulon program, EMULON_EXPLORE_SUBJECT the C subject, EMULON_LIBRARY the library the
Python subject loads, EMULON_EXAMPLES the folder of the built examples, EMULON_EXPLORE_LANGUAGES the
subjects' languages ("c python" by default).
"""
import json
import os
import shlex
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

HERE = Path(__file__).parent
PYTHON_SUBJECT = HERE / "subjects" / "flawed_subject.py"
# A sanitizer's library cannot be loaded into Debian's Python: there the C programs only.
LANGUAGES = os.environ.get("EMULON_EXPLORE_LANGUAGES", "c python").split()
# Generous: a loaded machine stretches every run; nothing here waits for its limit but the hung runs.
RUN_SECONDS = 120


def subject(language, flaw):
    """The command line of a subject."""
    if language == "c":
        return [os.environ["EMULON_EXPLORE_SUBJECT"], flaw]
    return [sys.executable, str(PYTHON_SUBJECT), flaw]


def subject_environment():
    environment = dict(os.environ)
    python = str(Path(os.environ["EMULON_PYTHON_PACKAGE"]))
    environment["PYTHONPATH"] = os.pathsep.join(filter(None, [python, environment.get("PYTHONPATH")]))
    for name in ("EMULON_SCENARIO", "EMULON_TRACE", "EMULON_SEED"):
        environment.pop(name, None)
    return environment


class Exploration:
    def __init__(self, process, folder):
        self.returncode = process.returncode
        self.stdout = process.stdout
        self.stderr = process.stderr
        self.folder = folder
        summary = folder / "summary.json"
        self.summary = json.loads(summary.read_text()) if summary.exists() else None

    def runs(self, row):
        return [run for run in self.summary["runs"] if run["row"] == row]


@pytest.fixture
def explore(tmp_path):
    """Runs `emulon explore` in tmp_path with a report in tmp_path/explore."""

    def run(command, *options, report="explore", environment=None):
        arguments = [os.environ["EMULON_TOOL"], "explore", "-q", "--report", report, *options, "--", *command]
        process = subprocess.run(arguments, cwd=tmp_path, env=environment or subject_environment(), capture_output=True,
                                 text=True, timeout=RUN_SECONDS)
        return Exploration(process, tmp_path / report)

    return run


def reproduce(run, cwd, trace, seconds, enough):
    """Runs a reproduce command through the shell, as a user pastes it, until it ends, seconds pass or
    enough(trace) holds; (status, stopped, its stderr)."""
    environment = subject_environment()
    environment["EMULON_TRACE"] = str(trace)
    errors = Path(cwd) / "reproduce.stderr"
    with open(errors, "wb") as stderr:
        process = subprocess.Popen(["sh", "-c", run["reproduce"]], cwd=cwd, env=environment,
                                   stdout=subprocess.DEVNULL, stderr=stderr, start_new_session=True)
    status, stopped = None, True
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            status, stopped = process.wait(timeout=0.2), False
            break
        except subprocess.TimeoutExpired:
            if trace.exists() and enough(trace):
                break
    if stopped:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
    return status, stopped, errors.read_text(errors="replace")


def trace_lines(trace):
    return [json.loads(line) for line in Path(trace).read_text().splitlines() if line.strip()]
