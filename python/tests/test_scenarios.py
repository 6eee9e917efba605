"""Units opened with a scenario (signals without siggen calls) or a seed (the same captures in every run)."""
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
import pytest

import emulon
from emulon.open_environment import SCENARIO_VARIABLE, SEED_VARIABLE

SQUARE_ON_A = {"version": 1, "models": {"*": {"channels": {"A": {"wave": "square", "frequency": 0, "amplitude": 1.5}}}}}


@pytest.mark.parametrize("as_file", [False, True], ids=["dict", "file"])
def test_a_scenario_gives_the_input_its_signal_and_leaves_the_environment_as_it_was(tmp_path, as_file):
    scenario = SQUARE_ON_A
    if as_file:
        scenario = tmp_path / "scenario.json"
        scenario.write_text(json.dumps(SQUARE_ON_A))
    with emulon.open("ZT3B", scenario=scenario) as unit:
        unit.channel("A", range="2V")
        assert unit.block(100, 5).volts["A"].min() == pytest.approx(1.5, abs=0.02)
    assert SCENARIO_VARIABLE not in os.environ
    with emulon.open("ZT3B") as plain:
        plain.channel("A", range="2V")
        assert plain.block(100, 5).volts["A"].max() == 0.0


def capture(unit):
    unit.channel("A", range="2V")
    unit.siggen("A", "sine", frequency=1e5, amplitude=1.0)
    return unit.block(2000, 5).counts["A"]


def test_the_same_seed_gives_the_same_counts_and_another_seed_others():
    with emulon.open("ZT7DA", seed=1234) as first:
        reference = capture(first)
    with emulon.open("ZT7DA", seed=1234) as again:
        assert np.array_equal(capture(again), reference)
    with emulon.open("ZT7DA", seed=99) as other:
        assert not np.array_equal(capture(other), reference)
    assert SEED_VARIABLE not in os.environ


@pytest.mark.parametrize("seed", [-1, 2**64, 1.5, True])
def test_seeds_the_driver_cannot_take_are_refused(seed):
    with pytest.raises(ValueError, match="a seed is a whole number"):
        emulon.open("ZT9B", seed=seed)


@pytest.mark.parametrize(
    "scenario, where",
    [
        (
            {"version": 1, "models": {"ZT9B": {"channels": {"A": {"frequency": float("nan")}}}}},
            "models.ZT9B.channels.A.frequency is nan",
        ),
        ({"version": 1, "seed": [0, float("-inf")]}, r"seed\[1\] is -inf"),
    ],
)
def test_a_dict_scenario_with_nan_or_infinity_says_json_has_none(tmp_path, monkeypatch, scenario, where):
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path))
    with pytest.raises(ValueError, match=f"scenario: {where}, and JSON has no NaN or infinity"):
        emulon.open("ZT9B", scenario=scenario)
    assert not list(tmp_path.iterdir())


def test_an_unplugged_model_cannot_be_opened_and_the_error_says_why():
    with pytest.raises(emulon.EmulonError, match="unplugged"):
        emulon.open("ZT3A", scenario={"version": 1, "models": {"ZT3A": {"unplugged": True}}})
    emulon.open("ZT3A").close()


@pytest.mark.parametrize(
    "variable, text, reason",
    [
        (SCENARIO_VARIABLE, '{"version": 1,', "the scenario is not JSON: parse error at line 1"),
        (SEED_VARIABLE, "abc", 'EMULON_SEED "abc" is not a whole number'),
    ],
)
def test_a_refused_open_gives_the_library_s_own_reason(tmp_path, monkeypatch, variable, text, reason):
    if variable == SCENARIO_VARIABLE:
        (tmp_path / "broken.json").write_text(text)
        text = str(tmp_path / "broken.json")
    monkeypatch.setenv(variable, text)
    with pytest.raises(emulon.EmulonError) as refused:
        emulon.open("ZT9B")
    assert reason in refused.value.reason
    assert "EMULON_TRACE" not in str(refused.value)


