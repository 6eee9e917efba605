"""The results of reads: arrays allocated once, handed to the library to fill, and converted in place."""
from __future__ import annotations

import ctypes
from dataclasses import dataclass, field
from typing import Any, Dict, Iterable, List, Optional, Sequence, Set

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
    """One streaming read: times in float64 seconds since the stream began, and the values read."""

    times: NDArray[np.float64]
    counts: Dict[str, NDArray[np.int16]]
    volts: Dict[str, NDArray[np.float64]]
    overflow: Set[str] = field(default_factory=set)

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
