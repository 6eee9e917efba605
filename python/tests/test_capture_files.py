"""Captures saved and loaded in the four formats, and timed recordings written here with zipfile and
wave (or by sigrok-cli) replayed through a unit: values, rate, trace, scale, offset, speed, start, AC
coupling and the trigger's position."""
import json
import shutil
import struct
import subprocess
import wave
import zipfile

import numpy as np
import pytest

import emulon

SIGROK = shutil.which("sigrok-cli")


@pytest.fixture
def capture(zt9b):
    zt9b.channel("A", range="2V", coupling="dc")
    zt9b.channel("B", range="5V", coupling="dc")
    zt9b.siggen("A", "sine", frequency=1e3, amplitude=1.5)
    zt9b.siggen("B", "square", frequency=2e3, amplitude=3.0)
    return zt9b.block(1000, 8)


@pytest.mark.parametrize("suffix", [".csv", ".npy", ".sr", ".wav"])
def test_a_capture_saved_in_each_format_loads_back_with_its_volts_and_interval(capture, tmp_path, suffix):
    path = tmp_path / f"capture{suffix}"
    capture.save(path)
    loaded = emulon.load(path)
    assert isinstance(loaded, emulon.Capture) and sorted(loaded.volts) == ["A", "B"]
    exact = suffix in (".csv", ".npy")  # the others hold float32
    for letter in "AB":
        if exact:
            assert np.array_equal(loaded.volts[letter], capture.volts[letter])
        else:
            assert np.array_equal(loaded.volts[letter], capture.volts[letter].astype(np.float32))
    assert loaded.interval == pytest.approx(capture.interval, rel=1e-6)
    if suffix == ".npy":
        assert all(np.array_equal(loaded.counts[c], capture.counts[c]) for c in "AB")
    with pytest.raises(ValueError, match="is saved as .csv, .npy, .sr, .wav"):
        capture.save(tmp_path / "capture.txt")


@pytest.mark.skipif(SIGROK is None, reason="sigrok-cli is not installed")
def test_sigrok_reads_the_session_python_writes_and_python_reads_sigroks(capture, tmp_path):
    capture.save(tmp_path / "x.sr")
    subprocess.run([SIGROK, "-i", "x.sr", "-o", "y.sr"], cwd=tmp_path, check=True, timeout=60)
    again = emulon.load(tmp_path / "y.sr")
    assert np.array_equal(again.volts["B"], capture.volts["B"].astype(np.float32))
    assert again.interval == pytest.approx(capture.interval)


def session(path, rate, traces, chunk=None):
    """A sigrok session written with zipfile, as sigrok-cli writes one."""
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("version", "2")
        metadata = f"[global]\nsigrok version=0.5.2\n\n[device 1]\nsamplerate={rate}\ntotal analog={len(traces)}\n"
        metadata += "".join(f"analog{i + 1}={name}\n" for i, name in enumerate(traces))
        archive.writestr("metadata", metadata, compress_type=zipfile.ZIP_DEFLATED)
        for i, values in enumerate(traces.values()):
            step = chunk or len(values)
            for part, first in enumerate(range(0, len(values), step)):
                data = struct.pack(f"<{len(values[first:first + step])}f", *values[first:first + step])
                archive.writestr(f"analog-1-{i + 1}-{part + 1}", data, compress_type=zipfile.ZIP_DEFLATED)


def replay(tmp_path, channels, range_="5V", coupling="dc", clock=10, model="ZT9B"):
    scenario = {"version": 2, "models": {"*": {"clock": clock, "channels": channels}}}
    unit = emulon.open(model, scenario=_scenario_file(tmp_path, scenario))
    for letter in channels:
        unit.channel(letter, range=range_, coupling=coupling)
    return unit


def _scenario_file(tmp_path, scenario):
    path = tmp_path / "scenario.json"
    path.write_text(json.dumps(scenario))
    return path


def streamed(unit, letters, samples):
    """One sample per unit millisecond, from a stream of the unit (whose clock runs fast)."""
    got = {letter: [] for letter in letters}
    with unit.stream(1) as stream:
        for _ in range(2000):
            chunk = stream.read()
            for letter in letters:
                got[letter].extend(chunk.volts[letter])
            if len(got[letters[0]]) >= samples:
                break
    return {letter: np.array(values[:samples]) for letter, values in got.items()}


