"""One open unit: its settings by name and in volts, block captures and streams into numpy arrays."""
from __future__ import annotations

import ctypes
import threading
import time
import weakref
from dataclasses import dataclass
from typing import TYPE_CHECKING, Callable, Dict, List, NamedTuple, Optional, Tuple, Union

import numpy as np
from numpy.typing import NDArray

from ._checks import timeout_seconds, whole
from ._library import LOCK
from .capture import Capture, Volts, buffer_pointers, overflow_letters
from .enums import (
    EXTERNAL,
    EXTERNAL_TRIGGER_RANGE,
    MAX_AUTO_TRIGGER_MS,
    MAX_TRIGGER_DELAY,
    Channel,
    Coupling,
    Direction,
    Ets,
    Range,
    TimeUnit,
    TriggerCode,
    Wave,
)
from .errors import EmulonError, TriggerTimeout, UnitUnplugged, fault_error
from .model_info import ModelInfo

if TYPE_CHECKING:
    from ._library import Library
    from .driver import Driver
    from .stream import Stream, StreamPort

ChannelName = Union[str, int, Channel]
Reason = Tuple[Optional[str], Optional[str]]

#: How often a block capture asks whether it is ready.
POLL_SECONDS = 0.001


class Timebase(NamedTuple):
    """What a timebase gives: the interval in seconds, the finest time unit, the samples that fit."""

    interval: float
    time_unit: TimeUnit
    max_samples: int


@dataclass
class _ChannelState:
    enabled: bool
    range: Range
    coupling: Coupling


@dataclass
class _TriggerState:
    source: str
    delay: int


class _UnitStreamPort:
    """What a unit's Stream may use of it (stream.StreamPort)."""

    def __init__(self, unit: "Unit") -> None:
        self._unit = unit
        self.unit = unit
        self.model = unit.model
        self.lock = unit._lock

    def enabled(self) -> List[Tuple[Channel, Range]]:
        return self._unit._enabled()

    def volts_per_count(self, chosen: Range) -> float:
        return self._unit._volts_per_count(chosen)

    def info_or_none(self) -> Optional[ModelInfo]:
        return self._unit._info_or_none()

    def start(self, interval_ms: int, windowed: bool) -> None:
        self._unit._call("EmulonRunStreaming", interval_ms, 0, int(windowed))

    def read(self, *values: object) -> int:
        return self._unit._raw("EmulonGetTimesAndValues", *values)

    def serves(self, stream: "Stream") -> bool:
        return self._unit._stream is stream and not self._unit.closed

    def stop(self) -> None:
        self._unit.stop()


#: A block without a timebase given spans at least this many periods of its slowest signal.
PERIODS_SHOWN = 3


