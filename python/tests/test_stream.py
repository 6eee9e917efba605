"""Streaming: chunks of the real time passed, in volts, with times in seconds since the start."""
import time

import numpy as np
import pytest

import emulon

#: Generous: the tests wait for data that real time brings, on a machine that may be busy.
PATIENCE = 20.0


@pytest.fixture
def dc_unit(zt9b):
    """Channel A carries a constant 0.3 V (a sine of 0 Hz shows its offset)."""
    zt9b.channel("A", range="1V")
    zt9b.siggen("A", "sine", frequency=0.0, amplitude=0.1, offset=0.3)
    return zt9b


def collect(stream, wanted):
    chunks, deadline = [], time.monotonic() + PATIENCE
    for chunk in stream:
        chunks.append(chunk)
        if sum(len(c) for c in chunks) >= wanted or time.monotonic() > deadline:
            return chunks


def test_chunks_follow_each_other_at_the_interval_in_volts(dc_unit):
    with dc_unit.stream(interval_ms=2) as stream:
        chunks = collect(stream, 50)
    times = np.concatenate([chunk.times for chunk in chunks])
    volts = np.concatenate([chunk.volts["A"] for chunk in chunks])
    assert len(times) >= 50
    assert np.all(np.diff(times) >= 0.002 - 1e-12)
    assert all(np.allclose(np.diff(chunk.times), 0.002) for chunk in chunks if len(chunk) > 1)
    assert np.allclose(volts, 0.3, atol=1.0 / 128)
    assert not stream.active


def test_a_read_before_a_whole_interval_has_passed_is_empty_not_an_error(dc_unit):
    with dc_unit.stream(interval_ms=30000) as stream:
        chunk = stream.read()
    assert len(chunk) == 0 and chunk.counts["A"].size == 0 and chunk.overflow == set()


def test_windowed_reads_return_the_latest_window(dc_unit):
    with dc_unit.stream(interval_ms=1, windowed=True, samples=40) as stream:
        deadline = time.monotonic() + PATIENCE
        chunk = stream.read()
        while len(chunk) < 40 and time.monotonic() < deadline:
            time.sleep(0.01)
            chunk = stream.read()
        again = stream.read()
    assert len(chunk) == len(again) == 40
    assert np.allclose(np.diff(chunk.times), 0.001)
    assert again.times[0] >= chunk.times[0]


def test_a_windowed_read_before_the_window_fills_holds_its_oldest_values(dc_unit):
    with dc_unit.stream(interval_ms=10, windowed=True, samples=50) as stream:
        deadline = time.monotonic() + PATIENCE
        chunk = stream.read()
        while len(chunk) == 0 and time.monotonic() < deadline:
            time.sleep(0.02)
            chunk = stream.read()
    n = len(chunk)
    start, end = chunk.window
    assert end - start == pytest.approx(0.5) and chunk.times[0] == start
    assert np.allclose(np.diff(chunk.times), 0.01)
    if n < 50:  # n whole intervals have passed, not n + 1: the window began 500 - 10 n ms before the stream
        assert 10 * n - 500 <= round(start * 1000) < 10 * n - 490
        assert chunk.times[-1] < end - 0.01


def test_a_block_capture_ends_the_stream_and_its_iteration(dc_unit):
    stream = dc_unit.stream(interval_ms=5)
    assert next(stream).counts.keys() == {"A"}
    dc_unit.block(100, 3)
    assert not stream.active
    assert list(stream) == []
    with pytest.raises(emulon.EmulonError, match="has ended"):
        stream.read()


def test_streaming_switches_the_trigger_off(dc_unit):
    dc_unit.trigger("A", level=0.9)
    dc_unit.stream(interval_ms=5).close()
    capture = dc_unit.block(100, 3, timeout=5.0)
    assert capture.trigger_index is None


@pytest.mark.parametrize("interval_ms, samples", [(0, 10), (-5, 10), (40000, 10), (5, 0), (5, 3_000_000_000)])
def test_intervals_and_sizes_the_library_cannot_stream_are_refused_before_it_starts(dc_unit, interval_ms, samples):
    with dc_unit.stream(1) as running:
        with pytest.raises(ValueError):
            dc_unit.stream(interval_ms, samples=samples)
        assert running.active


def test_a_read_may_ask_for_the_largest_count_the_library_takes(dc_unit):
    with dc_unit.stream(1, samples=2**31 - 1) as stream:
        assert all(np.all(chunk.volts["A"] == pytest.approx(0.3, abs=0.02)) for chunk in collect(stream, 20))
