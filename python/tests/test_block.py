"""Block captures, checked in volts."""
import ctypes

import numpy as np
import pytest

import emulon
from emulon import TimeUnit

MODELS = emulon.models()


def timebase_near(unit, interval, samples):
    """The first timebase whose interval reaches the wanted one."""
    return next(t for t in range(unit.info.timebases) if unit.timebase(t, samples).interval >= interval)


@pytest.mark.parametrize("model", MODELS)
def test_every_model_captures_a_sine_of_the_set_amplitude_and_frequency(model):
    with emulon.open(model) as unit:
        unit.channel("A", range="1V")
        unit.siggen("A", "sine", frequency=1e3, amplitude=0.5)
        timebase = timebase_near(unit, 5e-6, 1000)
        capture = unit.block(1000, timebase)
        volts = capture.volts["A"]
        step = 1.0 / 128
        assert volts.max() == pytest.approx(0.5, abs=step + 0.002)
        assert volts.min() == pytest.approx(-0.5, abs=step + 0.002)
        # Rising zero crossings count the periods, which ties the signal to the time axis.
        crossings = np.count_nonzero((volts[:-1] < 0) & (volts[1:] >= 0))
        duration = capture.times[-1] - capture.times[0] + capture.interval
        assert abs(crossings - duration * 1e3) <= 1
        assert np.allclose(np.diff(capture.times), capture.interval)
        assert capture.overflow == set() and capture.trigger_index is None and capture.times[0] == 0


@pytest.mark.parametrize("coupling, high, low", [("dc", 0.75, -0.25), ("ac", 0.5, -0.5)])
def test_coupling_decides_whether_the_offset_is_seen(zt9b, coupling, high, low):
    zt9b.channel("A", range="1V", coupling=coupling)
    zt9b.siggen("A", "square", frequency=1e4, amplitude=0.5, offset=0.25)
    volts = zt9b.block(1000, 8).volts["A"]
    assert volts.max() == pytest.approx(high, abs=0.01)
    assert volts.min() == pytest.approx(low, abs=0.01)


def test_a_signal_beyond_full_scale_clips_and_reports_its_channel(zt9b):
    zt9b.channel("A", range="2V")
    zt9b.channel("B", range="5V")
    for letter in "AB":
        zt9b.siggen(letter, "sine", frequency=1e4, amplitude=3.0)
    capture = zt9b.block(1000, 8)
    assert capture.overflow == {"A"}
    assert capture.volts["A"].max() == pytest.approx(2.0, abs=1e-4)
    assert capture.volts["A"].min() == -2.0
    assert capture.volts["B"].max() == pytest.approx(3.0, abs=0.05)


@pytest.mark.parametrize("direction", ["rising", "falling"])
@pytest.mark.parametrize("delay", [-100, -50, 0, 50])
def test_the_trigger_sample_is_at_time_zero_and_crosses_the_level(zt9b, direction, delay):
    zt9b.channel("A", range="2V")
    # About 2.5 converter steps from one sample to the next around the level.
    zt9b.siggen("A", "sine", frequency=1e5, amplitude=1.0)
    zt9b.trigger("A", level=0.2, direction=direction, delay=delay)
    capture = zt9b.block(1000, 6)
    assert capture.trigger_index == -delay * 10
    assert capture.times[0] == pytest.approx(delay * 10 * capture.interval)
    if 0 < capture.trigger_index < 1000:
        volts = capture.volts["A"]
        before, at = volts[capture.trigger_index - 1], volts[capture.trigger_index]
        # Counts are rounded down, so a quantised value lies up to one step below the true one.
        step = 2.0 / 128
        if direction == "rising":
            assert before < 0.2 < at + step
        else:
            assert at <= 0.2 < before + step


def test_times_agree_with_the_library_where_its_time_units_are_exact():
    with emulon.open("ZT1B") as unit:
        unit.channel("A", range="2V")
        unit.siggen("A", "triangle", frequency=2e5, amplitude=1.0)
        unit.trigger("A", level=0.0, delay=-30)
        capture = unit.block(1000, 0)
        library_times = np.empty(1000, np.int32)
        unit._library.call(
            "EmulonGetTimesAndValues",
            unit.handle,
            library_times.ctypes.data_as(ctypes.POINTER(ctypes.c_int32)),
            None,
            None,
            None,
            None,
            None,
            TimeUnit.PS,
            1000,
        )
        assert capture.interval == pytest.approx(10e-9)
        assert np.array_equal(np.round(capture.times / TimeUnit.PS.seconds).astype(np.int64), library_times)


def test_out_is_filled_in_place(zt9b):
    zt9b.channel("A", range="1V")
    zt9b.siggen("A", "sine", frequency=0.0, amplitude=0.1, offset=0.3)
    out = emulon.Capture.allocate("A", 500)
    arrays = (out.times, out.counts["A"], out.volts["A"])
    assert zt9b.block(500, 5, out=out) is out
    assert out.volts["A"].mean() == pytest.approx(0.3, abs=0.01)
    zt9b.siggen("A", "sine", frequency=0.0, amplitude=0.1, offset=-0.3)
    zt9b.block(500, 5, out=out)
    assert all(a is b for a, b in zip(arrays, (out.times, out.counts["A"], out.volts["A"])))
    assert out.volts["A"].mean() == pytest.approx(-0.3, abs=0.01)


