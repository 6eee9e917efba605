"""emulon explore on programs with known flaws: the outcome of the fault that shows each flaw, the command
that reproduces it, the shrinking of a pair, Ctrl+C, the report's JUnit XML and the refusals."""
import json
import os
import signal
import subprocess
import time
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pytest

from conftest import LANGUAGES, reproduce, subject, subject_environment, trace_lines

SPIN = 20000
# Quick runs: the unit clock makes captures instant; delays are real time, so short ones.
QUICK = ["--clock", "1000", "--delay-ms", "20", "--calls-per-function", "3", "--spin", str(SPIN)]
# Time limits: a hung run costs one; a Python run starts slower.
TIMEOUT = {"c": "2s", "python": "4s"}

FLAWS = [
    # flaw, the row that shows it, its outcome there
    ("crash", "open refused", "crashed"),
    ("hang", "ready never", "hung"),
    ("spin", "unplug after a capture", "spun"),
    ("leak", "fail EmulonGetValues", "leaked"),
]


def calls_after_fault(trace):
    """The lines after the first injected fault's, counted without parsing them all."""
    text = trace.read_bytes()
    first = text.find(b'"reason":"injected fault:')
    return 0 if first < 0 else text.count(b"\n", first) - 1


def reproduced_outcome(run, cwd, language):
    """The outcome the reproduce command gives when run again, told as the explorer tells it."""
    trace = cwd / "reproduce.trace"
    trace.unlink(missing_ok=True)
    status, stopped, errors = reproduce(run, cwd, trace, 1.5 * float(TIMEOUT[language][:-1]),
                                        enough=lambda trace: calls_after_fault(trace) > SPIN)
    if trace.exists() and calls_after_fault(trace) > SPIN:
        return "spun"
    if stopped:
        return "hung"
    lines = trace_lines(trace) if trace.exists() else []
    if status < 0 or status > 128 or "Sanitizer" in errors or "runtime error:" in errors:
        return "crashed"
    if status != 0:
        return "reported"
    opened = sum(1 for line in lines if line["function"] == "EmulonOpenUnit" and line["result"] > 0)
    closed = sum(1 for line in lines if line["function"] == "EmulonCloseUnit")
    return "leaked" if opened > closed else "handled"


@pytest.mark.parametrize("language", LANGUAGES)
@pytest.mark.parametrize("flaw, row, outcome", FLAWS)
def test_each_flaw_is_found_under_its_fault_and_reproduced(explore, tmp_path, language, flaw, row, outcome):
    result = explore(subject(language, flaw), *QUICK, "-j", "4", "--timeout", TIMEOUT[language])
    assert result.returncode == 1, result.stdout + result.stderr
    runs = result.runs(row)
    assert runs, result.stdout
    assert {run["outcome"] for run in runs} == {outcome}, result.stdout
    # The table on the terminal shows the row, and the run with its command.
    assert any(line.startswith(row) for line in result.stdout.splitlines())
    assert runs[0]["reproduce"] in result.stdout
    assert runs[0]["reproduce"].startswith(f"EMULON_SCENARIO=explore/{runs[0]['schedule']} ")
    assert reproduced_outcome(runs[0], tmp_path, language) == outcome
    # Faults the flaw does not meet are survived: the learning run's path itself is sound.
    assert result.summary["outcomes"]["handled"] > 0


@pytest.mark.parametrize("language", LANGUAGES)
def test_a_sound_program_survives_everything(explore, language):
    result = explore(subject(language, "survive"), *QUICK, "-j", "4", "--timeout", TIMEOUT[language])
    assert result.returncode == 0, result.stdout + result.stderr
    outcomes = result.summary["outcomes"]
    assert outcomes["handled"] > 0 and outcomes["reported"] > 0, outcomes
    assert sum(outcomes[name] for name in ("crashed", "hung", "leaked", "spun")) == 0, result.stdout
    rows = {run["row"] for run in result.summary["runs"]}
    for kind in ("open refused", "unplug after the open", "unplug after a capture", "ready never", "ready late",
                 "fail EmulonRunBlock", "delay EmulonOpenUnit"):
        assert kind in rows


def test_a_failing_pair_is_shrunk_to_its_single_culprit(explore):
    result = explore(subject("c", "leak"), *QUICK, "-j", "4", "--timeout", "2s", "--pairs", "--budget", "1000")
    singles = {run["faults"]: run for run in result.summary["runs"] if run["row"] != "pair"}
    culprit = singles["fail call 1 of EmulonGetValues (ZT9B)"]
    assert culprit["outcome"] == "leaked"
    pairs = [run for run in result.summary["runs"] if run["row"] == "pair"]
    with_culprit = [run for run in pairs if "fail call 1 of EmulonGetValues (ZT9B)" in run["faults"]]
    assert with_culprit
    number = int(culprit["schedule"][len("schedule-"):-len(".json")])
    for run in with_culprit:
        if run["outcome"] == "leaked":
            assert run["culprit"] == number, run
    # A pair of two faults the program survives has no culprit.
    harmless = [run for run in pairs if run["outcome"] in ("handled", "reported")]
    assert harmless and all("culprit" not in run for run in harmless)