def test_a_refused_open_reads_the_reason_from_the_user_s_own_trace(tmp_path):
    trace = tmp_path / "calls.jsonl"
    script = "import emulon\ntry:\n    emulon.open('ZT9B')\nexcept emulon.EmulonError as e:\n    print(e.reason)\n"
    variables = dict(os.environ, EMULON_TRACE=str(trace), EMULON_SEED="abc", EMULON_LIBRARY=emulon.load().path)
    variables["PYTHONPATH"] = os.path.dirname(os.path.dirname(emulon.__file__))
    shown = subprocess.run([sys.executable, "-c", script], env=variables, capture_output=True, text=True, timeout=60)
    assert 'EMULON_SEED "abc" is not a whole number' in shown.stdout, shown.stderr
    assert '"function":"EmulonOpenUnit"' in trace.read_text()


def faults(*kinds):
    return {"version": 2, "models": {"ZT9B": {"faults": list(kinds)}}}


def test_a_refusal_that_a_fault_causes_names_the_fault():
    scenario = faults({"fail": {"function": "EmulonSetChannel", "calls": [1]}})
    with emulon.open("ZT9B", scenario=scenario) as unit:
        with pytest.raises(emulon.EmulonError, match="injected fault: call 1 of EmulonSetChannel fails") as refused:
            unit.channel("A", range="2V")
        assert not isinstance(refused.value, emulon.UnitUnplugged)
        unit.channel("A", range="2V")  # call 2 succeeds


def test_an_unplugged_unit_raises_unit_unplugged_from_every_call_until_closed():
    with emulon.open("ZT9B", scenario=faults({"unplug": {"after_captures": 1}})) as unit:
        unit.channel("A", range="2V")
        with pytest.raises(emulon.UnitUnplugged, match=r"unit \d+ \(ZT9B\) was unplugged after capture 1"):
            unit.block(1000, 10)  # its own call succeeds; waiting for it finds the unit gone
        with pytest.raises(emulon.UnitUnplugged):
            unit.channel("B", range="1V")
        with pytest.raises(emulon.UnitUnplugged):
            with unit.stream(interval_ms=1) as stream:
                next(iter(stream))
    with emulon.open("ZT9B") as again:  # plugged back in
        again.channel("A", range="2V")
        assert len(again.block(100, 5).counts["A"]) == 100


@pytest.mark.emulon(model="ZT9B", scenario=faults({"fail": {"function": "EmulonGetTimebase", "calls": [1]}}))
def test_the_marker_takes_a_version_2_scenario(emulon_unit):
    with pytest.raises(emulon.EmulonError, match="injected fault"):
        emulon_unit.timebase(10, 1000)


def test_the_private_trace_is_emptied_once_it_grows_past_its_limit(zt9b, monkeypatch):
    from emulon import _trace

    trace = zt9b._library._trace
    if trace._owner is None:
        pytest.skip("the library's trace is the user's (EMULON_TRACE), which is never emptied")
    monkeypatch.setattr(_trace, "_LIMIT", 4096)
    monkeypatch.setattr(_trace, "_CALLS_BETWEEN_LOOKS", 10)
    for _ in range(200):
        zt9b._raw("EmulonReady")
    # Looked at every 10 calls, of lines well under 200 bytes each.
    assert os.fstat(trace._file.fileno()).st_size <= 4096 + 10 * 200
    zt9b.channel("A", range="2V")
    # Emptied at every call now: the refused call's own line, with its reason, must still be read.
    monkeypatch.setattr(_trace, "_LIMIT", 0)
    monkeypatch.setattr(_trace, "_CALLS_BETWEEN_LOOKS", 1)
    with pytest.raises(emulon.EmulonError, match="amplitude 0 V is outside"):
        zt9b.siggen("A", "sine", amplitude=0.0)