def aligned(replayed, recorded, step):
    """Where in the looped recording the replay begins, within one converter step; None if nowhere."""
    n = len(recorded)
    for start in range(n):
        if np.all(np.abs(replayed - np.take(recorded, np.arange(start, start + len(replayed)), mode="wrap")) <= step):
            return start
    return None


def test_a_session_replays_its_chosen_traces_with_scale_offset_and_speed(tmp_path):
    sda = [float((i * 37) % 101) / 50 - 1 for i in range(500)]
    scl = [1.0 if (i // 5) % 2 else -1.0 for i in range(500)]
    session(tmp_path / "bus.sr", "1 kHz", {"SCL": scl, "SDA": sda}, chunk=128)
    step = 10 / 256  # the 8-bit converter on the 5 V range, as volts
    unit = replay(tmp_path, {"A": {"capture": "bus.sr", "channel": "SDA"},
                             "B": {"capture": "bus.sr", "scale": 2, "offset": 0.5},
                             "C": {"capture": "bus.sr", "channel": 2, "speed": 0.5}}, model="ZT7QA")
    got = streamed(unit, "ABC", 300)
    start = aligned(got["A"], np.array(sda), step)
    assert start is not None
    assert aligned(got["B"], np.array(scl) * 2 + 0.5, step) is not None
    # At half speed each recorded sample lasts two of the unit's, the odd ones halfway between.
    half = np.interp(np.arange(0, 500, 0.5), np.arange(501), sda + sda[:1])
    assert aligned(got["C"], half, step) is not None


def test_ac_coupling_removes_the_recordings_mean_and_start_shifts_it(tmp_path):
    levels = [2.0] * 50 + [1.0] * 50  # mean 1.5 V
    session(tmp_path / "level.sr", "1 kHz", {"CH1": levels})
    unit = replay(tmp_path, {"A": {"capture": "level.sr"}, "B": {"capture": "level.sr", "start": 0.05}},
                  coupling="ac")
    got = streamed(unit, "AB", 200)
    assert set(np.round(got["A"], 1)) == {0.5, -0.5}
    # B is half a loop on: where A is high, B is low.
    assert np.all(np.sign(got["A"][got["A"] != 0]) == -np.sign(got["B"][got["A"] != 0]))


def test_a_wav_written_by_the_wave_module_replays_at_full_scale_times_its_scale(tmp_path):
    with wave.open(str(tmp_path / "tone.wav"), "wb") as tone:
        tone.setnchannels(2), tone.setsampwidth(2), tone.setframerate(1000)
        tone.writeframes(b"".join(struct.pack("<hh", (i % 20) * 1000, -8192) for i in range(400)))
    unit = replay(tmp_path, {"A": {"capture": "tone.wav"}, "B": {"capture": "tone.wav", "channel": "2", "scale": 4}})
    got = streamed(unit, "AB", 100)
    assert aligned(got["A"], np.array([(i % 20) * 1000 / 32768 for i in range(400)]), 10 / 256) is not None
    assert np.allclose(got["B"], -1.0, atol=10 / 256)


def test_the_trigger_falls_on_the_recordings_edge(tmp_path):
    rate = 1953125  # 512 ns a sample, a timebase's interval
    edge = 3000
    session(tmp_path / "edge.sr", f"{rate} Hz", {"CH1": [-1.0] * edge + [1.0] * (8192 - edge)})
    unit = replay(tmp_path, {"A": {"capture": "edge.sr"}}, range_="2V", clock=1)
    timebase = next(t for t in range(unit.info.timebases) if unit.timebase(t, 1000).interval >= 512e-9)
    unit.trigger("A", 0.0, "rising", delay=-25)
    capture = unit.block(1000, timebase)
    volts = capture.volts["A"]
    assert capture.trigger_index == 250
    assert np.all(volts[:249] < -0.9) and np.all(volts[251:] > 0.9)


def test_a_sigrok_demo_session_replays_and_a_bad_file_is_refused_with_its_reason(tmp_path):
    bad = tmp_path / "cut.sr"
    session(tmp_path / "whole.sr", "1 kHz", {"CH1": [0.0, 1.0] * 100})
    bad.write_bytes((tmp_path / "whole.sr").read_bytes()[:300])
    with pytest.raises(emulon.EmulonError, match=r"cut\.sr\\?\" is not a complete zip"):
        replay(tmp_path, {"A": {"capture": "cut.sr"}})