def test_volts_of_each_capture_into_the_same_arrays_follow_its_range(zt9b):
    zt9b.siggen("A", "sine", frequency=0.0, amplitude=0.1, offset=0.3)
    out = emulon.Capture.allocate("A", 500)
    volts = out.volts["A"]
    for range_name in ("1V", "5V"):
        zt9b.channel("A", range=range_name)
        zt9b.block(500, 5, out=out)
        assert out.volts["A"] is volts
        assert volts.mean() == pytest.approx(0.3, abs=0.05)


def test_times_are_made_once_per_shape_and_shared_read_only(zt9b):
    zt9b.channel("A", range="1V")
    first = zt9b.block(500, 5)
    assert zt9b.block(500, 5).times is first.times
    with pytest.raises(ValueError):
        first.times[0] = 1.0
    zt9b.trigger("A", level=0.0, delay=-20, auto_ms=1)
    moved = zt9b.block(500, 5)
    assert moved.times is not first.times
    assert moved.times[0] == pytest.approx(-100 * moved.interval) and first.times[0] == 0
    # A capture's own times are filled in place; a shared one is replaced by the new shape's.
    out = emulon.Capture.allocate("A", 500)
    own = out.times
    zt9b.block(500, 5, out=out)
    assert out.times is own and np.array_equal(own, moved.times)
    zt9b.block(500, 5, out=first)
    assert first.times is moved.times


@pytest.mark.parametrize(
    "out", [emulon.Capture.allocate("A", 499), emulon.Capture.allocate("AB", 500)], ids=["length", "channels"]
)
def test_an_out_that_does_not_match_is_refused(zt9b, out):
    zt9b.channel("A", range="1V")
    with pytest.raises(ValueError, match="out="):
        zt9b.block(500, 5, out=out)


def test_a_capture_needs_an_enabled_channel(zt9b):
    zt9b.channel("A", range="1V", enabled=False)
    with pytest.raises(emulon.EmulonError, match="no channel is enabled"):
        zt9b.block(100, 5)


@pytest.mark.parametrize("timeout", [float("nan"), -1.0])
def test_a_time_out_that_is_no_span_of_time_is_refused(zt9b, timeout):
    zt9b.channel("A", range="2V")
    zt9b.trigger("A", level=0.1, auto_ms=20)
    with pytest.raises(ValueError, match="timeout="):
        zt9b.block(100, 5, timeout=timeout)


def test_without_a_trigger_crossing_the_capture_times_out_and_the_unit_stays_usable(zt9b):
    zt9b.channel("A", range="2V")
    zt9b.siggen("A", "sine", frequency=1e4, amplitude=0.1)
    zt9b.trigger("A", level=1.0)
    with pytest.raises(emulon.TriggerTimeout):
        zt9b.block(1000, 6, timeout=0.2)
    zt9b.trigger("A", level=1.0, auto_ms=20)
    assert zt9b.block(1000, 6).volts["A"].max() < 0.2
    zt9b.trigger(None)
    assert zt9b.block(1000, 6).trigger_index is None


@pytest.mark.parametrize(
    "frequencies, periods",
    [
        ({"A": 1e3, "B": 100.0}, (3, 6)),  # the slowest signal, B, shows 3 to 6 periods
        ({"A": 1e3, "B": 0.0}, (3, 6)),  # a constant shows at any timebase
        ({}, None),  # no signal set: the fastest timebase
    ],
)
def test_a_block_without_a_timebase_shows_a_few_periods_of_the_slowest_signal(zt9b, frequencies, periods):
    for letter in "AB":
        zt9b.channel(letter, range="2V")
    for letter, frequency in frequencies.items():
        zt9b.siggen(letter, "sine", frequency=frequency, amplitude=1.0)
    capture = zt9b.block(1000)
    if periods is None:
        fastest = next(t for t in range(zt9b.info.timebases) if zt9b._accepts(t, 1000, 1))
        assert capture.interval == pytest.approx(zt9b.timebase(fastest, 1000).interval)
    else:
        slowest = min(f for f in frequencies.values() if f > 0)
        assert periods[0] <= 1000 * capture.interval * slowest < periods[1]


def test_a_capture_looks_up_no_reason_for_the_polls_that_say_not_yet(zt9b, monkeypatch):
    trace = zt9b._library._trace
    looked = []
    reason = trace.reason
    monkeypatch.setattr(trace, "reason", lambda function: looked.append(function) or reason(function))
    zt9b.channel("A", range="2V")
    zt9b.siggen("A", "sine", frequency=1e3)
    zt9b.trigger("A", level=0.0, auto_ms=50)
    for _ in range(3):
        zt9b.block(1000, 12)  # 4 ms, and a trigger search: some polls say not yet
    assert looked == []