def test_the_junit_report_is_read_as_junit(explore):
    result = explore(subject("c", "leak"), *QUICK, "-j", "4", "--timeout", "2s")
    root = ElementTree.parse(result.folder / "junit.xml").getroot()
    assert root.tag == "testsuites"
    (suite,) = root.findall("testsuite")
    cases = suite.findall("testcase")
    assert len(cases) == len(result.summary["runs"]) == int(suite.get("tests"))
    failures = [case for case in cases if case.find("failure") is not None]
    assert len(failures) == int(suite.get("failures")) == sum(
        1 for run in result.summary["runs"] if run["outcome"] in ("crashed", "hung", "leaked", "spun"))
    for case in cases:
        assert case.get("classname").startswith("explore.") and case.get("name") and float(case.get("time")) >= 0
    failure = failures[0].find("failure")
    assert failure.get("type") == "leaked" and failure.text.startswith("EMULON_SCENARIO=")
    # The matrix page links each cell to its runs, and each run to its files.
    page = (result.folder / "index.html").read_text()
    assert 'href="#cell-' in page and 'href="runs/' in page and 'href="schedule-0001.json"' in page
    for run in result.summary["runs"]:
        assert (result.folder / run["schedule"]).exists() and (result.folder / run["stdout"]).exists()


def own_processes(marker):
    """The processes whose command line holds marker."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if marker in (entry / "cmdline").read_bytes():
                found.append(int(entry.name))
        except OSError:
            pass
    return found


@pytest.mark.parametrize("ending", [signal.SIGINT, signal.SIGTERM])
def test_ctrl_c_kills_the_runs_removes_its_folders_and_reports_what_finished(tmp_path, ending):
    # A copy of the subject under a unique name, to find its processes by.
    copy = tmp_path / "interrupted_subject"
    copy.write_bytes(Path(os.environ["EMULON_EXPLORE_SUBJECT"]).read_bytes())
    copy.chmod(0o755)
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    environment = subject_environment()
    environment["TMPDIR"] = str(temporary)
    # One more at a time than the schedules that hang, so that quick runs go on beside the hung two.
    jobs = 3
    explorer = subprocess.Popen(
        [os.environ["EMULON_TOOL"], "explore", "-q", "--report", "explore", *QUICK, "-j", str(jobs), "--timeout", "60s",
         "--", str(copy), "hang"],
        cwd=tmp_path, env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    marker = str(copy).encode()

    def runs_going():
        return set(own_processes(marker)) - {explorer.pid}

    def some_finished():
        # Each run's trace appears as it starts, the learning run's first: one more started than run at a
        # time means one ended, however late in the order the two hung runs come.
        return len(list(temporary.rglob("trace.jsonl"))) > 1 + jobs

    try:
        # Two runs hung for a while (the quick ones end within milliseconds), after some had finished.
        deadline = time.monotonic() + 60
        hung = set()
        while time.monotonic() < deadline:
            going = runs_going()
            if len(going) == 2 and going == hung and some_finished():
                break
            hung = going
            time.sleep(0.3)
        assert len(runs_going()) == 2 and some_finished()
        explorer.send_signal(ending)
        stdout, stderr = explorer.communicate(timeout=30)
    finally:
        explorer.kill()
    assert explorer.returncode == 130, stdout + stderr
    assert runs_going() == set()
    assert list(temporary.iterdir()) == []
    summary = json.loads((tmp_path / "explore" / "summary.json").read_text())
    assert summary["interrupted"] is True
    finished = [run for run in summary["runs"] if run["outcome"] is not None]
    assert finished and len(finished) < len(summary["runs"])
    assert "Interrupted" in stdout
    junit = ElementTree.parse(tmp_path / "explore" / "junit.xml").getroot()
    assert any(case.find("skipped") is not None for case in junit.iter("testcase"))


@pytest.mark.parametrize("command, message", [
    (["true"], "COMMAND made no call of the library"),
    (["sh", "-c", "echo about to fail; exit 3"], "exited with status 3"),
])
def test_commands_that_cannot_be_explored_are_refused(explore, tmp_path, command, message):
    result = explore(command)
    assert result.returncode == 2
    assert message in result.stderr
    if "status" in message:
        assert "about to fail" in result.stderr
    assert result.summary is None


def test_plan_only_lists_the_schedules_and_runs_none(explore):
    result = explore(subject("c", "hang"), "--clock", "1000", "--plan-only", "--calls-per-function", "1")
    assert result.returncode == 0, result.stderr
    listed = [line.split()[0] for line in result.stdout.splitlines() if line.startswith("  schedule-")]
    assert listed and listed[0] == "schedule-0001.json"
    assert "no capture ever ready (ZT9B)" in result.stdout
    assert result.summary is None


def test_a_trace_of_refusals_only_asked_by_the_user_does_not_thin_what_is_learnt(explore):
    # One schedule a kind and function: what is planned, not how often a poll ran, nor how long a wait took.
    options = ["--clock", "1000", "--plan-only", "--calls-per-function", "1"]

    def planned(environment=None):
        result = explore(subject("c", "hang"), *options, environment=environment)
        assert result.returncode == 0, result.stderr
        return {line.split(None, 1)[1] for line in result.stdout.splitlines()
                if line.startswith("  schedule-") and " ms late " not in line}

    environment = subject_environment()
    environment["EMULON_TRACE_REFUSALS_ONLY"] = "1"
    assert planned(environment) == planned()


def test_the_guide_example_is_found_flawed_then_fixed(explore):
    examples = Path(os.environ["EMULON_EXAMPLES"])
    options = ["--clock", "1000", "--delay-ms", "20", "-j", "4"]
    flawed = explore([str(examples / "emulon_explore_capture")], *options, "--timeout", "2s", report="flawed")
    assert flawed.returncode == 1
    assert {run["outcome"] for run in flawed.runs("fail EmulonGetValues")} == {"leaked"}
    assert {run["outcome"] for run in flawed.runs("unplug after a capture")} == {"hung"}
    # The fixed program waits for a capture that never comes twice (a second and a quarter each).
    fixed = explore([str(examples / "emulon_explore_capture_fixed")], *options, "--timeout", "10s", report="fixed")
    assert fixed.returncode == 0, fixed.stdout
    assert {run["outcome"] for run in fixed.summary["runs"]} <= {"handled", "reported"}