class Unit:
    """A unit of an emulated model, open until close() (or the end of its `with` block)."""

    handle: int
    index: int
    model: str
    _lock: "threading.RLock"

    def __init__(self, driver: "Driver", handle: int, index: int, name: str) -> None:
        self._driver = driver
        self._library: "Library" = driver.library
        self.handle = handle
        self.index = index
        self.model = name
        self._closer = weakref.finalize(self, self._library.raw, "EmulonCloseUnit", handle)
        # Compound operations (a capture, a stream read) of one unit do not interleave.
        self._lock = threading.RLock()
        self._channels: Dict[Channel, _ChannelState] = {}
        self._trigger: Optional[_TriggerState] = None
        #: The frequency of each input's signal set through siggen, None while it is off.
        self._signals: Dict[str, Optional[float]] = {}
        self._ets_cycles: Optional[int] = None
        self._stream: Optional["Stream"] = None
        # The times of the latest block's shape, shared by its captures (_shared_times).
        self._times_key: Optional[Tuple[int, float, float]] = None
        self._times: NDArray[np.float64] = np.empty(0)
        low, high = ctypes.c_int32(), ctypes.c_int32()
        self._library.call("EmulonGetMinMaxADC", handle, ctypes.byref(low), ctypes.byref(high))
        self.adc_limits: Tuple[int, int] = (low.value, high.value)

    # -- life -------------------------------------------------------------------------------------

    @property
    def closed(self) -> bool:
        return not self._closer.alive

    def close(self) -> None:
        """Ends any capture and frees the unit; its handle may then be given to another unit."""
        with self._lock:
            self._stream = None
            self._closer()

    def __enter__(self) -> "Unit":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"handle {self.handle}"
        return f"<emulon.Unit {self.model} ({state})>"

    # The test and the call are made under the library lock: a handle closed in between could already
    # name another thread's new unit.
    def _call(self, name: str, *values: object, explain: Optional[Callable[[], Reason]] = None) -> int:
        with LOCK:
            self._refuse_if_closed(name)
            return self._library.call(name, self.handle, *values, explain=explain)

    def _raw(self, name: str, *values: object) -> int:
        """The result as it is, 0 included, but for a unit that a scenario's fault unplugged: that raises."""
        with LOCK:
            self._refuse_if_closed(name)
            result = self._library.raw(name, self.handle, *values)
            if result == 0:
                injected = fault_error(self._library.refused(name, self.handle, *values), self._library.reason_of(name))
                if isinstance(injected, UnitUnplugged):
                    raise injected
            return result

    def _refuse_if_closed(self, name: str) -> None:
        if self.closed:
            raise EmulonError(f"{name}: the unit of {self.model} is closed")

    # -- what the model offers ----------------------------------------------------------------------

    @property
    def info(self) -> ModelInfo:
        """Channels, ranges, timebases and memory of the model, as the library answers them."""
        return self._driver.model_info(self.index)

    def _info_or_none(self) -> Optional[ModelInfo]:
        try:
            return self.info
        except EmulonError:
            return None

    @property
    def max_oversample(self) -> int:
        value = ctypes.c_int32()
        self._call("EmulonGetMaxOversample", ctypes.byref(value))
        return value.value

    def _missing_channel(self, letter: str) -> Reason:
        info = self._info_or_none()
        if info is None:
            return None, None
        if letter == EXTERNAL:
            if info.external_trigger:
                return None, None
            return f"{self.model} has no external trigger input", None
        if letter not in info.channels:
            count = len(info.channels)
            plural = "s" if count != 1 else ""
            return f"channel {letter} does not exist on {self.model} ({count} channel{plural})", ", ".join(
                info.channels
            )
        return None, None

    def _source_number(self, channel: ChannelName) -> Tuple[str, int]:
        """The letter and the signal-source number of a channel, or of "EXT", the external input."""
        if isinstance(channel, str) and channel.upper() == EXTERNAL:
            # The external input's source comes after the channels' sources.
            return EXTERNAL, len(self.info.channels)
        letter = Channel.parse(channel)
        return letter.label, int(letter)

    # -- settings ---------------------------------------------------------------------------------

    def channel(
        self,
        channel: ChannelName,
        range: Union[str, int, float, Range],
        coupling: Union[str, int, Coupling] = Coupling.DC,
        enabled: bool = True,
    ) -> None:
        """Enables (or disables) a channel and sets its range and coupling: `unit.channel("A", range="2V")`."""
        letter, chosen, coupled = Channel.parse(channel), Range.parse(range), Coupling.parse(coupling)

        def explain() -> Reason:
            missing = self._missing_channel(letter.label)
            if missing[0] is not None:
                return missing
            info = self._info_or_none()
            if info is None:
                return None, None
            return (
                f"range {chosen.label} is not available on channel {letter.label} of {self.model}",
                info.describe_ranges(letter.label),
            )

        with self._lock:
            self._call("EmulonSetChannel", letter, int(bool(enabled)), coupled, chosen, explain=explain)
            self._channels[letter] = _ChannelState(bool(enabled), chosen, coupled)

    def siggen(
        self,
        channel: ChannelName,
        wave: Union[str, int, Wave] = Wave.SINE,
        frequency: float = 1e3,
        amplitude: float = 1.0,
        offset: float = 0.0,
        *,
        on: bool = True,
    ) -> None:
        """Gives a channel's (or "EXT"'s) simulated signal its waveform, or switches it off with on=False."""
        shape = Wave.parse(wave)
        with self._lock:
            letter, number = self._source_number(channel)

            def explain() -> Reason:
                missing = self._missing_channel(letter)
                if missing[0] is not None:
                    return missing
                why = self._library.last_reason or "the waveform was refused"
                return (
                    f"{why}; the signal of {letter} is switched {'on' if on else 'off'} "
                    "all the same and keeps its previous waveform",
                    None,
                )

            self._call("EmulonSetSiggen", int(bool(on)), number, frequency, amplitude, offset, shape, explain=explain)
            self._signals[letter] = float(frequency) if on else None

    def trigger(
        self,
        source: Optional[ChannelName],
        level: float = 0.0,
        direction: Union[str, int, Direction] = Direction.RISING,
        delay: int = 0,
        auto_ms: int = 0,
    ) -> None:
        """Triggers block captures on a channel (or "EXT"), or not at all with None.

        The level is in volts, converted to counts on the range the channel has now; the delay is in
        percent of the block (negative: the trigger lies inside it); auto_ms starts a capture anyway
        after that many milliseconds without a trigger (0: wait for the trigger).
        """
        delay, auto_ms = whole("delay", delay), whole("auto_ms", auto_ms)
        with self._lock:
            if source is None or (isinstance(source, str) and source.upper() == TriggerCode.NONE.name):
                self._call("EmulonSetTrigger", TriggerCode.NONE, 0, 0, 0, 0)
                self._trigger = None
                return
            heading = Direction.parse(direction)
            if isinstance(source, str) and source.upper() == EXTERNAL:
                letter, code, scale = EXTERNAL, int(TriggerCode.EXTERNAL), EXTERNAL_TRIGGER_RANGE
            else:
                channel = Channel.parse(source)
                state = self._channels.get(channel)
                if state is None:
                    raise EmulonError(
                        f"trigger on {channel.label}: set the channel's range first (unit.channel), "
                        "since the level is converted to counts on it"
                    )
                letter, code, scale = channel.label, int(channel), state.range
            threshold = self._level_counts(level, scale, letter)
            self._call(
                "EmulonSetTrigger",
                code,
                threshold,
                heading,
                delay,
                auto_ms,
                explain=lambda: self._trigger_reason(letter, delay, auto_ms),
            )
            self._trigger = _TriggerState(letter, int(delay))

    def _trigger_reason(self, letter: str, delay: int, auto_ms: int) -> Reason:
        if not -MAX_TRIGGER_DELAY <= delay <= MAX_TRIGGER_DELAY:
            return f"delay {delay} % is outside the block", f"-{MAX_TRIGGER_DELAY} to {MAX_TRIGGER_DELAY}"
        if not 0 <= auto_ms <= MAX_AUTO_TRIGGER_MS:
            return f"auto-trigger time {auto_ms} ms is out of range", f"0 to {MAX_AUTO_TRIGGER_MS}"
        return self._missing_channel(letter)

    def _level_counts(self, level: float, scale: Range, letter: str) -> int:
        if not abs(level) <= scale.full_scale:
            raise EmulonError(f"trigger level {level} V lies outside the ±{scale.label} range of {letter}")
        low, high = self.adc_limits
        return int(min(max(round(level * (high + 1) / scale.full_scale), low), high))

    def ets(self, mode: Union[str, int, Ets] = Ets.OFF, cycles: int = 0) -> Optional[float]:
        """Switches equivalent-time sampling on with that many cycles, or off; gives the ETS interval in seconds."""
        chosen, cycles = Ets.parse(mode), whole("cycles", cycles)
        with self._lock:
            self._ets_cycles = None
            result = self._raw("EmulonSetEts", chosen, 0, cycles)
            if chosen == Ets.OFF:
                return None
            if result == 0:
                raise self._library.refused("EmulonSetEts", self.handle, chosen, 0, cycles).explained(
                    f"{cycles} ETS cycles were refused by {self.model}; ETS is off"
                )
            self._ets_cycles = int(cycles)
            # The library counts the ETS interval in units of 1e-16 s.
            return result * 1e-16

    # -- timebases --------------------------------------------------------------------------------

    def timebase(self, timebase: int, samples: int, oversample: int = 1) -> Timebase:
        """The interval, finest time unit and memory of a timebase, with the channels enabled now."""
        timebase, samples = whole("timebase", timebase), whole("samples", samples)
        oversample = whole("oversample", oversample)
        interval, units, maximum = ctypes.c_float(), ctypes.c_int16(), ctypes.c_int32()
        self._call(
            "EmulonGetTimebase",
            timebase,
            samples,
            ctypes.byref(interval),
            ctypes.byref(units),
            oversample,
            ctypes.byref(maximum),
            explain=lambda: self._timebase_reason(timebase, samples, oversample),
        )
        return Timebase(interval.value * 1e-9, TimeUnit(units.value), maximum.value)

    def _showing_timebase(self, samples: int, oversample: int, letters: List[str]) -> int:
        """The default timebase of block(): see there."""
        frequencies = [f for f in (self._signals.get(letter) for letter in letters) if f is not None and f > 0]
        accepted = [t for t in range(self.info.timebases) if self._accepts(t, samples, oversample)]
        if not accepted:
            return 0  # the capture's own refusal then says why
        if not frequencies:
            return accepted[0]
        wanted = PERIODS_SHOWN / min(frequencies)
        for t in accepted:
            interval = ctypes.c_float()
            self._raw("EmulonGetTimebase", t, samples, ctypes.byref(interval), None, oversample, None)
            if samples * interval.value * 1e-9 >= wanted:
                return t
        return accepted[-1]

    def _accepts(self, timebase: int, samples: int, oversample: int) -> bool:
        return bool(self._raw("EmulonGetTimebase", timebase, samples, None, None, oversample, None))

    def _timebase_reason(self, timebase: int, samples: int, oversample: int) -> Reason:
        info = self._info_or_none()
        if info is None:
            return None, None
        if not 0 <= timebase < info.timebases:
            return (
                f"timebase {timebase} is outside 0..{info.timebases - 1} for {self.model}",
                f"0 to {info.timebases - 1}",
            )
        if not 0 <= oversample <= info.max_oversample:
            return f"oversample {oversample} is outside 0..{info.max_oversample} for {self.model}", None
        if samples <= 0:
            return f"{samples} samples: the sample count must be positive", None
        count = sum(state.enabled for state in self._channels.values())
        enabled = f"{count} channel{'s' if count != 1 else ''}"
        if not self._accepts(timebase, 1, oversample):
            fastest = next((t for t in range(timebase + 1, info.timebases) if self._accepts(t, 1, oversample)), None)
            allowed = f"timebase {fastest} or slower" if fastest is not None else None
            return f"timebase {timebase} is not allowed with {enabled} enabled on {self.model}", allowed
        maximum = ctypes.c_int32()
        self._raw("EmulonGetTimebase", timebase, 1, None, None, oversample, ctypes.byref(maximum))
        # The reported maximum is rounded half up and can be one more than what passes.
        fits = maximum.value if self._accepts(timebase, maximum.value, oversample) else maximum.value - 1
        return (
            f"{samples} samples per channel do not fit the memory of {self.model} "
            f"with {enabled} enabled and oversample {oversample}",
            f"at most {fits}",
        )

    # -- block captures ---------------------------------------------------------------------------

    def _volts_per_count(self, chosen: Range) -> float:
        return chosen.full_scale / (self.adc_limits[1] + 1)

    def _enabled(self) -> List[Tuple[Channel, Range]]:
        return [(channel, state.range) for channel, state in sorted(self._channels.items()) if state.enabled]

    def _end_stream(self) -> None:
        self._stream = None

    def stop(self) -> None:
        """Ends any block capture or stream."""
        with self._lock:
            self._end_stream()
            self._call("EmulonStop")

    def block(
        self,
        samples: int,
        timebase: Optional[int] = None,
        oversample: int = 1,
        timeout: Optional[float] = 10.0,
        out: Optional[Capture] = None,
    ) -> Capture:
        """Runs a block capture, waits until it is ready and reads every enabled channel.

        timebase: by default the fastest that the model accepts for the request and that shows at least
        PERIODS_SHOWN periods of the slowest signal set on an enabled channel (the slowest timebase
        accepted when none shows that many; the fastest accepted when no signal was set).
        timeout: seconds to wait for a trigger beyond the capture's own duration (None: no limit); on
        timeout the capture is stopped and TriggerTimeout raised. out: a Capture of the same channels and
        length (Capture.allocate, or an earlier result) to fill instead of new arrays.
        """
        samples, oversample = whole("samples", samples), whole("oversample", oversample)
        if timebase is not None:
            timebase = whole("timebase", timebase)
        timeout = timeout_seconds("timeout", timeout)
        with self._lock:
            enabled = self._enabled()
            if not enabled:
                raise EmulonError(f"block capture on {self.model}: no channel is enabled; call unit.channel() first")
            if timebase is None:
                timebase = self._showing_timebase(samples, oversample, [channel.label for channel, _ in enabled])
            letters = [channel.label for channel, _ in enabled]
            if out is not None and not out.fits(letters, samples):
                raise ValueError(f"out= must hold C-contiguous writable arrays of {samples} values for {letters}")
            setting = self.timebase(timebase, samples, oversample)
            # A run ends streaming even when it fails.
            self._end_stream()
            self._call(
                "EmulonRunBlock",
                samples,
                timebase,
                oversample,
                None,
                explain=lambda: self._timebase_reason(timebase, samples, oversample),
            )
            self._wait_ready(setting.interval * samples * max(oversample, 1), timeout)
            capture = out if out is not None else Capture.for_read(letters, samples)
            overflow = ctypes.c_int16()
            self._call(
                "EmulonGetValues",
                *buffer_pointers(capture.counts),
                ctypes.byref(overflow),
                samples,
            )
            self._fill(capture, enabled, setting.interval, samples, overflow.value)
            return capture

    def _wait_ready(self, duration: float, timeout: Optional[float]) -> None:
        # The unit is ready a few milliseconds after the capture's duration (longer with ETS), then
        # waits for its trigger up to the auto-trigger time.
        expected = (duration + 0.01) * (self._ets_cycles or 1)
        deadline = None if timeout is None else time.monotonic() + expected + timeout
        while not self._raw("EmulonReady"):
            if deadline is not None and time.monotonic() > deadline:
                self._raw("EmulonStop")
                raise TriggerTimeout(
                    f"block capture on {self.model}: not ready within {timeout} s after its duration "
                    "(no trigger found: the signal must first swing past the level, against the direction, by "
                    "the model's hysteresis, 21 or 6 converter steps, up to 0.164 of the range's full scale; "
                    "set auto_ms in unit.trigger to start without one)"
                )
            time.sleep(POLL_SECONDS)

    def _fill(
        self, capture: Capture, enabled: List[Tuple[Channel, Range]], interval: float, samples: int, word: int
    ) -> None:
        volts = capture.volts
        if isinstance(volts, Volts):
            volts.convert_later({channel.label: self._volts_per_count(chosen) for channel, chosen in enabled})
        else:  # a mapping the caller made: filled now
            for channel, chosen in enabled:
                np.multiply(capture.counts[channel.label], self._volts_per_count(chosen), out=volts[channel.label])
        first = self._trigger.delay * samples / 100.0 if self._trigger is not None else 0.0
        capture.take_times(self._shared_times(samples, interval, first))
        capture.overflow = overflow_letters(word)
        capture.interval = interval
        capture.trigger_index = round(-first) if self._trigger is not None else None

    def _shared_times(self, samples: int, interval: float, first: float) -> NDArray[np.float64]:
        """The times of the samples, made once for each length, interval and delay and then shared.

        From the trigger point shifted by the delay (a share of the block), in float64: the library's
        32-bit times truncate the interval to whole time units.
        """
        key = (samples, interval, first)
        if self._times_key != key:
            times = np.arange(samples, dtype=np.float64)
            times += first
            times *= interval
            times.flags.writeable = False
            self._times_key, self._times = key, times
        return self._times

    # -- streaming --------------------------------------------------------------------------------

    def stream(self, interval_ms: int, windowed: bool = False, samples: int = 1000) -> "Stream":
        """Starts streaming one sample every interval_ms; iterate over the result for chunks of data.

        samples: the most values one read returns (with windowed=True, the length in intervals of the window
        that ends at each read, which a read returns in full once the stream has run that long; see Chunk).
        Streaming switches the trigger off.
        """
        from .stream import Stream

        with self._lock:
            port: "StreamPort" = _UnitStreamPort(self)
            stream = Stream(port, interval_ms, windowed, samples)
            self._stream = stream
            self._trigger = None
            return stream
