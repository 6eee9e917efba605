"""The results of reads: arrays allocated once, handed to the library to fill, and converted in place."""
from __future__ import annotations

import ctypes
from dataclasses import dataclass, field
from typing import Any, Dict, Iterable, Iterator, List, Mapping, Optional, Sequence, Set, Tuple

import numpy as np
from numpy.typing import NDArray

from ._loader import PathLike
from .enums import Channel


class Volts(Mapping[str, NDArray[np.float64]]):
    """Each channel's voltages, converted from its counts when first asked for, into an array that
    the next capture into the same Capture converts into again."""

    def __init__(
        self, counts: Mapping[str, NDArray[np.int16]], arrays: Optional[Mapping[str, NDArray[np.float64]]] = None
    ) -> None:
        self._counts = counts
        self._arrays: Dict[str, NDArray[np.float64]] = dict(arrays or {})
        #: The letters still to convert, with their volts per count.
        self._pending: Dict[str, float] = {}

    def convert_later(self, volts_per_count: Mapping[str, float]) -> None:
        self._pending = dict(volts_per_count)

    def arrays(self) -> List[NDArray[np.float64]]:
        """The arrays made so far (a capture makes the others when they are first asked for)."""
        return list(self._arrays.values())

    def __getitem__(self, letter: str) -> NDArray[np.float64]:
        scale = self._pending.pop(letter, None)
        if scale is not None:
            counts = self._counts[letter]
            array = self._arrays.get(letter)
            if array is None:
                array = self._arrays[letter] = np.empty(counts.shape, np.float64)
            np.multiply(counts, scale, out=array)
        return self._arrays[letter]

    def __iter__(self) -> Iterator[str]:
        letters = [letter for letter in self._counts if letter in self._arrays or letter in self._pending]
        # A capture read from a file of volts alone has no counts.
        return iter(letters + [letter for letter in self._arrays if letter not in self._counts])

    def __len__(self) -> int:
        return sum(1 for _ in self)

    def __repr__(self) -> str:
        return f"Volts({sorted(self)})"


@dataclass
class Capture:
    """A block capture.

    times: float64 seconds from the trigger point; counts and volts: per enabled channel letter;
    overflow: the letters of the channels that clipped; interval: seconds between samples;
    trigger_index: the sample at time 0 (outside the block for a delay that moves the trigger out of
    it), or None without a trigger.

    times is read-only: captures of the same length, interval and trigger delay share one array.
    volts converts a channel's counts when it is first asked for; after a capture into the same
    Capture (out=), ask capture.volts again for the new values.
    """

    times: NDArray[np.float64]
    counts: Dict[str, NDArray[np.int16]]
    volts: Mapping[str, NDArray[np.float64]]
    overflow: Set[str] = field(default_factory=set)
    interval: float = 0.0
    trigger_index: Optional[int] = None
    #: The shared times that times holds a copy of, or is (then times is not this capture's own).
    _times_from: Optional[NDArray[np.float64]] = field(default=None, repr=False, compare=False)

    def __post_init__(self) -> None:
        if not isinstance(self.volts, Volts):
            self.volts = Volts(self.counts, self.volts)

    def take_times(self, shared: NDArray[np.float64]) -> None:
        """Times of a capture: the shared array itself, or copied into this capture's own array once."""
        if shared is self._times_from:
            return
        if self._times_from is self.times or self.times.shape != shared.shape:
            self.times = shared
        else:
            self.times.flags.writeable = True
            np.copyto(self.times, shared)
            self.times.flags.writeable = False
        self._times_from = shared

    def save(self, path: "PathLike") -> None:
        """Writes the capture as CSV, .npy, a sigrok session (.sr) or WAV, by the path's suffix
        (see emulon.capture_files); emulon.load(path) reads it back."""
        from .capture_files import save_capture

        save_capture(self, path)

    @classmethod
    def allocate(cls, channels: Iterable[str], samples: int) -> "Capture":
        """Empty arrays for a capture of these channels, to pass as out= to Unit.block."""
        letters = [Channel.parse(letter).label for letter in channels]
        return cls(
            times=np.empty(samples, np.float64),
            counts={letter: np.empty(samples, np.int16) for letter in letters},
            volts={letter: np.empty(samples, np.float64) for letter in letters},
        )

    @classmethod
    def for_read(cls, channels: Iterable[str], samples: int) -> "Capture":
        """The counts arrays of a capture to read: its times come from the unit, its volts when asked for."""
        return cls(times=np.empty(0), counts={letter: np.empty(samples, np.int16) for letter in channels}, volts={})

    def fits(self, channels: Sequence[str], samples: int) -> bool:
        volts = self.volts.arrays() if isinstance(self.volts, Volts) else list(self.volts.values())
        arrays: List[NDArray[Any]] = [*self.counts.values(), *volts]
        # Times this capture took from a unit are not written, only replaced or copied into.
        times_ours = self._times_from is not None
        return (
            sorted(self.counts) == sorted(channels)
            and sorted(self.volts) == sorted(channels)
            and all(
                array.shape == (samples,) and array.flags.c_contiguous and array.flags.writeable for array in arrays
            )
            and self.times.shape == (samples,)
            and self.times.dtype == np.float64
            and (times_ours or (self.times.flags.c_contiguous and self.times.flags.writeable))
            and all(array.dtype == np.int16 for array in self.counts.values())
            and all(array.dtype == np.float64 for array in volts)
        )


@dataclass
class Chunk:
    """One streaming read: times in float64 seconds since the stream began, and the values read.

    A consecutive read holds the whole intervals since the read before. A windowed read looks at the
    window of `samples` intervals that ends at the read (`window`, its start and end in seconds since
    the stream began) and holds one value per interval since the stream began, at most `samples`, taken
    from the window's start. Once the stream has run `samples` intervals, that is the whole window, the
    latest values; before then it is only the window's oldest part, which begins before the stream
    did, at a negative time, and lacks the latest intervals. With interval_ms=10 and samples=50, read every 20 ms from the start:

        at  20 ms: 2 values at -0.48, -0.47 s; window (-0.48, 0.02)
        at  40 ms: 4 values at -0.46 ... -0.43 s; window (-0.46, 0.04)
        at 520 ms: 50 values at 0.02 ... 0.51 s; window (0.02, 0.52)
    """

    times: NDArray[np.float64]
    counts: Dict[str, NDArray[np.int16]]
    volts: Dict[str, NDArray[np.float64]]
    overflow: Set[str] = field(default_factory=set)
    #: Windowed reads that returned values: the window's start and end, in seconds since the stream began.
    window: Optional[Tuple[float, float]] = None

    def __len__(self) -> int:
        return len(self.times)


#: The channels' letters, in the order of the read calls' buffers and of the overflow word's bits.
_LETTERS = tuple(channel.label for channel in Channel)
_POINTER = ctypes.POINTER(ctypes.c_int16)


def buffer_pointers(counts: Dict[str, NDArray[np.int16]]) -> List[Any]:
    """The four channel buffers of the read calls: the arrays of the channels read, null for the others."""
    return [counts[letter].ctypes.data_as(_POINTER) if letter in counts else None for letter in _LETTERS]


def overflow_letters(word: int) -> Set[str]:
    return {letter for bit, letter in enumerate(_LETTERS) if word >> bit & 1}
