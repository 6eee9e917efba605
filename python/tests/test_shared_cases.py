"""Facts that the tool and this package each state in their own language, held together by one table of
cases (tests/cases/) that runs through both."""
import json
import subprocess

import pytest

import emulon
from emulon._trace import reason_read
from conftest import REPO

CASES = REPO / "tests" / "cases"
TOOL = REPO / "build" / "native" / "tools" / "emulon" / "emulon"
#: How each side names the number of a refusal.
PYTHON_REFUSALS = {"timebases": "0 to {last}", "fastest": "timebase {number} or slower", "memory": "at most {number}"}
TOOL_REFUSALS = {
    "timebases": "has timebases 0 to {last}",
    "fastest": "allows for them is {number}",
    "memory": "holds at most {number}",
}


def cases(name):
    table = json.loads((CASES / name).read_text())["cases"]
    return pytest.mark.parametrize("case", table, ids=[case["name"] for case in table])


def refusal_text(texts, expect):
    return texts[expect["refused"]].format(number=expect["number"], last=expect["number"] - 1)


@cases("block_timebase.json")
def test_a_block_s_timebase_through_the_package(case):
    with emulon.open(case["model"], scenario=case.get("scenario")) as unit:
        for letter in case["channels"]:
            unit.channel(letter, range="2V")
        for letter, frequency in case.get("signals", {}).items():
            unit.siggen(letter, "sine", frequency=frequency, amplitude=1.0)
        expect = case["expect"]
        if "timebase" in expect:
            capture = unit.block(case["samples"], case.get("timebase"))
            assert capture.interval == unit.timebase(expect["timebase"], case["samples"]).interval
        else:
            with pytest.raises(emulon.EmulonError) as refused:
                unit.block(case["samples"], case.get("timebase"))
            assert refused.value.allowed == refusal_text(PYTHON_REFUSALS, expect), str(refused.value)


@pytest.mark.skipif(not TOOL.is_file(), reason="the tool is not built")
@cases("block_timebase.json")
def test_a_block_s_timebase_through_the_tool(case, tmp_path):
    command = [str(TOOL), "capture", case["model"], "-q", "--samples", str(case["samples"])]
    command += [f"--channel={letter}:range=2V" for letter in case["channels"]]
    command += [f"--siggen={letter}:sine:{frequency}Hz:1V" for letter, frequency in case.get("signals", {}).items()]
    if "timebase" in case:
        command += ["--timebase", str(case["timebase"])]
    if "scenario" in case:
        (tmp_path / "scenario.json").write_text(json.dumps(case["scenario"]))
        command += ["--scenario", str(tmp_path / "scenario.json")]
    command += ["-o", str(tmp_path / "capture.csv")]
    result = subprocess.run(command, capture_output=True, text=True, timeout=120)
    expect = case["expect"]
    if "timebase" in expect:
        assert result.returncode == 0, result.stderr
        metadata = json.loads((tmp_path / "capture.csv.json").read_text())
        assert metadata["capture"]["timebase"] == expect["timebase"]
    else:
        assert result.returncode == 3, result.stderr
        assert refusal_text(TOOL_REFUSALS, expect) in result.stderr


@cases("trace_reasons.json")
def test_a_refusal_s_reason_read_back_from_the_trace(case, tmp_path):
    path = tmp_path / "calls.jsonl"
    path.write_bytes(b"")
    with open(path, "rb") as reader:
        for step in case["steps"]:
            if "write" in step:
                with open(path, "ab") as writer:
                    writer.write(step["write"].encode())
            elif "empty" in step:
                path.write_bytes(b"")
            else:
                assert reason_read(reader, step["ask"], thread=7) == step["reason"], step
