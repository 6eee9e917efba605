"""Block captures: the timebase chosen or checked, the run, the wait until ready, and the read into numpy."""
from __future__ import annotations

import ctypes
import time
from typing import List, NamedTuple, Optional, Tuple

import numpy as np
from numpy.typing import NDArray

from . import _explanations as explanations
from ._checks import timeout_seconds, whole
from ._settings import UnitSettings
from ._unit_core import Reason, UnitOwner
from .capture import Capture, Volts, buffer_pointers, overflow_letters
from .enums import Channel, Range, TimeUnit
from .errors import EmulonError, TriggerTimeout, fault_error

#: How often a block capture asks whether it is ready.
POLL_SECONDS = 0.001
#: Past its expected end, a capture's not-ready polls have their reason looked at once in so many.
POLLS_BETWEEN_REASONS = 50
#: The most timebase answers kept for block captures.
KEPT_TIMEBASES = 64
#: A block without a timebase given spans at least this many periods of its slowest signal.
PERIODS_SHOWN = 3


class Timebase(NamedTuple):
    """What a timebase gives: the interval in seconds, the finest time unit, the samples that fit."""

    interval: float
    time_unit: TimeUnit
    max_samples: int


class BlockCaptures(UnitSettings):
    def __init__(self, driver: UnitOwner, handle: int, index: int, name: str) -> None:
        super().__init__(driver, handle, index, name)
        # The times of the latest block's shape, shared by its captures (_shared_times).
        self._times_key: Optional[Tuple[int, float, float]] = None
        self._times: NDArray[np.float64] = np.empty(0)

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

    def _block_timebase(self, timebase: int, samples: int, oversample: int) -> Timebase:
        """timebase(), asked once while the settings stay as they are."""
        key = (timebase, samples, oversample)
        answer = self._timebase_answers.get(key)
        if not isinstance(answer, Timebase):
            answer = self.timebase(timebase, samples, oversample)
            if len(self._timebase_answers) >= KEPT_TIMEBASES:
                self._timebase_answers.clear()
            self._timebase_answers[key] = answer
        return answer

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
        enabled = sum(state.enabled for state in self._channels.values())
        return explanations.timebase_reason(self, self._accepts, enabled, timebase, samples, oversample)

    # -- block captures ---------------------------------------------------------------------------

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
            setting = self._block_timebase(timebase, samples, oversample)
            # A run ends streaming even when it fails.
            self._end_stream()
            # The timebase's own call checked the values.
            self._call(
                "EmulonRunBlock",
                samples,
                timebase,
                oversample,
                None,
                explain=lambda: self._timebase_reason(timebase, samples, oversample),
                checked=True,
            )
            self._wait_ready(setting.interval * samples * max(oversample, 1), timeout)
            capture = out if out is not None else Capture.for_read(letters, samples)
            overflow = ctypes.c_int16()
            self._call("EmulonGetValues", *buffer_pointers(capture.counts), ctypes.byref(overflow), samples, checked=True)
            self._fill(capture, enabled, setting.interval, samples, overflow.value)
            return capture

    def _wait_ready(self, duration: float, timeout: Optional[float]) -> None:
        # The unit is ready a few milliseconds after the capture's duration (longer with ETS), then
        # waits for its trigger up to the auto-trigger time. Until then a 0 only says "not yet"; past it
        # the library's reason is looked at now and then, since a fault may hold the capture.
        start = time.monotonic()
        overdue = start + (duration + 0.01) * (self._ets_cycles or 1)
        deadline = None if timeout is None else overdue + timeout
        polls_overdue = 0
        # The unit's lock is held, so it stays open: a poll needs no more than the call.
        poll = self._library.unchecked("EmulonReady")
        # Polls during the capture's own duration could only say "not yet".
        own_time = duration * (self._ets_cycles or 1) / self._clock - POLL_SECONDS
        if own_time > 0:
            time.sleep(own_time)
        while True:
            now = time.monotonic()
            late = deadline is not None and now > deadline
            looking = now > overdue and (late or polls_overdue % POLLS_BETWEEN_REASONS == 0)
            ready, why = self._raw_with_reason("EmulonReady") if looking else (poll(self.handle), None)
            if ready:
                return
            polls_overdue += now > overdue
            if late:
                self._time_out(timeout, why)
            time.sleep(POLL_SECONDS)

    def _time_out(self, timeout: Optional[float], why: Optional[str]) -> None:
        """Stops the capture that did not become ready, and raises why: the fault that held it (the
        library's reason why, of the last poll), else the trigger that did not fire."""
        refused = self._library.refused("EmulonReady", self.handle)
        self._raw("EmulonStop")
        injected = fault_error(refused, why)
        heading = f"block capture on {self.model}: not ready within {timeout} s after its duration"
        if injected is not None:
            raise EmulonError(heading, function="EmulonReady", arguments=refused.arguments, reason=injected.reason)
        if self._trigger is not None:
            raise TriggerTimeout(
                f"{heading} (no trigger found: the signal must first swing past the level, against the direction, "
                "by the model's hysteresis, 21 or 6 converter steps, up to 0.164 of the range's full scale; "
                "set auto_ms in unit.trigger to start without one)"
            )
        raise TriggerTimeout(heading, function="EmulonReady", arguments=refused.arguments, reason=why)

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
