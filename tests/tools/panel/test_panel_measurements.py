"""The measurements that the API serves and `emulon capture --summary json`
prints, against signals of known shape, on an 8-bit and a 12-bit model."""

import json
import math
import os
import subprocess

import pytest

from conftest import start_panel, stop_panel

KEYS = {"min", "max", "pk_pk", "mean", "rms", "frequency", "period", "rise_time", "fall_time", "duty_cycle"}

PERIODS = 5  # in the window of 1000 samples, exactly: the mean and RMS are of whole periods


def shapes(f):
    """Each signal at f Hz, 1 V peak, and what it measures; None where nothing
    can be had. Rise and fall times are 10 % to 90 %."""
    sine_edge = 2 * math.asin(0.8) / (2 * math.pi * f)
    return [
        ("recorded 25 %", dict(min=-1, max=1, pk_pk=2, mean=-0.5, rms=1, frequency=f, duty_cycle=0.25,
                               rise_time=0, fall_time=0)),
        (f"A:square:{f}Hz:1V", dict(min=-1, max=1, pk_pk=2, mean=0, rms=1, frequency=f, duty_cycle=0.5,
                                    rise_time=0, fall_time=0)),
        (f"A:sine:{f}Hz:1V", dict(min=-1, max=1, pk_pk=2, mean=0, rms=1 / math.sqrt(2), frequency=f,
                                  duty_cycle=0.5, rise_time=sine_edge, fall_time=sine_edge)),
        (f"A:triangle:{f}Hz:1V", dict(min=-1, max=1, pk_pk=2, mean=0, rms=1 / math.sqrt(3), frequency=f,
                                      duty_cycle=0.5, rise_time=0.4 / f, fall_time=0.4 / f)),
        ("A:off", dict(min=0, max=0, pk_pk=0, mean=0, rms=0, frequency=None, duty_cycle=None, rise_time=None,
                       fall_time=None)),
    ]


def check(measured, expected, volts_per_step, interval):
    assert set(measured) == KEYS
    # Levels within two converter steps and the noise (up to 0.25 % of 1 V);
    # times within two samples (the edges fall between them); the frequency
    # within a sample over the periods seen.
    for key in ("min", "max", "pk_pk", "mean", "rms"):
        assert abs(measured[key] - expected[key]) <= 2 * volts_per_step + 0.003, (key, measured)
    for key in ("rise_time", "fall_time"):
        if expected[key] is None:
            assert measured[key] is None, (key, measured)
        else:
            assert abs(measured[key] - expected[key]) <= 2 * interval, (key, measured)
    if expected["frequency"] is None:
        assert measured["frequency"] is None and measured["period"] is None and measured["duty_cycle"] is None
    else:
        assert measured["frequency"] == pytest.approx(expected["frequency"], rel=0.005), measured
        assert measured["period"] == pytest.approx(1 / measured["frequency"])
        assert abs(measured["duty_cycle"] - expected["duty_cycle"]) <= 2 * interval * expected["frequency"], measured


@pytest.fixture(params=["ZT9B", "ZT7QA"])
def model_panel(request, tmp_path):
    """(model, panel, f): f puts exactly PERIODS periods in the first screen's window."""
    model = request.param
    probe = start_panel(model)
    try:
        timebase = int(probe.ok("GET", "/api/settings")["timebase"])
        interval = probe.ok("GET", "/api/unit")["timebases"][timebase]["interval_seconds"]
    finally:
        stop_panel(probe)
    f = PERIODS / (1000 * interval)
    # A 25 % pulse, as a recording over one period (fine enough that its
    # edges fall between two samples).
    (tmp_path / "pulse25.csv").write_text("\n".join(["1"] * 250 + ["-1"] * 750) + "\n")
    scenario = tmp_path / "pulse.json"
    scenario.write_text(json.dumps({"version": 1, "models": {model: {"channels": {
        "A": {"file": "pulse25.csv", "frequency": f}}}}}))
    panel = start_panel(model, "--scenario", str(scenario), "--seed", "2")
    yield model, panel, f
    stop_panel(panel)


def test_measurements_of_signals_of_known_shape(model_panel):
    model, panel, f = model_panel
    bits = 8 if model == "ZT9B" else 12
    panel.ok("PUT", "/api/settings", {"trigger": "none"})
    after = 0
    for signal, expected in shapes(f):
        if not signal.startswith("recorded"):
            panel.ok("PUT", "/api/settings", {"siggen": [signal]})
        panel.ok("POST", "/api/run", {"mode": "single"})
        capture = panel.capture(after)
        after = capture["number"]
        (a,) = capture["channels"]
        check(a["measurements"], expected, 4.0 / 2 ** bits, capture["interval_seconds"])


def test_the_command_lines_summary_gives_the_same_numbers(model_panel):
    model, panel, f = model_panel
    timebase = panel.ok("GET", "/api/settings")["timebase"]
    result = subprocess.run([os.environ["EMULON_PANEL"], "capture", model, "--siggen", f"A:sine:{f}Hz:1V",
                             "--timebase", timebase, "--summary", "json", "-q"],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    summary = json.loads(result.stdout)
    assert summary["model"] == model and summary["samples"] == 1000
    (a,) = summary["channels"]
    check(a["measurements"], shapes(f)[2][1], 4.0 / 2 ** (8 if model == "ZT9B" else 12), summary["interval_seconds"])


def test_no_frequency_for_noise_or_an_aliased_stream(model_panel):
    _, panel, _ = model_panel
    # A stream at 1 ms: A's 1 kHz sine has one sample a period; B carries
    # noise alone (a constant 0 V, and up to 25 mV of noise, on its 100 mV range).
    panel.ok("PUT", "/api/settings", {"channel": ["B:on:range=100mV"], "siggen": ["A:sine:1kHz:1V", "B:sine:0Hz:10V"],
                                      "samples": "200", "interval": "1ms", "trigger": "none"})
    panel.ok("POST", "/api/run", {"mode": "single"})
    noise = panel.capture()["channels"][1]
    assert noise["measurements"]["pk_pk"] > 0.01 and noise["measurements"]["frequency"] is None, noise["measurements"]
    panel.ok("POST", "/api/run", {"mode": "stream"})
    capture = panel.capture()
    for _ in range(30):
        if capture["samples"] >= 150:
            break
        capture = panel.capture(capture["number"])
    assert capture["samples"] >= 150
    for channel in capture["channels"]:
        assert channel["measurements"]["frequency"] is None, channel["measurements"]
        assert channel["measurements"]["duty_cycle"] is None
