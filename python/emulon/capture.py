"""The results of reads: arrays allocated once, handed to the library to fill, and converted in place."""
from __future__ import annotations

import ctypes
from dataclasses import dataclass, field
from typing import Any, Dict, Iterable, List, Optional, Sequence, Set, Tuple

import numpy as np
from numpy.typing import NDArray

from .enums import Channel


@dataclass
class Capture:
    """A block capture.

    times: float64 seconds from the trigger point; counts and volts: per enabled channel letter;
    overflow: the letters of the channels that clipped; interval: seconds between samples;
    trigger_index: the sample at time 0 (outside the block for a delay that moves the trigger out of
    it), or None without a trigger.
    """

    times: NDArray[np.float64]
    counts: Dict[str, NDArray[np.int16]]
    volts: Dict[str, NDArray[np.float64]]
    overflow: Set[str] = field(default_factory=set)
    interval: float = 0.0
    trigger_index: Optional[int] = None

    @classmethod
    def allocate(cls, channels: Iterable[str], samples: int) -> "Capture":
        """Empty arrays for a capture of these channels, to pass as out= to Unit.block."""
        letters = [Channel.parse(letter).label for letter in channels]
        return cls(
            times=np.empty(samples, np.float64),
            counts={letter: np.empty(samples, np.int16) for letter in letters},
            volts={letter: np.empty(samples, np.float64) for letter in letters},
        )

    def fits(self, channels: Sequence[str], samples: int) -> bool:
        arrays: List[NDArray[Any]] = [self.times, *self.counts.values(), *self.volts.values()]
        return (
            sorted(self.counts) == sorted(channels)
            and sorted(self.volts) == sorted(channels)
            and all(
                array.shape == (samples,) and array.flags.c_contiguous and array.flags.writeable for array in arrays
            )
            and self.times.dtype == np.float64
            and all(array.dtype == np.int16 for array in self.counts.values())
            and all(array.dtype == np.float64 for array in self.volts.values())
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


def buffer_pointers(counts: Dict[str, NDArray[np.int16]]) -> List[Any]:
    """The four channel buffers of the read calls: the arrays of the channels read, null for the others."""
    return [
        counts[channel.label].ctypes.data_as(ctypes.POINTER(ctypes.c_int16)) if channel.label in counts else None
        for channel in Channel
    ]


def overflow_letters(word: int) -> Set[str]:
    return {channel.label for channel in Channel if word & (1 << channel)}
