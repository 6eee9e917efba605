"""Streaming: every read hands out the samples of the real time that has passed since the one before."""
from __future__ import annotations

import ctypes
import time
from typing import Iterator, List, Optional, Protocol, Tuple

import numpy as np

from ._checks import whole
from ._fork_safe import ForkSafeLock
from .capture import Chunk, buffer_pointers, overflow_letters
from .enums import Channel, Range, TimeUnit
from .errors import EmulonError
from .model_info import ModelInfo

#: The longest interval the library's 16-bit argument can carry.
LONGEST_INTERVAL_MS = 2**15 - 1
#: Iteration reads at most this often, so that short intervals arrive in chunks rather than one by one.
SHORTEST_PERIOD = 0.02
#: The most values one read may ask for: the library's 32-bit count.
LARGEST_READ = 2**31 - 1
#: Slack over a whole interval: a read that comes a little early finds nothing and skips the part interval.
PERIOD_SLACK = 0.002


class StreamPort(Protocol):
    """The part of its unit that a stream uses; Unit.stream() hands it over."""

    #: The Unit itself, which the stream hands on as Stream.unit and does not use.
    unit: object
    model: str
    #: Held for a read, so that the unit's other compound operations do not interleave with it.
    lock: ForkSafeLock

    def enabled(self) -> List[Tuple[Channel, Range]]:
        """The enabled channels, in order, with their ranges."""

    def volts_per_count(self, chosen: Range) -> float:
        """The volts of one count on that range."""

    def info_or_none(self) -> Optional[ModelInfo]:
        """The model's facts, or None where the library cannot give them."""

    def start(self, interval_ms: int, windowed: bool) -> None:
        """Starts streaming; raises EmulonError when the library refuses."""

    def read(self, *values: object) -> int:
        """EmulonGetTimesAndValues on the unit; 0 values is no failure."""

    def serves(self, stream: "Stream") -> bool:
        """Whether the unit is open and streaming for this stream."""

    def stop(self) -> None:
        """Ends the stream, as Unit.stop()."""


class Stream:
    """A running stream of one unit; a context manager that stops it, and an iterator of Chunks until then.

    Iterating reads at a steady pace (at least one interval apart, since a read made before a whole
    interval has passed finds nothing and restarts the sample grid). read() reads at once; an empty
    chunk is a normal answer.
    """

    def __init__(self, unit: StreamPort, interval_ms: int, windowed: bool, samples: int) -> None:
        interval_ms, samples = whole("interval_ms", interval_ms), whole("samples", samples)
        if not 1 <= interval_ms <= LONGEST_INTERVAL_MS:
            raise ValueError(f"interval_ms={interval_ms}: the stream interval is 1 to {LONGEST_INTERVAL_MS} ms")
        if not 1 <= samples <= LARGEST_READ:
            raise ValueError(f"samples={samples}: a read returns 1 to {LARGEST_READ} values")
        if not unit.enabled():
            raise EmulonError(f"stream on {unit.model}: no channel is enabled; call unit.channel() first")
        self._unit = unit
        self.unit = unit.unit
        self.interval = interval_ms / 1000.0
        self.windowed = bool(windowed)
        self.samples = samples
        # A read never returns more than the model's memory holds: larger buffers would only be allocated.
        info = unit.info_or_none()
        self._buffer_length = min(samples, info.memory) if info is not None else samples
        unit.start(interval_ms, self.windowed)
        self._last_read = time.monotonic()
        self.period = max(self.interval, min(SHORTEST_PERIOD, self.samples * self.interval / 2)) + PERIOD_SLACK

    @property
    def active(self) -> bool:
        return self._unit.serves(self)

    def read(self) -> Chunk:
        """The values that arrived since the last read, or, windowed, those of the window that ends now
        (see Chunk); may be empty."""
        unit = self._unit
        with unit.lock:
            if not self.active:
                raise EmulonError(f"stream on {unit.model} has ended (stopped, closed, or replaced by a capture)")
            enabled = unit.enabled()
            if not enabled:
                raise EmulonError(f"stream on {unit.model}: no channel is enabled")
            counts = {channel.label: np.empty(self._buffer_length, np.int16) for channel, _ in enabled}
            times = np.empty(self._buffer_length, np.int32)
            overflow = ctypes.c_int16()
            # 0 values is no failure here: no whole interval has passed since the last read.
            count = unit.read(
                times.ctypes.data_as(ctypes.POINTER(ctypes.c_int32)),
                *buffer_pointers(counts),
                ctypes.byref(overflow),
                TimeUnit.MS,
                self.samples,
            )
            self._last_read = time.monotonic()
            seconds = times[:count] * TimeUnit.MS.seconds
            # A windowed read's values start where its window does.
            window = (seconds[0], seconds[0] + self.samples * self.interval) if self.windowed and count else None
            return Chunk(
                window=window,
                times=seconds,
                counts={letter: values[:count] for letter, values in counts.items()},
                volts={
                    channel.label: counts[channel.label][:count] * unit.volts_per_count(chosen)
                    for channel, chosen in enabled
                },
                overflow=overflow_letters(overflow.value),
            )

    def __iter__(self) -> Iterator[Chunk]:
        return self

    def __next__(self) -> Chunk:
        """The next read, a period after the last; iteration ends with the stream."""
        wait = self._last_read + self.period - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        if not self.active:
            raise StopIteration
        return self.read()

    def close(self) -> None:
        """Stops the stream, if it still runs."""
        with self._unit.lock:
            if self.active:
                self._unit.stop()

    def __enter__(self) -> "Stream":
        return self

    def __exit__(self, kind: Optional[type], *exc: object) -> None:
        if kind is None:
            self.close()
            return
        # The error in flight says what went wrong; a unit that a fault unplugged refuses the stop as well.
        try:
            self.close()
        except EmulonError:
            pass