def test_a_capture_that_a_fault_holds_names_the_fault_and_not_the_trigger():
    with emulon.open("ZT9B", scenario=faults({"ready": {"never": True}})) as unit:
        unit.channel("A", range="2V")
        with pytest.raises(emulon.EmulonError, match="injected fault: the capture never completes") as refused:
            unit.block(1000, timebase=10, timeout=0.5)
        assert not isinstance(refused.value, emulon.TriggerTimeout)
        assert "hysteresis" not in str(refused.value)
        assert unit.channel("B", range="1V") is None  # stopped, and usable


@pytest.mark.parametrize("inside", ["read", "caller's own error"])
def test_leaving_a_stream_of_an_unplugged_unit_keeps_the_error_that_ended_it(inside):
    with emulon.open("ZT9B", scenario=faults({"unplug": {"after_ms": 50}})) as unit:
        unit.channel("A", range="2V")
        expected = emulon.UnitUnplugged if inside == "read" else KeyError
        with pytest.raises(expected) as ended:
            with unit.stream(interval_ms=1) as stream:
                try:
                    for _ in range(500):  # the unplug comes after about 3 reads
                        stream.read()
                        time.sleep(0.02)
                except emulon.UnitUnplugged:
                    if inside == "read":
                        raise
                    raise KeyError("the caller's own") from None
        if inside == "read":
            assert ended.value.function == "EmulonGetTimesAndValues"


def test_a_dict_scenario_finds_its_recordings_in_the_caller_s_folder(tmp_path, monkeypatch):
    (tmp_path / "level.txt").write_text("# a constant\n0.75\n0.75\n")
    monkeypatch.chdir(tmp_path)
    scenario = {"version": 1, "models": {"ZT9B": {"channels": {"A": {"file": "level.txt", "frequency": 10}}}}}
    with emulon.open("ZT9B", scenario=scenario) as unit:
        unit.channel("A", range="2V")
        assert unit.block(100, 5).volts["A"].mean() == pytest.approx(0.75, abs=0.02)


@pytest.mark.parametrize(
    "entry, reason",
    [
        ({"channelz": {}}, 'scenario (given as a dict): models.ZT9B: unknown key "channelz"'),
        ({"channels": {"A": {"file": "missing.txt"}}}, 'models.ZT9B.channels.A.file: "{folder}/missing.txt" does not'),
    ],
)
def test_a_refused_dict_scenario_is_named_as_given_not_by_its_temporary_file(tmp_path, monkeypatch, entry, reason):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(emulon.EmulonError) as refused:
        emulon.open("ZT9B", scenario={"version": 1, "models": {"ZT9B": entry}})
    assert reason.format(folder=tmp_path) in refused.value.reason
    assert "emulon-scenario-" not in str(refused.value)


#: A 1 kHz sine on A, and B locked at 50 Hz, for ZT9B; a 10 kHz default wave on A of every other model.
SIGNALS = {
    "version": 1,
    "models": {
        "ZT9B": {"channels": {"A": {"wave": "sine", "frequency": 1000}, "B": {"frequency": 50, "locked": True}}},
        "*": {"channels": {"A": {"frequency": 10000}}},
    },
}


@pytest.mark.parametrize("given", ["dict", "file", "variable"])
def test_a_block_without_a_timebase_shows_a_few_periods_of_the_scenario_s_signals(tmp_path, monkeypatch, given):
    scenario = SIGNALS
    if given != "dict":
        scenario = tmp_path / "signals.json"
        scenario.write_text(json.dumps(SIGNALS))
    if given == "variable":
        monkeypatch.setenv(SCENARIO_VARIABLE, str(scenario))
        scenario = None
    for model, channels, slowest in [("ZT9B", "A", 1000), ("ZT9B", "AB", 50), ("ZT3B", "A", 10000)]:
        with emulon.open(model, scenario=scenario) as unit:
            for letter in channels:
                unit.channel(letter, range="2V")
            unit.siggen("B", "sine", frequency=1e5)  # locked on ZT9B: changes nothing
            periods = 2000 * unit.block(2000).interval * slowest
            assert 3 <= periods < 6, (model, channels, periods)
